#!/usr/bin/env bash
# The tray icon of brevlin.exe: after start-up its icon is in the
# notification area, its autostart switch writes the Run value and the
# watchdog task for this program and configuration and takes them away
# again, and Quit in its menu ends the program cleanly: exit 0,
# the manual-stop marker written (the watchdog leaves it stopped), the store
# closed with its write-ahead log folded into brevlin.db.
set -euo pipefail
brevlin="$1"
src="$2"
tmp="$(mktemp -d)"
. "$src/tests/e2e/wine/pomocky.sh"
run_kluc='HKCU\Software\Microsoft\Windows\CurrentVersion\Run'
uloha="$WINEPREFIX/drive_c/brevlin-schtasks/Brevlin-strazca.txt"
upratanie() {
  wine reg delete "$run_kluc" /v Brevlin /f >/dev/null 2>&1 || true
  rm -f "$uloha"
  uprac
}
trap upratanie EXIT
wine reg delete "$run_kluc" /v Brevlin /f >/dev/null 2>&1 || true
rm -f "$uloha"
mkdir -p "$tmp/inst"
port="$(volny_port)"
smdr="$(volny_port)"
cat >"$tmp/inst/config.json" <<JSON
{
  "pbx_type": "avaya",
  "poll_sec": 1,
  "listen": "127.0.0.1:$port",
  "smdr": {"profile": "avaya-ipoffice", "host": "127.0.0.1", "port": $smdr}
}
JSON
spusti "$tmp/out" -config "$(winove "$tmp/inst/config.json")"
wait_line "$tmp/out" "Web rozhranie bezi na http://localhost:$port" 120 || fail "the program did not start"
posli_smdr "$smdr" "$riadky_smdr" || fail "the program did not accept the PBX"
cakaj_sql "select count(*) from calls" 7 60 || fail "the calls were not stored"

# Whether the Run value is as expected ("" for none), within ten seconds.
cakaj_run() {
  for _ in $(seq 1 100); do
    [ "$(wine "$build/citaj_run.exe" 2>/dev/null || true)" = "$1" ] && return 0
    sleep 0.1
  done
  return 1
}
# Whether the task's file exists (1) or not (0), within ten seconds.
cakaj_ulohu() {
  for _ in $(seq 1 100); do
    if [ -f "$uloha" ]; then [ "$1" = 1 ] && return 0; else [ "$1" = 0 ] && return 0; fi
    sleep 0.1
  done
  return 1
}
exe="$(winove "$brevlin")"
ocakavany="\"$exe\" -workdir \"${exe%\\brevlin.exe}\" -config \"$(winove "$tmp/inst/config.json")\""
vyber_v_listi 4
cakaj_run "$ocakavany" || fail "the switch did not write the Run value [$ocakavany]: [$(wine "$build/citaj_run.exe")]"
cakaj_ulohu 1 || fail "the switch did not make the watchdog task"
vyber_v_listi 4
cakaj_run "" || fail "the switch did not take the Run value away"
cakaj_ulohu 0 || fail "the switch did not delete the watchdog task"

ukonci_cez_listu
tr -d '\r' <"$tmp/out.lista" | grep -qx 'ikona je' || fail "the icon is not in the notification area: $(cat "$tmp/out.lista")"
[ "$rc" = 0 ] || fail "Quit ended the program with $rc"
[ -e "$tmp/inst/data/zastavene" ] || fail "no manual-stop marker"
[ -e "$tmp/inst/data/brevlin.db-wal" ] && fail "the store was not closed: its write-ahead log is left"
[ "$(sqlite3 "$tmp/inst/data/brevlin.db" 'select count(*) from calls')" = 7 ] || fail "the database file alone lacks calls"
echo "wine lista: ok"
