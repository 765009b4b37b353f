#!/usr/bin/env bash
# Autostart switched on in the setup wizard of brevlin.exe installed in
# "C:\Program Files\Brevlin" with its configuration in "D:\Dáta\config.json"
# (a folder with a blank, one with a non-ASCII letter): the Run value and the
# watchdog task's command carry -workdir and -config exactly.
set -euo pipefail
brevlin="$1"
src="$2"
tmp="$(mktemp -d)"
. "$src/tests/e2e/wine/pomocky.sh"
export LC_ALL=C.UTF-8
inst="$WINEPREFIX/drive_c/Program Files/Brevlin"
ulohy="$WINEPREFIX/drive_c/brevlin-schtasks"
run_kluc='HKCU\Software\Microsoft\Windows\CurrentVersion\Run'
upratanie() {
  wine reg delete "$run_kluc" /v Brevlin /f >/dev/null 2>&1 || true
  rm -f "$ulohy/Brevlin-strazca.txt" "$WINEPREFIX/dosdevices/d:"
  rm -rf "$inst"
  uprac
}
trap upratanie EXIT
mkdir -p "$inst" "$tmp/d/Dáta"
cp "$brevlin" "$inst/brevlin.exe"
# Drive D: of the prefix is this test's folder.
rm -f "$WINEPREFIX/dosdevices/d:"
ln -s "$tmp/d" "$WINEPREFIX/dosdevices/d:"
wine reg delete "$run_kluc" /v Brevlin /f >/dev/null 2>&1 || true
rm -f "$ulohy/Brevlin-strazca.txt"

port="$(volny_port)"
smdr="$(volny_port)"
url="http://127.0.0.1:$port"
printf '{\n  "listen": "127.0.0.1:%s",\n  "pbx_type": "freepbx",\n  "freepbx": {"host": ""}\n}\n' "$port" \
  >"$tmp/d/Dáta/config.json"
wine 'C:\Program Files\Brevlin\brevlin.exe' -config 'D:\Dáta\config.json' >"$tmp/out" 2>&1 &
pid=$!
wait_line "$tmp/out" "Nastavenie nie je dokoncene" 120 || fail "the wizard was not announced"
cakaj_web "$url/api/setup/stav" 60 || fail "the wizard does not answer"
curl -s -H 'Content-Type: application/json' "$url/api/setup/ulozit" -d @- >"$tmp/ulozene" <<JSON
{"pbx_type": "avaya", "smdr": {"mode": "listen", "host": "127.0.0.1", "port": $smdr, "profile": "avaya-ipoffice"},
 "admin_user": "spravca", "admin_pass": "Nove-heslo-9", "autostart": true}
JSON
grep -q '"ok":true' "$tmp/ulozene" || fail "the save failed: $(cat "$tmp/ulozene")"
wait_line "$tmp/out" "Nastavenie dokoncene, spustam zber." 60 || fail "the wizard did not end"

ocakavany='"C:\Program Files\Brevlin\brevlin.exe" -workdir "C:\Program Files\Brevlin" -config "D:\Dáta\config.json"'
hodnota="$(wine "$build/citaj_run.exe" 2>/dev/null)" || fail "no Run value"
[ "$hodnota" = "$ocakavany" ] || fail "the Run value is [$hodnota], expected [$ocakavany]"
[ -f "$ulohy/Brevlin-strazca.txt" ] || fail "no watchdog task"
uloha="$(iconv -f UTF-16LE -t UTF-8 "$ulohy/Brevlin-strazca.txt" | tr -d '\r')"
ocakavana='Task To Run: "C:\Program Files\Brevlin\brevlin.exe" -straz -config "D:\Dáta\config.json"'
grep -qxF "$ocakavana" <<<"$uloha" || fail "the task is [$uloha], expected [$ocakavana]"
grep -qxF 'Repeat: Every: 5' <<<"$uloha" || fail "the task does not repeat every 5 minutes: [$uloha]"
echo "wine autostart: ok"
