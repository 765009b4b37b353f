#!/usr/bin/env bash
# The real program as the server an SMDR PBX connects to: the stand-in (a
# plain TCP connection from this script) sends the real Avaya IP Office
# lines, the program stores their calls, writes the unreadable lines to the
# raw-line log; hostile lines are stored neither whole nor shortened; a second
# connection of the same lines and one new one stores only the new one, also
# when the program is stopped right after it arrived.
set -euo pipefail
. "$2/tests/e2e/pomocky.sh"
zacni_test "$@"
# The PBX stand-in: one connection from 127.0.0.1 that sends the file and closes.
send() {  # port, file
  exec 3<>"/dev/tcp/127.0.0.1/$1" || return 1
  sed 's/$/\r/' "$2" >&3
  exec 3>&-
}
lines="$src/../shared/testdata/avaya-ipoffice-smdr.csv"
[ -f "$lines" ] || lines=/work/shared/testdata/avaya-ipoffice-smdr.csv

port="$(volny_port)"
cat >"$tmp/inst/config.json" <<EOF
{
  "pbx_type": "avaya",
  "poll_sec": 1,
  "listen": "127.0.0.1:0",
  "smdr": {"profile": "avaya-ipoffice", "host": "127.0.0.1", "port": $port, "surovy_log": "surovy.log"}
}
EOF
"$brevlin" -config "$tmp/inst/config.json" >"$tmp/out" 2>&1 & pid=$!
wait_line "$tmp/out" "Kolektor: Avaya IP Office (SMDR cez TCP) - pripojene" 20 || fail "the collector was not built"
ok=""
for _ in $(seq 1 100); do send "$port" "$lines" 2>/dev/null && { ok=1; break; }; sleep 0.1; done
[ -n "$ok" ] || fail "the program did not accept the PBX"
# Calls are stored as they arrive, so the seven may come in more than one import.
for _ in $(seq 1 200); do [ "$(sql "select count(*) from calls" 2>/dev/null)" = 7 ] && break; sleep 0.1; done
[ "$(sql "select count(*) from calls")" = 7 ] || fail "the seven calls were not stored"
[ "$(sql "select count(*) from calls where unique_id like 'smdr:%'")" = 7 ] || fail "not seven SMDR calls in the store"
[ "$(sql "select count(*) from calls where trunk = 'LINE 1.2'")" = 2 ] || fail "the line names are not the trunks"
[ "$(sql "select direction || ' ' || ext || ' ' || src || ' ' || dst from calls where trunk = 'LINE 5.1'")" = "in 4324 8004206 4324" ] ||
  fail "the first record is not the incoming call to 4324"
comments="$(grep -c '^#' "$lines")"
[ "$(wc -l <"$tmp/inst/surovy.log")" = "$comments" ] || fail "the comment lines are not in the raw-line log"
[ "$(stat -c %a "$tmp/inst/surovy.log")" = 600 ] || fail "the raw-line log is not 0600"

# Hostile lines from the allowed peer: a NUL inside the called number, a ring
# time of 23 digits beside 60 s of talk, a negative talk time, a talk time of
# 20 digits, a device of 5,000 digits. None is stored, whole or shortened:
# each goes to the raw-line log and its reason to the log; the good line
# after them is stored, so once it is, the ones before it were read.
python3 - "$tmp/zle.csv" <<'PY'
import sys
r = ",201,O,0903123456,0903123456,,0,{},0,{},Jana,T9001,Line 2.1"
zle = [
    "2026/05/05 10:00:00,00:01:00,3,201,O,09\x0003123456,09\x0003123456,,0,80,0,E201,Jana,T9001,Line 2.1",
    "2026/05/05 10:01:00,00:01:00,12345678901234567890123" + r.format(81, "E201"),
    "2026/05/05 10:02:00,-00:01:00,0" + r.format(82, "E201"),
    "2026/05/05 10:03:00,12345678901234567890,0" + r.format(83, "E201"),
    "2026/05/05 10:04:00,00:01:00,3" + r.format(84, "E" + "1" * 5000),
    "2026/05/05 10:05:00,00:01:00,3" + r.format(85, "E201"),
]
open(sys.argv[1], "w").write("\n".join(zle) + "\n")
PY
send "$port" "$tmp/zle.csv" || fail "the connection of the hostile lines was refused"
for _ in $(seq 1 200); do [ "$(sql "select count(*) from calls")" = 8 ] && break; sleep 0.1; done
[ "$(sql "select count(*) from calls")" = 8 ] || fail "the good line after the hostile ones was not stored alone"
[ "$(sql "select count(*) from calls where unique_id like 'smdr:%:201:0903123456:60'")" = 1 ] ||
  fail "a hostile line was stored as a call of 60 s"
[ "$(sql "select count(*) from calls where dst like '09%' and dst <> '0903123456'")" = 0 ] ||
  fail "the number with a NUL was stored shortened"
[ "$(wc -l <"$tmp/inst/surovy.log")" = "$((comments + 5))" ] || fail "the hostile lines are not in the raw-line log"
grep -qF ',09\x0003123456,' "$tmp/inst/surovy.log" || fail "the NUL is not escaped in the raw-line log"
dlhe=" - viac ako 604800 s, co ziadny hovor netrva"
for dovod in "pole volane obsahuje riadiaci znak \x00" "pole zvonenie udava \"12345678901234567890123\"$dlhe" \
  "pole trvanie je zaporne trvanie \"-00:01:00\"" "pole trvanie udava \"12345678901234567890\"$dlhe" \
  "pole zariadenie ma 5001 znakov (najviac 64)"; do
  [ "$(count "$tmp/out" "SMDR: riadok sa nezapisuje ako hovor, lebo $dovod. Riadok je v surovom logu: ")" = 1 ] ||
    fail "no notice: $dovod"
done
# The comment lines are no records: they are in the raw-line log without a notice.
[ "$(count "$tmp/out" "riadok sa nezapisuje ako hovor")" = 5 ] || fail "a line that is no record was given a notice"

# The same lines again and a new one: known calls are not stored twice, and
# the stop imports what is still queued.
{ cat "$lines"; echo '2026/05/04 10:00:00,00:01:00,3,201,O,0903123456,0903123456,,0,77,0,E201,Jana,T9001,Line 2.1'; } >"$tmp/znova.csv"
send "$port" "$tmp/znova.csv" || fail "the second connection was refused"
for _ in $(seq 1 200); do [ "$(grep -cF 'spojenie zavrela' "$tmp/out")" -ge 3 ] && break; sleep 0.1; done
[ "$(grep -cF 'spojenie zavrela' "$tmp/out")" -ge 3 ] || fail "the second connection was not read to its end"
kill -TERM "$pid"; wait "$pid" || fail "SIGTERM did not end the program with 0"
pid=""
[ "$(sql "select count(*) from calls")" = 9 ] || fail "a repeated line was stored twice, or the new one was lost"
grep -qF "SMDR: ustredna sa pripojila z 127.0.0.1:" "$tmp/out" || fail "no connection line"
echo "smdr: ok"
