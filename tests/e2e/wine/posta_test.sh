#!/usr/bin/env bash
# The report mail of brevlin.exe: with monthly reports on, the last closed
# month's calls imported from a real MariaDB on 127.0.0.1 are mailed to the
# real SMTP server of the tests, with the extension report attached.
set -euo pipefail
brevlin="$1"
src="$2"
tmp="$(mktemp -d)"
. "$src/tests/e2e/wine/pomocky.sh"
trap uprac EXIT
mkdir -p "$tmp/inst"

# The PBX: one outgoing answered minute every hour of the last closed month.
spusti_mariadb
od="$(date -d "$(date +%Y-%m-01) -1 month" +%Y-%m-01)"
mariadb_root -e "
  CREATE DATABASE cdr_mesiac; USE cdr_mesiac; CREATE TABLE cdr LIKE asteriskcdrdb.cdr;
  INSERT INTO cdr_mesiac.cdr (calldate, src, dst, channel, dstchannel, duration, billsec, disposition, uniqueid,
                              linkedid, sequence)
    SELECT TIMESTAMP('$od') + INTERVAL seq HOUR, '201', '0903123456', 'PJSIP/201-00000001',
           'SIP/telekom-00000002', 65, 60, 'ANSWERED', CONCAT('1790000000.', seq), CONCAT('1790000000.', seq), seq
    FROM seq_1_to_100;
  GRANT SELECT ON cdr_mesiac.* TO 'cdruser'@'%';" || fail "the PBX history was not written"
spusti_smtp
cat >"$tmp/inst/config.json" <<JSON
{
  "listen": "127.0.0.1:$(volny_port)",
  "pbx_type": "freepbx",
  "poll_sec": 1,
  "freepbx": {"host": "127.0.0.1", "port": $db_port, "user": "cdruser", "password": "$db_heslo", "database": "cdr_mesiac"},
  "smtp": {"host": "127.0.0.1", "port": $smtp_port, "zabezpecenie": "none", "from": "brevlin@firma.sk"},
  "zostavy": {"zapnute": true, "kedy": "mesacne", "prijemcovia": ["uctovnik@firma.sk"], "zostavy": ["klapky"]}
}
JSON
spusti "$tmp/out" -config "$(winove "$tmp/inst/config.json")"
for _ in $(seq 1 1800); do
  grep -qE 'odoslana \(1 prijemcov\)|Odoslanie zostavy zlyhalo' "$tmp/out" && break
  sleep 0.1
done
grep -qE 'Zostava za obdobie [0-9]{2}\.[0-9]{2}\.[0-9]{4} - [0-9]{2}\.[0-9]{2}\.[0-9]{4} odoslana \(1 prijemcov\)' \
  "$tmp/out" || fail "no report sent"
[ "$(grep -c '"udalost": "sprava"' "$tmp/zaznam.jsonl")" -eq 1 ] || fail "expected one message at the server"
/usr/bin/python3 "$src/tests/e2e/sprava_zostavy.py" "$tmp/zaznam.jsonl" 100 ||
  fail "the message is not the report with its attachment"
echo "wine posta: ok"
