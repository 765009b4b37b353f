#!/usr/bin/env bash
# The real program as the server that Panasonic, Avaya and OpenScape PBXs
# send their SMDR lines to, each in the forms its maker's documentation
# prints: every call is stored by its meaning (start, duration, billed
# seconds, direction, extension, outside number, trunk, linked legs) and
# priced from a small list at one cent a second; status lines and lines no
# form fits go to the raw-line log, and only the latter with a notice.
set -euo pipefail
. "$2/tests/e2e/pomocky.sh"
zacni_test "$@"
# The PBX stand-in: one connection from 127.0.0.1 that sends the lines and closes.
send() {  # port, file
  exec 3<>"/dev/tcp/127.0.0.1/$1" || return 1
  sed 's/$/\r/' "$2" >&3
  exec 3>&-
}
printf '%s\n' '# plan: -' 'prefix;nazov;operator;cena;poplatok;prvy;dalsi' ';Vsetko;Skusobny;0,60;0;1;1' \
  >"$tmp/inst/cennik.csv"
# One run of the program with a profile: settings ("profile", then any more
# keys), the lines, the number of calls they give.
spusti() {  # profile, more settings, file, calls
  rm -rf "$tmp/inst/data" "$tmp/inst/surovy.log"
  port="$(volny_port)"
  cat >"$tmp/inst/config.json" <<EOF
{
  "pbx_type": "smdr",
  "poll_sec": 1,
  "listen": "127.0.0.1:0",
  "ext_max_len": 5,
  "pricelist": "cennik.csv",
  "smdr": {"profile": "$1", "mode": "listen", "host": "127.0.0.1", "port": $port, "surovy_log": "surovy.log"$2}
}
EOF
  "$brevlin" -config "$tmp/inst/config.json" >"$tmp/out.$1" 2>&1 & pid=$!
  wait_line "$tmp/out.$1" ") - pripojene" 60 || fail "the $1 collector was not built"
  local ok=""
  for _ in $(seq 1 100); do send "$port" "$3" 2>/dev/null && { ok=1; break; }; sleep 0.1; done
  [ -n "$ok" ] || fail "the program did not accept the $1 PBX"
  for _ in $(seq 1 200); do [ "$(sql "select count(*) from calls" 2>/dev/null)" = "$4" ] && break; sleep 0.1; done
  wait_line "$tmp/out.$1" "spojenie zavrela" 60 || fail "the $1 connection was not read to its end"
  kill -TERM "$pid"; wait "$pid" || fail "SIGTERM did not end the program with 0"
  pid=""
  [ "$(sql "select count(*) from calls")" = "$4" ] || fail "$1: not $4 calls stored"
}
# The stored meaning of one call: start, duration, billed, direction, ext,
# src, dst, trunk, cost in cents.
vyznam() {  # where
  sql "select strftime('%Y-%m-%d %H:%M:%S', start_time, 'localtime') || '|' || duration || '|' || billsec || '|' ||
       direction || '|' || ext || '|' || src || '|' || dst || '|' || coalesce(trunk, '') || '|' ||
       cast(round(coalesce(cost, 0) * 100) as integer) from calls where $1"
}
over() {  # where, expected meaning
  local v
  v="$(vyznam "$1")"
  [ "$v" = "$2" ] || fail "the call where $1 reads '$v', not '$2'"
}
s() { date -d "$1" +%s; }  # a local time as Unix seconds

# Panasonic (Feature Guides' "Station Message Detail Recording", month first):
# the time printed is the end of the call.
cat >"$tmp/panasonic.txt" <<'EOF'
  Date     Time    Ext CO        Dial Number        Ring Duration  Acc code  CD 
--------------------------------------------------------------------------------
06/24/93 10:11AM   280 22 0924312111                     00:03'02
06/24/93 10:07AM   103 20 <INCOMING>                     00:00'56
01/02/02 10:30AM  1234 01 <I>ABC COMPANY12345678    0'05 00:01'05
01/02/02 01:07PM  1234    EXT1235                        00:01'05
01/02/02 10:07AM  1230 0001 123456789012345678901234567890     00:01'05 00560.00EUR 9876543210
01/03/26 12:02AM   101 01 0903123456-201                 00:05'00               TR
01/02/02 01:07PM  1234    LOG IN
01/02/02 10:07AM       01 0903123456                     00:01'05
10/23/26 03:00PM   104 01 555
EOF
spusti panasonic-ns ', "time_layout": "01/02/06 03:04PM"' "$tmp/panasonic.txt" 6
over "ext = '280'" "1993-06-24 10:07:58|182|182|out|280|280|0924312111|22|182"
over "ext = '103'" "1993-06-24 10:06:04|56|56|in|103||103|20|0"
over "src = '12345678'" "2002-01-02 10:28:50|70|65|in|1234|12345678|1234|01|0"
over "dst = '1235'" "2002-01-02 13:05:55|65|65|internal|1234|1234|1235||0"
over "trunk = '0001'" "2002-01-02 10:05:55|65|65|out|1230|1230|123456789012345678901234567890|0001|65"
over "ext = '101'" "2026-01-02 23:57:00|300|300|out|101|101|0903123456|01|300"
[ "$(sql "select unique_id from calls where ext = '101'")" = "smdr:$(s '2026-01-02 23:57:00'):101:0903123456:300" ] ||
  fail "the unique ID does not name the corrected start"
