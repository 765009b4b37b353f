#!/usr/bin/env bash
# The real program as the server a hosted 3CX connects to, with an allowlist:
# the real CDR records sent from 127.0.0.1 are stored as calls; the same
# records from 127.0.0.2 are refused, logged and not read; refusals from a
# thousand addresses stay within the log's budget.
set -euo pipefail
. "$2/tests/e2e/pomocky.sh"
zacni_test "$@"
# The PBX stand-in: one connection from a chosen local address that sends the
# records and closes.
send() {  # source address, port, file
  /usr/bin/python3 - "$@" <<'PY'
import socket, sys
src, port, path = sys.argv[1], int(sys.argv[2]), sys.argv[3]
data = b"".join(l.rstrip(b"\r\n") + b"\r\n" for l in open(path, "rb") if not l.startswith(b"#"))
s = socket.socket()
s.bind((src, 0))
s.connect(("127.0.0.1", port))
try:
    s.sendall(data)
except OSError:
    pass
s.close()
PY
}
records="$src/../shared/testdata/3cx-cdr-socket-classic.txt"
[ -f "$records" ] || records=/work/shared/testdata/3cx-cdr-socket-classic.txt
count="$(grep -vc '^#' "$records")"

port="$(volny_port)"
cat >"$tmp/inst/config.json" <<EOF
{
  "pbx_type": "3cx-cdr",
  "poll_sec": 1,
  "listen": "127.0.0.1:0",
  "threecx_cdr": {"rezim": "server", "port": $port, "povolene_ip": ["127.0.0.1"], "surovy_log": "surovy.log",
                  "zona": "+02:00", "trunk_names": {"10001": "Vonkajsia"}}
}
EOF
"$brevlin" -config "$tmp/inst/config.json" >"$tmp/out" 2>&1 & pid=$!
wait_line "$tmp/out" "CDR socket 3CX: pocuvam na porte $port, povolene: 127.0.0.1" 20 || fail "the collector does not listen"
send 127.0.0.1 "$port" "$records" || fail "the program did not accept the PBX"
stored() { sql "select count(*) from calls where unique_id like '3cxcdr:Call %'" 2>/dev/null || echo 0; }
for _ in $(seq 1 200); do [ "$(stored)" = "$count" ] && break; sleep 0.1; done
[ "$(stored)" = "$count" ] || fail "the $count calls were not stored"
[ "$(sql "select direction || ' ' || ext || ' ' || dst || ' ' || trunk from calls where unique_id = '3cxcdr:Call 23193'")" = \
  "out 114 0232354095 Vonkajsia" ] || fail "the first record is not the outgoing call of 114"

send 127.0.0.2 "$port" "$records" || true
wait_line "$tmp/out" "CDR socket 3CX: odmietnute spojenie z 127.0.0.2 (1x za poslednu minutu; povolene: 127.0.0.1)" 20 ||
  fail "the foreign host was not refused"
# Refusals from a thousand addresses keep the log within its budget: at most
# thirty lines a minute about connections, the rest summed.
zaciatok="$(date +%s)"
/usr/bin/python3 - "$port" <<'PY'
import socket, sys
port = int(sys.argv[1])
for i in range(1000):
    s = socket.socket()
    s.settimeout(10)
    s.bind(("127.0.%d.%d" % (10 + i // 250, 1 + i % 250), 0))
    try:
        s.connect(("127.0.0.1", port))
        s.recv(1)
    except OSError:
        pass
    s.close()
PY
minut=$((($(date +%s) - zaciatok) / 60 + 2))
odmietnutych="$(grep -c 'odmietnute spojenie z' "$tmp/out")"
[ "$odmietnutych" -le $((30 * minut)) ] || fail "$odmietnutych refusal lines in $minut minutes"
kill -TERM "$pid"; wait "$pid" || fail "SIGTERM did not end the program with 0"
pid=""
[ "$(sql "select count(*) from calls")" = "$count" ] || fail "records of the foreign host were stored"
echo "threecx_cdr: ok"
