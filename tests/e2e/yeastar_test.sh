#!/usr/bin/env bash
# The real program against the Yeastar API simulator: the trunk listing from
# the PBX, the import of the sample records into brevlin.db, and a PBX that
# goes away, logged without the request's query or token.
set -euo pipefail
. "$2/tests/e2e/pomocky.sh"
zacni_test "$@"

cat >"$tmp/sim.json" <<JSON
{
  "client_id": "brevlin-e2e", "client_secret": "e2e-tajne",
  "cdr": $(cat "$src/tests/pbx/yeastar_cdr.json"),
  "linky": [{"name": "SPS-6-36"}, {"name": "O2-SIP"}, {"trunk_id": 9}],
  "klapky": [{"id": 1, "number": "102", "caller_id_name": "Recepcia", "disable_outb_call": 0}]
}
JSON
/usr/bin/python3 "$src/tests/pbx/yeastar_simulator.py" --nastavenie "$tmp/sim.json" >"$tmp/out.sim" 2>&1 & sim=$!
wait_line "$tmp/out.sim" PORT 60 || fail "the simulator did not start"
read -r _ port _ <"$tmp/out.sim"
cat >"$tmp/inst/config.json" <<JSON
{
  "pbx_type": "yeastar",
  "poll_sec": 1,
  "import_months": 600,
  "listen": "127.0.0.1:0",
  "yeastar": {"host": "127.0.0.1", "port": $port, "client_id": "brevlin-e2e", "client_secret": "e2e-tajne"}
}
JSON
cfg="$tmp/inst/config.json"

# 1. The trunks the PBX lists, with their use.
"$brevlin" -config "$cfg" -list-trunks -list-trunks-months 600 >"$tmp/out.trunks" 2>"$tmp/out.trunks.err" || fail "list-trunks did not end with 0"
grep -qF 'Linky pouzite za poslednych 600 mesiacov (v ustredni):' "$tmp/out.trunks" || fail "no listing heading"
grep -qF '  SPS-6-36                      2          0   20.05.2020' "$tmp/out.trunks" || fail "no SPS-6-36 line"
grep -qF '  O2-SIP                        0          1   20.05.2020' "$tmp/out.trunks" || fail "no O2-SIP line"
grep -qxF '  9                             0          0   -' "$tmp/out.trunks" || fail "no idle trunk line"

# 2. The service imports the records once.
"$brevlin" -config "$cfg" >"$tmp/out" 2>&1 & pid=$!
wait_line "$tmp/out" 'Importovanych 5 novych hovorov' 30 || fail "the records were not imported"
grep -qF 'Kolektor: Yeastar P-Series (API) - pripojene' "$tmp/out" || fail "no connection line"
[ "$(sql 'select count(*) from calls')" = 5 ] || fail "not 5 calls stored"
[ "$(sql "select direction||' '||ext||' '||dst||' '||trunk||' '||billsec from calls where linked_id='yeastar:1547392142.330'")" = 'out 1005 9283737733 SPS-6-36 3' ] ||
  fail "the outgoing sample call"
[ "$(sql "select direction||' '||ext||' '||src||' '||trunk from calls where unique_id like 'yeastar:1589959139.2135:%'")" = 'in 102 0905123456 O2-SIP' ] ||
  fail "the incoming sample call"
sleep 2.5
[ "$(sql 'select count(*) from calls')" = 5 ] || fail "a later cycle stored calls again"
[ "$(count "$tmp/out" 'Importovanych')" = 1 ] || fail "a later cycle imported again"

# 3. The PBX goes away: one error line, naming the path but no query or token.
kill "$sim"; wait "$sim" 2>/dev/null || true; sim=
wait_line "$tmp/out" "Chyba pri importe CDR: načítanie hovorov z Yeastar zlyhalo: GET http://127.0.0.1:$port/openapi/v1.0/cdr/search: connection refused" 20 ||
  fail "no import error while the PBX is away"
kill -TERM "$pid"; wait "$pid" || fail "SIGTERM did not end the program with 0"
pid=
log="$(ls "$tmp/inst/data/logy"/brevlin-*.log)"
grep -qF 'access_token' "$log" "$tmp/out" && fail "a log line holds access_token"
grep -qF 'tok1' "$log" "$tmp/out" && fail "a log line holds the token"
grep -qF 'e2e-tajne' "$log" "$tmp/out" && fail "a log line holds the secret"
echo "yeastar: ok"
