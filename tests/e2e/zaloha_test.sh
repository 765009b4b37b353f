#!/usr/bin/env bash
# The backup the README describes, taken while the program stores calls:
# SQLite's online backup of brevlin.db gives a copy that opens, passes the
# integrity check and holds every call stored before the backup began.
set -euo pipefail
. "$2/tests/e2e/pomocky.sh"
zacni_test "$@"
port="$(volny_port)"
cat >"$tmp/inst/config.json" <<EOF2
{
  "pbx_type": "avaya",
  "poll_sec": 1,
  "listen": "127.0.0.1:0",
  "smdr": {"profile": "avaya-ipoffice", "host": "127.0.0.1", "port": $port}
}
EOF2
# Avaya IP Office lines, one call each (call ids from $2 on).
lines() {  # file, first call id, count
  /usr/bin/python3 - "$@" <<'PY'
import sys
path, first, n = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
with open(path, "w") as f:
    for i in range(first, first + n):
        s = i % 86400
        f.write("2026/05/%02d %02d:%02d:%02d,00:01:00,3,201,O,0903123456,0903123456,,0,%d,0,E201,Jana,T9001,Line 2.1\r\n"
                % (1 + i // 86400 % 28, s // 3600, s // 60 % 60, s % 60, i))
PY
}
send() {  # port, file
  exec 3<>"/dev/tcp/127.0.0.1/$1" || return 1
  cat "$2" >&3
  exec 3>&-
}
lines "$tmp/prvy.csv" 1000 2000
lines "$tmp/druhy.csv" 100000 60000
"$brevlin" -config "$tmp/inst/config.json" >"$tmp/out" 2>&1 & pid=$!
wait_line "$tmp/out" "pripojene" 20 || fail "the collector was not built"
ok=""
for _ in $(seq 1 100); do send "$port" "$tmp/prvy.csv" 2>/dev/null && { ok=1; break; }; sleep 0.1; done
[ -n "$ok" ] || fail "the program did not accept the PBX"
for _ in $(seq 1 600); do [ "$(sql "select count(*) from calls" 2>/dev/null)" = 2000 ] && break; sleep 0.1; done
[ "$(sql "select count(*) from calls")" = 2000 ] || fail "the first 2000 calls were not stored"

# The second batch keeps the program writing while the backup runs; the
# backup starts once the store has grown past the first batch.
send "$port" "$tmp/druhy.csv" & feeder=$!
for _ in $(seq 1 600); do [ "$(sql "select count(*) from calls" 2>/dev/null)" -gt 2000 ] && break; sleep 0.1; done
sqlite3 "$tmp/inst/data/brevlin.db" ".backup '$tmp/kopia.db'" || fail "the online backup failed"
pocas="$(sql "select count(*) from calls")"
wait "$feeder" || fail "the second batch was not sent"

[ "$(sqlite3 "$tmp/kopia.db" "pragma integrity_check")" = ok ] || fail "the copy does not pass the integrity check"
v_kopii="$(sqlite3 "$tmp/kopia.db" "select count(*) from calls")"
[ "$v_kopii" -ge 2000 ] || fail "the copy holds $v_kopii calls, fewer than the 2000 stored before it"
[ "$v_kopii" -le "$pocas" ] || fail "the copy holds $v_kopii calls, more than the store held after it ($pocas)"
prve="$(sqlite3 "$tmp/kopia.db" "select count(*) from calls where unique_id in ($(sql "select group_concat(quote(unique_id)) from (select unique_id from calls order by id limit 2000)"))")"
[ "$prve" = 2000 ] || fail "the copy lacks some of the calls stored before it ($prve of 2000)"
echo "PASS: the copy holds $v_kopii calls ($pocas stored when it was done)"
