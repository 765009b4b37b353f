#!/usr/bin/env bash
# The real program against the 3CX API simulator over HTTPS: the rows of a
# real PBX imported into brevlin.db with their ISO 8601 durations billed,
# and no token or secret in any log line.
set -euo pipefail
. "$2/tests/e2e/pomocky.sh"
zacni_test "$@"

openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 2 -subj /CN=localhost \
  -addext subjectAltName=IP:127.0.0.1,DNS:localhost -keyout "$tmp/key.pem" -out "$tmp/cert.pem" >/dev/null 2>&1 ||
  fail "no certificate"
/usr/bin/python3 - "$src/tests/pbx/threecx_calllog.json" >"$tmp/sim.json" <<'PY'
import json, sys
rows = json.load(open(sys.argv[1]))["value"]
# A second call in the same second with the same talk time as the third row.
copy = dict(rows[2], CdrId="00000000-01dd-43a1-4edd-a89d00000aef", SourceCallerId="+12395550200", DestinationDn="8523",
            MainCallHistoryId="00000000-01dd-43a1-4edb-b26800000ib2")
rows.append(copy)
print(json.dumps({"client_id": "brevlin-e2e", "client_secret": "e2e+tajne/3cx", "hovory": rows}))
PY
/usr/bin/python3 "$src/tests/pbx/threecx_simulator.py" --cert "$tmp/cert.pem" --key "$tmp/key.pem" \
  --nastavenie "$tmp/sim.json" >"$tmp/out.sim" 2>&1 & sim=$!
wait_line "$tmp/out.sim" PORT 60 || fail "the simulator did not start"
read -r _ port _ <"$tmp/out.sim"
cat >"$tmp/inst/config.json" <<JSON
{
  "pbx_type": "3cx",
  "poll_sec": 1,
  "import_months": 600,
  "listen": "127.0.0.1:0",
  "threecx": {"url": "127.0.0.1:$port/", "client_id": "brevlin-e2e", "client_secret": "e2e+tajne/3cx",
              "insecure_tls": true, "trunk_names": {"10000": "SIP Telekom"}}
}
JSON
cfg="$tmp/inst/config.json"

"$brevlin" -config "$cfg" >"$tmp/out" 2>&1 & pid=$!
wait_line "$tmp/out" 'Importovanych 6 novych hovorov' 30 || fail "the call log was not imported"
grep -qF 'Kolektor: 3CX V20 (XAPI) - pripojene' "$tmp/out" || fail "no connection line"
[ "$(sql 'select count(*) from calls')" = 6 ] || fail "not 6 calls stored"
# The two legs of the first call are linked, the other calls each stand alone.
[ "$(sql 'select count(distinct linked_id) from calls')" = 5 ] || fail "the calls are not linked by their main call"
[ "$(sql "select direction||' '||ext||' '||src||' '||trunk||' '||billsec||' '||duration from calls where unique_id='3cx:00000000-01dd-43ab-4b50-9fb600000b4e'")" = 'in 9027 0012395551234 SIP Telekom 72 72' ] ||
  fail "the incoming sample call"
[ "$(sql "select direction||' '||ext||' '||dst||' '||trunk||' '||billsec||' '||duration from calls where unique_id='3cx:00000000-01dd-43a9-4b44-c0ad00000b39'")" = 'out 9025 0012395552277 SIP Telekom 52 58' ] ||
  fail "the outgoing sample call"
[ "$(sql "select count(*) from calls where billsec = 0")" = 2 ] || fail "an answered call was stored without its seconds"
sleep 2.5
[ "$(sql 'select count(*) from calls')" = 6 ] || fail "a later cycle stored calls again"

kill -TERM "$pid"; wait "$pid" || fail "SIGTERM did not end the program with 0"
pid=
log="$(ls "$tmp/inst/data/logy"/brevlin-*.log)"
grep -qF 'tok1' "$log" "$tmp/out" && fail "a log line holds the token"
grep -qF 'e2e+tajne' "$log" "$tmp/out" && fail "a log line holds the secret"
echo "3cx: ok"
