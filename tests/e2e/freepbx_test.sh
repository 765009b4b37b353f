#!/usr/bin/env bash
# The real program against a real MariaDB server holding a FreePBX `cdr`
# table: the command-line modes, the import of the fixture into brevlin.db, a
# second cycle that adds nothing, and a stopped server that is logged once
# and recovered from when it is back. The server is this test's own, as the
# test stops and starts it.
set -euo pipefail
. "$2/tests/e2e/pomocky.sh"
zacni_test "$@"

spusti_mariadb
cat >"$tmp/inst/config.json" <<EOF
{
  "pbx_type": "freepbx",
  "poll_sec": 1,
  "import_months": 600,
  "listen": "127.0.0.1:0",
  "freepbx": {"host": "127.0.0.1", "port": $db_port, "user": "cdruser", "password": "$db_heslo", "database": "asteriskcdrdb"},
  "trunks": {"gsm0": {"operator": "Kyivstar"}}
}
EOF
cfg="$tmp/inst/config.json"

# 1. The database password is protected; the other modes decrypt it.
printf '%s\n' "$db_heslo" | "$brevlin" -config "$cfg" -encrypt-password >"$tmp/out.encrypt" 2>&1 || fail "encrypt-password did not end with 0"
grep -qF "Heslo k databaze ustredne zasifrovane a ulozene do $cfg" "$tmp/out.encrypt" || fail "no encryption line"
grep -q '"password": "dpapi:' "$cfg" || fail "the password is not protected in the file"
grep -qF "$db_heslo" "$cfg" && fail "the readable password is still in the file"
[ "$(stat -c %a "$cfg")" = 600 ] || fail "config.json is readable by others"
"$brevlin" -config "$cfg" -encrypt-password </dev/null >"$tmp/out.encrypt2" 2>&1 || fail "a second protection failed"
grep -qF "Heslo v $cfg uz je zasifrovane, nemenim ho." "$tmp/out.encrypt2" || fail "no already-protected line"

# 2. Trunks listed by the PBX, with the configured one marked.
"$brevlin" -config "$cfg" -list-trunks -list-trunks-months 600 >"$tmp/out.trunks" 2>"$tmp/out.trunks.err" || fail "list-trunks did not end with 0"
grep -qF 'Linky pouzite za poslednych 600 mesiacov (v ustredni):' "$tmp/out.trunks" || fail "no listing heading"
grep -qF '  gsm0                          3          1   07.06.2017  (nastavena)' "$tmp/out.trunks" || fail "no gsm0 line"
grep -qF '  552020515                     1          7   18.10.2026' "$tmp/out.trunks" || fail "no queue trunk line"
grep -qF '    "gsm2": { "operator": "", "pricelist": "" }' "$tmp/out.trunks" || fail "no suggested block"
[ -s "$tmp/out.trunks.err" ] && fail "list-trunks logged something"

# 3. A PBX that does not answer ends the mode with its error and exit code 1.
sed "s/\"port\": $db_port/\"port\": 1/" "$cfg" >"$tmp/inst/zly.json"
set +e
"$brevlin" -config "$tmp/inst/zly.json" -list-trunks >"$tmp/out.zly" 2>&1; rc=$?
set -e
[ "$rc" -eq 1 ] || fail "list-trunks against a closed port ended with $rc"
grep -qF 'Chyba kolektora: pripojenie na FreePBX MySQL zlyhalo: spojenie na 127.0.0.1:1: connection refused' "$tmp/out.zly" || fail "no collector error"

