#!/usr/bin/env bash
# The installed Brevlin started as its Start-menu entry starts it: the
# background start runs the program from "C:\Program Files\Brevlin" with its
# data in C:\ProgramData\Brevlin, which serves the setup wizard; saved with
# an SMDR listener and autostart, it prices a call that a PBX stand-in sends
# with the sample price list the installation brought. The program stays
# running for the uninstall test.
set -euo pipefail
setup="$1"
src="$2"
tmp="$(mktemp -d)"
. "$src/tests/e2e/wine/instalacia/pomocky.sh"
ok=""
trap '[ -n "$ok" ] || ukonci_prefix; rm -rf "$tmp"' EXIT
[ -f "$inst/brevlin.exe" ] || fail "nothing installed"

# A fresh installation's own port is 8088; the test gives it a free one, so
# that test runs beside it do not meet. Nothing else is set.
port="$(volny_port)"
url="http://127.0.0.1:$port"
mkdir -p "$domov"
printf '{\n  "listen": "127.0.0.1:%s"\n}\n' "$port" >"$domov/config.json"
echo "$port" >"$port_suboru"

# As Explorer starts the entry: the shortcut itself.
wine start 'C:\ProgramData\Microsoft\Windows\Start Menu\Programs\Brevlin.lnk' >"$tmp/out" 2>&1 ||
  fail "the Start-menu entry did not start: $(cat "$tmp/out")"
cakaj_web "$url/api/setup/stav" 90 || fail "the wizard does not answer at $url"
curl -s "$url/setup" | grep -qi '<html' || fail "the wizard page was not served"
[ -f "$domov/pricelists/sk_vzor.csv" ] || fail "the sample price lists did not reach the data folder"

smdr="$(volny_port)"
curl -s -H 'Content-Type: application/json' "$url/api/setup/ulozit" -d @- >"$tmp/ulozene" <<JSON
{"pbx_type": "avaya", "smdr": {"mode": "listen", "host": "127.0.0.1", "port": $smdr, "profile": "avaya-ipoffice"},
 "admin_user": "spravca", "admin_pass": "Nove-heslo-9", "autostart": true}
JSON
grep -q '"ok":true' "$tmp/ulozene" || fail "the save failed: $(cat "$tmp/ulozene")"
# The installed price list is read: the done card has nothing to say of it.
grep -q '"predvoleny":""' "$tmp/ulozene" || fail "the price list is not readable: $(cat "$tmp/ulozene")"

# An outgoing call of 90 seconds to a Slovak mobile: 0.07 for the first
# minute and 30 seconds at 0.07 a minute by the second, 0.105.
dnes="$(date +%Y/%m/%d)"
printf '%s 10:00:00,00:01:30,5,12,O,0903123456,0903123456,,0,1009700,0,E12,Zim12,T9001,Line 1.1,0,0\n' "$dnes" \
  >"$tmp/riadok"
posli_smdr "$smdr" "$tmp/riadok" || fail "the program did not accept the PBX on port $smdr"
for _ in $(seq 1 300); do
  [ "$(sql_domov "select count(*) from calls" || true)" = 1 ] && break
  sleep 0.2
done
vysledok="$(sql_domov "select dst_name || ' ' || printf('%.4f', cost) from calls")" || fail "no store in $domov/data"
[ "$vysledok" = "Mobilná sieť SR 0.1050" ] || fail "the call was stored as [$vysledok]"
ok=1
echo "wine spustenie: ok"
