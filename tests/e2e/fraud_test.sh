#!/usr/bin/env bash
# The toll-fraud guard of the real program: calls that a FreePBX in MariaDB
# records after the guard's first pass open a P5 incident, whose alert
# reaches the real SMTP server of the tests; switching the rule off in the
# store ends it with the closing mail.
set -euo pipefail
. "$2/tests/e2e/pomocky.sh"
zacni_test "$@"
sql() { sqlite3 -cmd '.timeout 10000' "$tmp/inst/data/brevlin.db" "$1"; }

spusti_mariadb
spusti_smtp

cat >"$tmp/inst/config.json" <<JSON
{
  "pbx_type": "freepbx",
  "poll_sec": 1,
  "import_months": 600,
  "language": "en",
  "listen": "127.0.0.1:0",
  "freepbx": {"host": "127.0.0.1", "port": $db_port, "user": "cdruser", "password": "$db_heslo", "database": "asteriskcdrdb"},
  "smtp": {"host": "127.0.0.1", "port": $smtp_port, "zabezpecenie": "none", "from": "brevlin@firma.sk"},
  "bezpecnost": {"email": "bezpecnost@firma.sk"}
}
JSON

"$brevlin" -config "$tmp/inst/config.json" >"$tmp/out" 2>&1 & pid=$!
# The first pass marks the start of protection; calls before it are never judged.
for _ in $(seq 1 300); do [ -n "$(sql "select value from state where key='fraud_od'" 2>/dev/null)" ] && break; sleep 0.1; done
[ -n "$(sql "select value from state where key='fraud_od'")" ] || fail "no first pass of the guard"
grep -qF 'NOVY INCIDENT' "$tmp/out" && fail "the fixture's old calls opened an incident"
# Only P5 judges, so that the night rule does not join in at night.
sql "update fraud_pravidla set zapnute = 0 where kod <> 'P5'"
sleep 1.1

# 31 calls out of extension 201 within the hour: over the P5 limit of 30.
kedy="$(date '+%F %T')"
{
  echo "USE asteriskcdrdb; INSERT INTO cdr (calldate, src, dst, channel, dstchannel, duration, billsec, disposition, uniqueid, linkedid) VALUES"
  for i in $(seq 1 31); do
    [ "$i" -gt 1 ] && echo ","
    printf "('%s', '201', '0903%06d', 'SIP/201-%08d', 'SIP/telekom-%08d', 20, 15, 'ANSWERED', '1900000000.%d', '1900000000.%d')" \
      "$kedy" "$i" "$i" "$i" "$i" "$i"
  done
  echo ";"
} | mariadb_root || fail "the calls were not inserted"

wait_line "$tmp/out" 'Bezpecnost: NOVY INCIDENT P5 - hovorov 31, suma ' 60 || fail "no P5 incident opened"
grep -qF 'klapky 201' "$tmp/out" || fail "the incident does not name extension 201"
wait_line "$tmp/out" 'Bezpecnost: upozornenie pre incident 1 odoslane (1 prijemcov)' 30 || fail "no alert sent"

sql "update fraud_pravidla set zapnute = 0 where kod = 'P5'"
wait_line "$tmp/out" 'Bezpecnost: sprava o skonceni pre incident 1 odoslane (1 prijemcov)' 60 || fail "no closing mail"
grep -qF 'Bezpecnost: incident P5 (201) skoncil, spolu ' "$tmp/out" || fail "no end line"
[ "$(sql "select count(*) from fraud_incidenty where pravidlo = 'P5' and ukoncene is not null")" = 1 ] || fail "the incident is not ended"
kill -TERM "$pid"; wait "$pid" || fail "SIGTERM did not end the program with 0"
pid=

/usr/bin/python3 - "$tmp/zaznam.jsonl" <<'PY' || fail "the mails are not the alert and the closing mail"
import base64, email, email.header, email.policy, json, sys
z = [json.loads(r) for r in open(sys.argv[1], encoding="utf-8") if r.strip()]
m = [email.message_from_bytes(base64.b64decode(r["data"]), policy=email.policy.default) for r in z if r.get("udalost") == "sprava"]
assert len(m) == 2, len(m)
assert all(r["rcpt_tos"] == ["bezpecnost@firma.sk"] for r in z if r.get("udalost") == "sprava")
s = [str(x["Subject"]) for x in m]
assert s[0].startswith("[Brevlin] Suspicious calls: ") and "calls: 31, extensions: 201" in s[0], s[0]
assert s[1].startswith("[Brevlin] Suspicious calls have ended: ") and "calls: 31, extensions: 201" in s[1], s[1]
t0 = m[0].get_body(("plain",)).get_content()
assert "Rule: One extension makes unusually many outgoing calls" in t0, t0
assert "First 10 calls:" in t0, t0
assert sum(1 for l in t0.splitlines() if l.startswith("  ") and " | 201 | 0903" in l) == 10, t0
t1 = m[1].get_body(("plain",)).get_content()
assert "First 10 calls:" not in t1 and "What to do now:" not in t1, t1
PY
echo "fraud: ok"
