#!/usr/bin/env bash
# brevlin.exe as the server an SMDR PBX connects to: lines of a real Avaya
# IP Office sent from Linux over 127.0.0.1 are stored as calls.
set -euo pipefail
brevlin="$1"
src="$2"
tmp="$(mktemp -d)"
. "$src/tests/e2e/wine/pomocky.sh"
trap uprac EXIT
mkdir -p "$tmp/inst"

port="$(volny_port)"
cat >"$tmp/inst/config.json" <<JSON
{
  "pbx_type": "avaya",
  "poll_sec": 1,
  "listen": "127.0.0.1:$(volny_port)",
  "smdr": {"profile": "avaya-ipoffice", "host": "127.0.0.1", "port": $port}
}
JSON
spusti "$tmp/out" -config "$(winove "$tmp/inst/config.json")"
wait_line "$tmp/out" "Kolektor: Avaya IP Office (SMDR cez TCP) - pripojene" 120 || fail "the collector was not built"
posli_smdr "$port" "$riadky_smdr" || fail "the program did not accept the PBX"
cakaj_sql "select count(*) from calls where unique_id like 'smdr:%'" 7 60 || fail "the seven calls were not stored"
[ "$(sql_kopie "select direction || ' ' || ext || ' ' || src || ' ' || dst from calls where trunk = 'LINE 5.1'")" = "in 4324 8004206 4324" ] ||
  fail "the first record is not the incoming call to 4324"
wait_line "$tmp/out" "SMDR: ustredna sa pripojila z 127.0.0.1:" 10 || fail "no connection line"
echo "wine smdr: ok"
