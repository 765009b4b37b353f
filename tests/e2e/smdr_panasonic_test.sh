#!/usr/bin/env bash
# The real program dialling a Panasonic-like PBX whose SMDR port asks for a
# login: with a wrong password the log and nothing stored say the login was
# refused; with the right one the records are stored. The password appears
# in no log line.
set -euo pipefail
. "$2/tests/e2e/pomocky.sh"
zacni_test "$@"
printf '%s\n' "01/05/26 09:12:33 101 01 0903123456 00:02:15" "01/05/26 09:20:00 102 01 0903654321 00:00:40" \
  "01/05/26 10:00:00 103 02 0221234567 00:01:00" >"$tmp/zaznamy.txt"
port="$(volny_port)"
/usr/bin/python3 "$src/tests/pbx/panasonic_simulator.py" "$port" "Spravne-SMDR-7" "$tmp/zaznamy.txt" >"$tmp/out.sim" 2>&1 &
sim=$!
wait_line "$tmp/out.sim" "pocuvam" 20 || fail "the PBX stand-in did not start"
config() {  # password
  cat >"$tmp/inst/config.json" <<JSON
{
  "pbx_type": "panasonic",
  "poll_sec": 1,
  "listen": "127.0.0.1:0",
  "smdr": {"profile": "panasonic-ns", "mode": "connect", "host": "127.0.0.1", "port": $port, "password": "$1"}
}
JSON
}

config "Zle-heslo-3"
"$brevlin" -config "$tmp/inst/config.json" >"$tmp/out" 2>&1 & pid=$!
wait_line "$tmp/out" "zatvorene: ustredna zavrela spojenie hned po zadani hesla - meno alebo heslo zrejme nesedi" 30 ||
  fail "a refused login was not logged"
wait_line "$tmp/out.sim" "zle prihlasenie" 10 || fail "the PBX stand-in saw no wrong password"
kill -TERM "$pid"; wait "$pid" || fail "SIGTERM did not end the program with 0"
pid=""
[ "$(sql "select count(*) from calls")" = 0 ] || fail "calls stored without a login"

config "Spravne-SMDR-7"
"$brevlin" -config "$tmp/inst/config.json" >"$tmp/out2" 2>&1 & pid=$!
for _ in $(seq 1 300); do [ "$(sql "select count(*) from calls" 2>/dev/null)" = 3 ] && break; sleep 0.1; done
[ "$(sql "select count(*) from calls")" = 3 ] || fail "the three records were not stored"
[ "$(sql "select ext || ' ' || dst || ' ' || billsec from calls where src = '101'")" = "101 0903123456 135" ] ||
  fail "the first record was not read right"
kill -TERM "$pid"; wait "$pid" || fail "SIGTERM did not end the program with 0"
pid=""
if grep -rqF -e "Zle-heslo-3" -e "Spravne-SMDR-7" "$tmp/out" "$tmp/out2" "$tmp/inst/data/logy"; then
  fail "a password reached a log"
fi
echo "smdr_panasonic: ok"
