#!/usr/bin/env bash
# brevlin.exe as a FreePBX collector against a real MariaDB on 127.0.0.1
# holding the FreePBX cdr fixture: every record is imported into brevlin.db
# (read from Linux with sqlite3), a later cycle adds nothing.
set -euo pipefail
brevlin="$1"
src="$2"
tmp="$(mktemp -d)"
. "$src/tests/e2e/wine/pomocky.sh"
trap uprac EXIT
mkdir -p "$tmp/inst"

spusti_mariadb
cat >"$tmp/inst/config.json" <<JSON
{
  "pbx_type": "freepbx",
  "poll_sec": 1,
  "import_months": 600,
  "listen": "127.0.0.1:$(volny_port)",
  "freepbx": {"host": "127.0.0.1", "port": $db_port, "user": "cdruser", "password": "$db_heslo", "database": "asteriskcdrdb"}
}
JSON
spusti "$tmp/out" -config "$(winove "$tmp/inst/config.json")"
wait_line "$tmp/out" 'Importovanych 29 novych hovorov' 120 || fail "the fixture was not imported"
grep -qF 'Kolektor: FreePBX / Asterisk (MySQL) - pripojene' "$tmp/out" || fail "no connection line"
cakaj_sql 'select count(*) from calls' 29 30 || fail "not 29 calls in the store"
[ "$(sql_kopie "select count(*) from calls where linked_id='fpbx:1792321160.222942'")" = 10 ] ||
  fail "queue legs not all stored and linked"
[ "$(sql_kopie "select direction||' '||ext||' '||trunk||' '||status from calls where unique_id like 'fpbx:1793607611.10:%'")" = 'out 202 telekom BUSY' ] ||
  fail "the busy call out"
# Later cycles add nothing.
sleep 3
[ "$(grep -c 'Importovanych' "$tmp/out")" = 1 ] || fail "a later cycle imported again"
cakaj_sql 'select count(*) from calls' 29 10 || fail "a later cycle stored calls again"
echo "wine freepbx: ok"
