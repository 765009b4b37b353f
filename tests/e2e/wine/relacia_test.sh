#!/usr/bin/env bash
# A logoff or shutdown reaches the tray window of brevlin.exe as Windows
# sends it: the window lets the session end, and when told that it ends the
# program closes the store (its write-ahead log folded into brevlin.db) and
# ends with 0, without the manual-stop marker, so that the next logon and
# the watchdog start it again.
set -euo pipefail
brevlin="$1"
src="$2"
tmp="$(mktemp -d)"
. "$src/tests/e2e/wine/pomocky.sh"
trap uprac EXIT
mkdir -p "$tmp/inst"
port="$(volny_port)"
smdr="$(volny_port)"
cat >"$tmp/inst/config.json" <<JSON
{
  "pbx_type": "avaya",
  "poll_sec": 1,
  "listen": "127.0.0.1:$port",
  "smdr": {"profile": "avaya-ipoffice", "mode": "listen", "host": "127.0.0.1", "port": $smdr}
}
JSON
spusti "$tmp/out" -config "$(winove "$tmp/inst/config.json")"
wait_line "$tmp/out" "Web rozhranie bezi na http://localhost:$port" 120 || fail "the program did not start"
posli_smdr "$smdr" "$riadky_smdr" || fail "the program did not accept the PBX"
cakaj_sql "select count(*) from calls" 7 60 || fail "the calls were not stored"

for _ in $(seq 1 300); do
  wine "$build/vyber_v_listi.exe" relacia >"$tmp/out.relacia" 2>&1 && break
  sleep 0.1
done
tr -d '\r' <"$tmp/out.relacia" | grep -qx 'smie skoncit' || fail "the window does not let the session end"
cakaj_koniec "$pid" 60
[ "$rc" != 124 ] || fail "the end of the session did not end the program"
pid=""
[ "$rc" = 0 ] || fail "the end of the session ended the program with $rc"
grep -qF "Relacia Windows sa konci" "$tmp/out" || fail "no log line of the session's end"
grep -qF "Brevlin ukonceny koncom relacie Windows." "$tmp/out" || fail "no closing line"
[ -e "$tmp/inst/data/zastavene" ] && fail "the end of the session wrote the manual-stop marker"
[ -e "$tmp/inst/data/brevlin.db-wal" ] && fail "the store was not closed: its write-ahead log is left"
[ "$(sqlite3 "$tmp/inst/data/brevlin.db" 'select count(*) from calls')" = 7 ] || fail "the database file alone lacks calls"
echo "wine relacia: ok"
