#!/usr/bin/env bash
# A first start of brevlin.exe with a console of its own (as a double click
# gives it) whose settings are incomplete: the console goes, the tray icon
# comes for the wizard, the default browser opens the wizard once, the
# icon's open item opens the wizard again, and its Quit ends the program
# (with the manual-stop marker).
set -euo pipefail
brevlin="$1"
src="$2"
tmp="$(mktemp -d)"
. "$src/tests/e2e/wine/pomocky.sh"
system32="$WINEPREFIX/drive_c/windows/system32"
zaznam="$WINEPREFIX/drive_c/brevlin-prehliadac.txt"
upratanie() {
  [ -f "$tmp/rundll32.exe" ] && cp "$tmp/rundll32.exe" "$system32/rundll32.exe"
  rm -f "$zaznam"
  uprac
}
trap upratanie EXIT
# The browser is started through rundll32: a stand-in records the address.
cp "$system32/rundll32.exe" "$tmp/rundll32.exe"
cp "$build/prehliadac.exe" "$system32/rundll32.exe"
export WINEDLLOVERRIDES="${WINEDLLOVERRIDES:-};rundll32.exe=n"
rm -f "$zaznam"
mkdir -p "$tmp/inst"
port="$(volny_port)"
printf '{\n  "listen": "127.0.0.1:%s",\n  "pbx_type": "freepbx",\n  "freepbx": {"host": ""}\n}\n' "$port" \
  >"$tmp/inst/config.json"
adresa="url.dll,FileProtocolHandler http://localhost:$port/setup"
# start gives a console program a new console of its own.
wine start /wait "$(winove "$brevlin")" -config "$(winove "$tmp/inst/config.json")" >"$tmp/out.start" 2>&1 &
pid=$!
# Lines the browser stand-in wrote for the wizard's address, within a minute.
cakaj_otvorenia() {
  for _ in $(seq 1 600); do
    [ -f "$zaznam" ] && [ "$(tr -d '\r' <"$zaznam" | grep -cxF "$adresa" || true)" = "$1" ] && return 0
    sleep 0.1
  done
  return 1
}
cakaj_otvorenia 1 || fail "the browser did not open the wizard: [$(cat "$zaznam" 2>/dev/null)]"
cat "$tmp"/inst/data/logy/brevlin-*.log >"$tmp/out.log"
grep -qF "Nastavenie nie je dokoncene - otvorte v prehliadaci http://localhost:$port/setup" "$tmp/out.log" ||
  fail "the log does not announce the wizard"
cakaj_web "http://127.0.0.1:$port/api/setup/stav" 30 || fail "the wizard does not answer"

vyber_v_listi 1
tr -d '\r' <"$tmp/out.lista" | grep -qx 'ikona je' || fail "the icon is not in the notification area"
cakaj_otvorenia 2 || fail "the icon's open item did not open the wizard: [$(cat "$zaznam")]"
[ "$(wc -l <"$zaznam")" = 2 ] || fail "the browser was asked more than once at start: [$(cat "$zaznam")]"

ukonci_cez_listu
[ -e "$tmp/inst/data/zastavene" ] || fail "Quit in the wizard's icon wrote no manual-stop marker"
cat "$tmp"/inst/data/logy/brevlin-*.log >"$tmp/out.log"
grep -qF "Brevlin ukonceny z ikony v listi." "$tmp/out.log" || fail "no closing line"
echo "wine sprievodca_lista: ok"