# 4. The service imports the fixture once.
"$brevlin" -config "$cfg" >"$tmp/out" 2>&1 & pid=$!
wait_line "$tmp/out" 'Importovanych 29 novych hovorov' 30 || fail "the fixture was not imported"
grep -qF 'Kolektor: FreePBX / Asterisk (MySQL) - pripojene' "$tmp/out" || fail "no connection line"
[ "$(sql 'select count(*) from calls')" = 29 ] || fail "not 29 calls stored"
[ "$(sql "select count(*) from calls where linked_id='fpbx:1792321160.222942'")" = 10 ] || fail "queue legs not all stored and linked"
[ "$(sql "select direction||' '||ext||' '||trunk||' '||status from calls where unique_id like 'fpbx:1792321133.222930:%'")" = 'out 1002 552020515 NO ANSWER' ] ||
  fail "the call out with the trunk's caller ID"
[ "$(sql "select direction||' '||ext||' '||trunk||' '||status from calls where unique_id like 'fpbx:1793607611.10:%'")" = 'out 202 telekom BUSY' ] ||
  fail "the busy call out"
[ "$(sql "select direction||' '||ext||' '||trunk from calls where unique_id like 'fpbx:1793611800.18:%'")" = 'in 201 3' ] ||
  fail "the call in on a DAHDI line"
[ "$(sql "select count(*) from calls where linked_id='fpbx:1793689200.30'")" = 3 ] || fail "transfer legs not linked"
[ "$(sql "select group_concat(status, ',') from (select distinct status from calls order by status)")" = 'ANSWERED,BUSY,CONGESTION,FAILED,NO ANSWER' ] ||
  fail "statuses"
# More cycles add nothing.
before="$(count "$tmp/out" 'Kolektor: ')"
sleep 2.5
[ "$(sql 'select count(*) from calls')" = 29 ] || fail "a later cycle stored calls again"
[ "$(count "$tmp/out" 'Importovanych')" = 1 ] || fail "a later cycle imported again"
[ "$(count "$tmp/out" 'Kolektor: ')" = "$before" ] || fail "the collector was made again"

# 5. The server stops: one error line while it is away, recovery when it is back.
bash "$mariadb_server" stop "$db"
line="Chyba pri importe CDR: spojenie na 127.0.0.1:$db_port: connection refused"
wait_line "$tmp/out" "$line" 20 || fail "no import error while the server is stopped"
sleep 3
[ "$(count "$tmp/out" 'Chyba pri importe CDR')" = 1 ] || fail "the error was logged more than once"
bash "$mariadb_server" start "$db" >/dev/null || fail "MariaDB did not start again"
wait_line "$tmp/out" 'Spojenie s ustrednou obnovene' 20 || fail "no recovery line"
[ "$(sql 'select count(*) from calls')" = 29 ] || fail "calls after the recovery"
kill -TERM "$pid"; wait "$pid" || fail "SIGTERM did not end the program with 0"
pid=
# The stopped program closed its store: the database file alone holds every call.
[ -e "$tmp/inst/data/brevlin.db-wal" ] && fail "the stopped program left its write-ahead log"
mkdir "$tmp/kopia" && cp "$tmp/inst/data/brevlin.db" "$tmp/kopia/"
[ "$(sqlite3 "$tmp/kopia/brevlin.db" 'select count(*) from calls')" = 29 ] || fail "the database file alone lacks calls"
log="$(ls "$tmp/inst/data/logy"/brevlin-*.log)"
[ "$(count "$log" 'Chyba pri importe CDR')" = 1 ] || fail "the day's log does not hold the error once"

# 6. The re-import of months already stored adds nothing.
"$brevlin" -config "$cfg" -doplnit-zoskupenie 600 >"$tmp/out.doplnit" 2>"$tmp/out.doplnit.err" || fail "doplnit-zoskupenie did not end with 0"
grep -qF 'Nacitavam CDR od ' "$tmp/out.doplnit" || fail "no start line"
grep -qF 'Spracovanych 29 zaznamov z ustredne, z toho novych 0.' "$tmp/out.doplnit" || fail "no summary"
grep -qF 'Zoskupenie prichadzajucich hovorov je doplnene k vsetkym zaznamom, ktore ustredna este ma.' "$tmp/out.doplnit" || fail "no closing line on standard output"
echo "freepbx: ok"
