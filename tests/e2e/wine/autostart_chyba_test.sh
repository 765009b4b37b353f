#!/usr/bin/env bash
# The first save of the setup wizard of brevlin.exe switches autostart on
# while the Task Scheduler refuses: the Run value is written, and the save's
# answer names the watchdog task that was not made with the scheduler's own
# words (the done card shows it). The same process goes on with the new
# settings: no restart is asked for.
set -euo pipefail
brevlin="$1"
src="$2"
tmp="$(mktemp -d)"
. "$src/tests/e2e/wine/pomocky.sh"
export LC_ALL=C.UTF-8
ulohy="$WINEPREFIX/drive_c/brevlin-schtasks"
run_kluc='HKCU\Software\Microsoft\Windows\CurrentVersion\Run'
upratanie() {
  wine reg delete "$run_kluc" /v Brevlin /f >/dev/null 2>&1 || true
  rm -f "$ulohy/odmietni" "$ulohy/Brevlin-strazca.txt"
  uprac
}
trap upratanie EXIT
wine reg delete "$run_kluc" /v Brevlin /f >/dev/null 2>&1 || true
mkdir -p "$tmp/inst" "$ulohy"
rm -f "$ulohy/Brevlin-strazca.txt"
# The scheduler refuses every change from here on.
: >"$ulohy/odmietni"
port="$(volny_port)"
smdr="$(volny_port)"
url="http://127.0.0.1:$port"
printf '{\n  "listen": "127.0.0.1:%s",\n  "pbx_type": "freepbx",\n  "freepbx": {"host": ""}\n}\n' "$port" \
  >"$tmp/inst/config.json"
spusti "$tmp/out" -config "$(winove "$tmp/inst/config.json")"
wait_line "$tmp/out" "Nastavenie nie je dokoncene" 120 || fail "the wizard was not announced"
cakaj_web "$url/api/setup/stav" 60 || fail "the wizard does not answer"
curl -s -H 'Content-Type: application/json' "$url/api/setup/ulozit?jazyk=sk" -d @- >"$tmp/out.ulozene" <<JSON
{"pbx_type": "avaya", "smdr": {"mode": "listen", "host": "127.0.0.1", "port": $smdr, "profile": "avaya-ipoffice"},
 "admin_user": "spravca", "admin_pass": "Nove-heslo-9", "autostart": true}
JSON
odpoved="$(cat "$tmp/out.ulozene")"
grep -q '"ok":true' <<<"$odpoved" || fail "the save failed"
chyba="$(/usr/bin/python3 -c 'import json,sys; print(json.load(sys.stdin)["autostart_chyba"])' <<<"$odpoved")"
grep -qF "Automatické spúšťanie je zapnuté, ale strážcu, ktorý Brevlin po páde znova spustí, sa nepodarilo naplánovať: " \
  <<<"$chyba" || fail "the answer does not say that the watchdog was not made: [$chyba]"
grep -qF "ERROR: Access is denied." <<<"$chyba" || fail "the answer lacks the scheduler's words: [$chyba]"
grep -q '"restart_potrebny":false' <<<"$odpoved" || fail "the first save asks for a restart"
[ -n "$(wine "$build/citaj_run.exe" 2>/dev/null || true)" ] || fail "no Run value"
[ -f "$ulohy/Brevlin-strazca.txt" ] && fail "a watchdog task exists although the scheduler refused"
wait_line "$tmp/out" "Nastavenie dokoncene, spustam zber." 60 || fail "the wizard did not end"
wait_line "$tmp/out" "Web rozhranie bezi na" 60 || fail "the run did not go on with the saved settings"
ukonci_cez_listu
[ "$rc" = 0 ] || fail "Quit ended the program with $rc"
echo "wine autostart_chyba: ok"
