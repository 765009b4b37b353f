#!/usr/bin/env bash
# The real program against the Grandstream CDR interface simulator over HTTPS
# with Digest: the published flat records and the nested sessions of newer
# firmware are imported into brevlin.db, one session as one linked call, and
# a later cycle adds nothing.
set -euo pipefail
. "$2/tests/e2e/pomocky.sh"
zacni_test "$@"
requests() {
  /usr/bin/python3 -c 'import json,sys,urllib.request; print(len(json.load(urllib.request.urlopen(sys.argv[1]))))' \
    "http://127.0.0.1:$control/requests"
}

openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 2 -subj /CN=localhost \
  -addext subjectAltName=IP:127.0.0.1 -keyout "$tmp/kluc.pem" -out "$tmp/cert.pem" >/dev/null 2>&1 || fail "no certificate"
/usr/bin/python3 - "$src/tests/pbx" "$tmp/sim.json" <<'PY'
import json, sys
d = sys.argv[1]
zaznamy = json.load(open(d + "/grandstream_relacie.json"))["cdr_root"] + json.load(open(d + "/grandstream_cdr.json"))["cdr"]
json.dump({"cdr": zaznamy, "telo_401": 6000}, open(sys.argv[2], "w"))
PY
/usr/bin/python3 "$src/tests/pbx/grandstream_simulator.py" --cert "$tmp/cert.pem" --key "$tmp/kluc.pem" \
  --nastavenie "$tmp/sim.json" >"$tmp/out.sim" 2>&1 & sim=$!
wait_line "$tmp/out.sim" "PORT " 30 || fail "the simulator did not start"
read -r _ port control <"$tmp/out.sim"

cat >"$tmp/inst/config.json" <<EOF2
{
  "pbx_type": "ucm",
  "poll_sec": 1,
  "import_months": 600,
  "listen": "127.0.0.1:0",
  "grandstream": {"host": "127.0.0.1", "port": $port, "user": "", "password": "tajne", "insecure_tls": true}
}
EOF2
"$brevlin" -config "$tmp/inst/config.json" >"$tmp/out" 2>&1 & pid=$!
wait_line "$tmp/out" 'Importovanych 7 novych hovorov' 60 || fail "the records were not imported"
grep -qF 'Kolektor: Grandstream UCM (CDR API) - pripojene' "$tmp/out" || fail "no connection line"
[ "$(sql 'select count(*) from calls')" = 7 ] || fail "not 7 calls stored"
[ "$(sql "select count(*) from calls where linked_id='gs:1765870000.10'")" = 2 ] || fail "the session's legs are not one linked call"
[ "$(sql "select count(*) from calls where unique_id like 'gs:1765870000.10:%'")" = 0 ] || fail "the session's main record was stored beside its legs"
[ "$(sql "select direction||' '||ext||' '||trunk||' '||status from calls where unique_id like 'gs:1765870000.12:%'")" = 'in 202 O2 ANSWERED' ] ||
  fail "the answered leg of the queue call"
[ "$(sql "select direction||' '||ext||' '||trunk||' '||linked_id from calls where unique_id like 'gs:1765871000.20:%'")" = 'out 201 SIP-O2 gs:1765871000.19' ] ||
  fail "the call out of a session without legs"
[ "$(sql "select count(*) from calls where unique_id like 'gs:1386%'")" = 3 ] || fail "the published flat records"
# A later cycle (two more requests at least) adds nothing.
before="$(requests)"
for _ in $(seq 1 300); do [ "$(requests)" -ge $((before + 2)) ] && break; sleep 0.1; done
[ "$(requests)" -ge $((before + 2)) ] || fail "no later cycle"
[ "$(sql 'select count(*) from calls')" = 7 ] || fail "a later cycle stored calls again"
[ "$(count "$tmp/out" 'Importovanych')" = 1 ] || fail "a later cycle imported again"
grep -qF 'UPOZORNENIE: Grandstream' "$tmp/out" && fail "a warning under Digest"
grep -qF 'tajne' "$tmp/out" && fail "the password is in the log"
kill -TERM "$pid"; wait "$pid" || fail "SIGTERM did not end the program with 0"
pid=
echo "grandstream: ok"
