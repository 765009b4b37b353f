#!/usr/bin/env bash
# The report scheduler of the real program: with reports on and a mail
# server set, start-up logs the set-up, and the first pass waits until the
# import has caught up with a PBX history longer than one fetch holds (a real
# MariaDB server with 60,000 records of the last closed month), then mails
# that month with every call to the real SMTP server of the tests; a second
# start does not mail it again.
set -euo pipefail
. "$2/tests/e2e/pomocky.sh"
zacni_test "$@"
export XDG_RUNTIME_DIR="$tmp/run"
mkdir -p "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"

# The PBX: one outgoing answered minute every 40 s of the last closed month.
spusti_mariadb
od="$(date -d "$(date +%Y-%m-01) -1 month" +%Y-%m-01)"
mariadb_root -e "
  CREATE DATABASE cdr_velka; USE cdr_velka; CREATE TABLE cdr LIKE asteriskcdrdb.cdr;
  INSERT INTO cdr_velka.cdr (calldate, src, dst, channel, dstchannel, duration, billsec, disposition, uniqueid,
                             linkedid, sequence)
    SELECT TIMESTAMP('$od') + INTERVAL seq * 40 SECOND, '201', '0903123456', 'PJSIP/201-00000001',
           'SIP/telekom-00000002', 65, 60, 'ANSWERED', CONCAT('1790000000.', seq), CONCAT('1790000000.', seq), seq
    FROM seq_1_to_60000;
  GRANT SELECT ON cdr_velka.* TO 'cdruser'@'%';" || fail "the PBX history was not written"

spusti_smtp

web="$(volny_port)"
cat >"$tmp/inst/config.json" <<JSON
{
  "listen": "127.0.0.1:$web",
  "pbx_type": "freepbx",
  "poll_sec": 1,
  "freepbx": {"host": "127.0.0.1", "port": $db_port, "user": "cdruser", "password": "$db_heslo", "database": "cdr_velka"},
  "smtp": {"host": "127.0.0.1", "port": $smtp_port, "zabezpecenie": "none", "from": "brevlin@firma.sk"},
  "zostavy": {"zapnute": true, "kedy": "mesacne", "prijemcovia": ["uctovnik@firma.sk"],
              "zostavy": ["klapky", "faktury"]}
}
JSON

run() {  # output file
  "$brevlin" -config "$tmp/inst/config.json" >"$1" 2>&1 & pid=$!
  for _ in $(seq 1 1800); do
    grep -qE 'odoslana \(1 prijemcov\)|Odoslanie zostavy zlyhalo' "$1" && break
    sleep 0.1
  done
}

run "$tmp/out"
grep -qF 'Automaticke zostavy: mesacne, prijemcov 1' "$tmp/out" || fail "no set-up line"
grep -qF 'UPOZORNENIE: neznama zostava v nastaveni: faktury - posielaju sa len klapky, skupiny, sukromne, hovory' \
  "$tmp/out" || fail "no warning about the unknown report"
grep -qE 'Zostava za obdobie [0-9]{2}\.[0-9]{2}\.[0-9]{4} - [0-9]{2}\.[0-9]{2}\.[0-9]{4} odoslana \(1 prijemcov\)' \
  "$tmp/out" || fail "no report sent"
# The pass came after the import had caught up: one capped fetch, then the rest.
grep -qF 'Importovanych 50000 novych hovorov' "$tmp/out" || fail "the first fetch did not stop at its cap"
dohnane=$(grep -n 'Importovanych 10000 novych hovorov' "$tmp/out" | head -1 | cut -d: -f1)
zostava=$(grep -n 'Zostava za obdobie' "$tmp/out" | head -1 | cut -d: -f1)
[ -n "$dohnane" ] && [ "$dohnane" -lt "$zostava" ] || fail "the report went out before the import had caught up"
kill -TERM "$pid"; wait "$pid" || fail "SIGTERM did not end the program with 0"
[ "$(grep -c '"udalost": "sprava"' "$tmp/zaznam.jsonl")" -eq 1 ] || fail "expected one message at the server"
/usr/bin/python3 "$src/tests/e2e/sprava_zostavy.py" "$tmp/zaznam.jsonl" 60000 ||
  fail "the message is not the report with its attachment"

# A second start: the marker in the store keeps the report from repeating.
"$brevlin" -config "$tmp/inst/config.json" >"$tmp/out2" 2>&1 & pid=$!
for _ in $(seq 1 300); do grep -q 'Kolektor: FreePBX' "$tmp/out2" && break; sleep 0.1; done
sleep 1
kill -TERM "$pid"; wait "$pid" || fail "SIGTERM did not end the second run with 0"
[ "$(grep -c '"udalost": "sprava"' "$tmp/zaznam.jsonl")" -eq 1 ] || fail "the report was mailed again"
grep -q 'Zostava za obdobie' "$tmp/out2" && fail "the second run logged a report"
echo "zostavy: ok"
