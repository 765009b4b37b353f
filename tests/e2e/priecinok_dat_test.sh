#!/usr/bin/env bash
# The data folder deleted under the running program while an SMDR PBX
# sends calls: nothing is reported stored into the deleted file, the main
# page's state says why, and once the folder is back from its backup every
# call of the PBX is there exactly once, also after a restart.
set -euo pipefail
. "$2/tests/e2e/pomocky.sh"
zacni_test "$@"
# The PBX stand-in: one connection from 127.0.0.1 that sends the lines and closes.
send() {  # port, file
  exec 3<>"/dev/tcp/127.0.0.1/$1" || return 1
  sed 's/$/\r/' "$2" >&3
  exec 3>&-
}
# Avaya IP Office lines, one call each, numbers $1 to $2.
lines() {
  for i in $(seq "$1" "$2"); do
    printf '2026/05/04 10:%02d:00,00:01:00,3,201,O,0903%06d,0903%06d,,0,%d,0,E201,Jana,T9001,Line 2.1\n' \
      $((i % 60)) "$i" "$i" "$i"
  done
}
calls() { sql "select count(*) from calls" 2>/dev/null || echo -; }
info() { curl -s "http://127.0.0.1:$web/api/info"; }
ukladanie() { info | /usr/bin/python3 -c 'import json,sys; print(json.load(sys.stdin)["connection"].get("ukladanie", ""))'; }

port="$(volny_port)"
web="$(volny_port)"
cat >"$tmp/inst/config.json" <<EOF
{
  "pbx_type": "avaya",
  "poll_sec": 1,
  "listen": "127.0.0.1:$web",
  "smdr": {"profile": "avaya-ipoffice", "host": "127.0.0.1", "port": $port}
}
EOF
"$brevlin" -config "$tmp/inst/config.json" >"$tmp/out" 2>&1 & pid=$!
wait_line "$tmp/out" "Kolektor: Avaya IP Office (SMDR cez TCP) - pripojene" 20 || fail "the collector was not built"
wait_line "$tmp/out" "Web rozhranie bezi na http://localhost:$web" 20 || fail "web did not start"
lines 1 100 >"$tmp/prve.csv"
ok=""
for _ in $(seq 1 100); do send "$port" "$tmp/prve.csv" 2>/dev/null && { ok=1; break; }; sleep 0.1; done
[ -n "$ok" ] || fail "the program did not accept the PBX"
for _ in $(seq 1 300); do [ "$(calls)" = 100 ] && break; sleep 0.1; done
[ "$(calls)" = 100 ] || fail "the first hundred calls were not stored: $(calls)"

# The backup a careful administrator keeps, taken through SQLite while the
# program runs; then the folder is gone.
cp -a "$tmp/inst/data" "$tmp/zaloha"
rm -f "$tmp/zaloha"/brevlin.db*
sqlite3 "$tmp/inst/data/brevlin.db" ".backup '$tmp/zaloha/brevlin.db'"
rm -rf "$tmp/inst/data"
lines 101 200 >"$tmp/druhe.csv"
send "$port" "$tmp/druhe.csv" || fail "the connection after the deletion was refused"
wait_line "$tmp/out" "CHYBA: hovory sa neukladaju: databáza $tmp/inst/data/brevlin.db" 20 || fail "no error line for the deleted folder"
# The collection task logs in order: every import before the error has logged by now.
importov="$(count "$tmp/out" "Importovanych")"
# The main page's state says why calls are not stored, and keeps saying it.
for _ in $(seq 1 100); do [ -n "$(ukladanie)" ] && break; sleep 0.1; done
[[ "$(ukladanie)" == *"$tmp/inst/data/brevlin.db"* ]] || fail "the main page's state does not say why: $(info)"
sleep 2
[[ "$(ukladanie)" == *"$tmp/inst/data/brevlin.db"* ]] || fail "the state no longer says it while the folder is gone: $(info)"
[ "$(count "$tmp/out" "Importovanych")" = "$importov" ] || fail "calls were reported stored into the deleted file"
[ ! -e "$tmp/inst/data" ] || fail "the data folder was made again by the program"

# The backup is put back: the program moves to it once it has settled.
mv "$tmp/zaloha" "$tmp/inst/data"
wait_line "$tmp/out" "ina databaza Brevlinu" 60 || fail "the program did not take the restored folder"
for _ in $(seq 1 300); do [ "$(calls)" = 200 ] && break; sleep 0.1; done
[ "$(calls)" = 200 ] || fail "not every call reached the restored folder: $(calls)"
[ -z "$(ukladanie)" ] || fail "the main page still says calls are not stored: $(info)"
kill -TERM "$pid"; wait "$pid" || fail "SIGTERM did not end the program with 0"
pid=""

"$brevlin" -config "$tmp/inst/config.json" >"$tmp/out2" 2>&1 & pid=$!
wait_line "$tmp/out2" "Web rozhranie bezi na http://localhost:$web" 20 || fail "web did not start again"
[ "$(calls)" = 200 ] || fail "after the restart the store holds $(calls) calls, not 200"
# Every number the PBX sent, once.
[ "$(sql "select count(*) from (select dst from calls group by dst having count(*) = 1)")" = 200 ] ||
  fail "a call is missing or stored twice"
[ "$(sql "select min(dst) || ' ' || max(dst) from calls")" = "0903000001 0903000200" ] || fail "not the calls sent"
kill -TERM "$pid"; wait "$pid" || fail "SIGTERM did not end the program with 0"
pid=""
echo "priecinok_dat: ok"
