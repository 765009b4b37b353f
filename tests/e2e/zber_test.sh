#!/usr/bin/env bash
# The collection task of the real program: the store is opened, a PBX kind
# that cannot be built is reported once with the pause, the fraud guard
# starts with the built-in risky list and marks its first pass, and a stop
# signal ends the program at once, also in the middle of the pause.
set -euo pipefail
. "$2/tests/e2e/pomocky.sh"
zacni_test "$@"

printf '{\n  "pbx_type": "ziadna",\n  "freepbx": {"host": "127.0.0.1", "port": 1},\n  "poll_sec": 0\n}\n' >"$tmp/inst/config.json"
"$brevlin" -config "$tmp/inst/config.json" >"$tmp/out" 2>&1 & pid=$!
line='Ustredna nie je dostupna: neznamy typ ustredne: "ziadna" (podporovane: freepbx, yeastar, 3cx, 3cx-cdr, grandstream, smdr) (skusam dalej o 1 min)'
for _ in $(seq 1 100); do grep -qF "$line" "$tmp/out" && break; sleep 0.1; done
grep -qF "$line" "$tmp/out" || fail "no connection-error line with the one-minute pause"
[ -f "$tmp/inst/data/brevlin.db" ] || fail "store not opened in the data folder"
grep -qF 'Ochrana pred zneuzitim ustredne: zapnuta, rizikovych predvolieb 81 (vlozeny zoznam)' "$tmp/out" \
  || fail "no start line of the fraud guard with the built-in list"
# The guard's first pass, in the first cycle, marks where its watch begins.
fraud_od() {
  /usr/bin/python3 -c 'import sqlite3,sys; r=sqlite3.connect(sys.argv[1]).execute("select value from state where key=?", ("fraud_od",)).fetchone(); print(r[0] if r else "")' "$tmp/inst/data/brevlin.db"
}
for _ in $(seq 1 100); do [ -n "$(fraud_od)" ] && break; sleep 0.1; done
[[ "$(fraud_od)" =~ ^[0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9:]{8}([+-][0-9]{2}:[0-9]{2}|Z)$ ]] || fail "fraud_od not stored in the first cycle: '$(fraud_od)'"
start=$(date +%s)
kill -TERM "$pid"; wait "$pid" || fail "SIGTERM did not end the program with 0"
[ $(( $(date +%s) - start )) -lt 10 ] || fail "the stop waited for the poll"
[ "$(grep -cF 'Ustredna nie je dostupna' "$tmp/out")" -eq 1 ] || fail "the error was logged more than once"

# Switched off in the configuration, the guard says so at start.
rm -rf "$tmp/inst/data"
printf '{\n  "pbx_type": "ziadna",\n  "freepbx": {"host": "127.0.0.1", "port": 1},\n  "poll_sec": 0,\n  "bezpecnost": {"vypnute": true}\n}\n' >"$tmp/inst/config.json"
# A file of its own: the first run's lines must not satisfy the wait.
"$brevlin" -config "$tmp/inst/config.json" >"$tmp/out2" 2>&1 & pid=$!
for _ in $(seq 1 100); do grep -qF "$line" "$tmp/out2" 2>/dev/null && break; sleep 0.1; done
grep -qF 'UPOZORNENIE: ochrana pred zneuzitim ustredne je v konfiguracii VYPNUTA (bezpecnost.vypnute).' "$tmp/out2" \
  || fail "no warning that the guard is off"
kill -TERM "$pid"; wait "$pid" || fail "SIGTERM did not end the program with 0"
echo "zber: ok"