# The header, the rule, the status line and the two lines no form fits.
[ "$(wc -l <"$tmp/inst/surovy.log")" = 5 ] || fail "the Panasonic lines that are no calls are not in the raw-line log"
grep -qF "	01/02/02 01:07PM  1234    LOG IN" "$tmp/inst/surovy.log" || fail "the status line is not in the raw-line log"
[ "$(count "$tmp/out.panasonic-ns" "SMDR: riadok Panasonic nezodpoveda ziadnemu tvaru zaznamu")" = 1 ] ||
  fail "the lines no form fits were not named once"
grep -qF "tlaci - nezapisuje sa ako hovor. Riadok je v surovom logu: 01/02/02 10:07AM       01 0903123456" \
  "$tmp/out.panasonic-ns" || fail "the notice does not quote the line"

# Avaya ("SMDR Examples"): a conference of held calls, starts without
# seconds; held and parked time billed with the talk.
cat >"$tmp/avaya.csv" <<'EOF'
2008/07/09 17:55,00:00:03,3,2101,O,8262623#,8262623#,,0,1000024,1,E2101,Extn2101,T9002,Line 2.1,8,0,,,,,,,,,,,,,
2008/07/09 17:54,00:00:29,7,2101,O,2121,2121,,1,1000023,1,E2101,Extn2101,E2121,Extn2121,23,0,,,,,,,,,,,,,
2008/07/09 17:55,00:00:46,0,2101,O,*47,*47,,1,1000026,0,E2101,Extn2101,V11001,CO Channel 100.1,0,0,,,,,,,,,,,,,
2008/07/09 17:54,00:00:49,0,,O,71234567890,71234567890,,1,1000023,0,E2121,Extn2121,V11003,CO Channel 100.3,0,0,,,,,,,,,,,,,
2008/07/09 17:55,00:00:49,0,,O,8262623#,8262623#,,0,1000024,0,V11002,CO Channel 100.2,T9002,Line 2.1,0,0,,,,,,,,,,,,,
2026/05/04 10:00:00,00:01:00,3,201,O,0903123456,0903123456,,0,90,0,E201,Jana,T9001,Line 2.1,5,20
2008/07/09 1755,00:00:03,3,2101,O,8262623#,8262623#,,0,1000024,1,E2101,Extn2101,T9002,Line 2.1,8,0
EOF
spusti avaya-ipoffice "" "$tmp/avaya.csv" 6
over "ext = '2101' and direction = 'out'" "2008-07-09 17:55:00|14|11|out|2101|2101|8262623#|Line 2.1|11"
over "ext = '' and direction = 'out'" "2008-07-09 17:55:00|49|49|out|||8262623#|Line 2.1|49"
over "dst = '2121'" "2008-07-09 17:54:00|59|52|internal|2101|2101|2121||0"
over "dst = '0903123456'" "2026-05-04 10:00:00|88|85|out|201|201|0903123456|Line 2.1|85"
[ "$(sql "select count(*) from calls where linked_id = 'smdr:$(s '2008-07-09 17:55'):1000024'")" = 2 ] ||
  fail "the two legs of the conferenced trunk call are not linked"
[ "$(sql "select count(*) from calls where linked_id = 'smdr:$(s '2008-07-09 17:54'):1000023'")" = 2 ] ||
  fail "the two legs of the conferenced internal call are not linked"
[ "$(sql "select unique_id from calls where ext = '2101' and direction = 'out'")" = \
  "smdr:$(s '2008-07-09 17:55'):2101:8262623#:3" ] || fail "the unique ID lost its form"
[ "$(wc -l <"$tmp/inst/surovy.log")" = 1 ] || fail "the start no layout reads is not in the raw-line log"

# OpenScape Office's compressed output ("CDR Output Format"): ten pieces and
# empty LCR and MSN ones; one that holds something is refused.
cat >"$tmp/openscape.txt" <<'EOF'
20.06.12|13:11:35|201|33388|00:02|00:00:07|0123456789||1||||||
20.06.12|13:21:14|202|33388|00:05|00:00:12|0903123456||2|||||
20.06.12|13:11:35|201|33388|00:02|00:00:07|0123456789||1||||x||
EOF
spusti openscape "" "$tmp/openscape.txt" 2
over "trunk = '201'" "2012-06-20 13:11:26|9|7|in|33388|0123456789|33388|201|0"
over "trunk = '202'" "2012-06-20 13:20:57|17|12|out|33388|33388|0903123456|202|12"
[ "$(wc -l <"$tmp/inst/surovy.log")" = 1 ] || fail "the line with a filled piece past the tenth is not in the raw-line log"
[ "$(count "$tmp/out.openscape" "OpenScape: riadok ma 15 poli namiesto 10")" = 1 ] || fail "no piece-count notice"
echo "smdr_tvary: ok"
