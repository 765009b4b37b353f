#!/usr/bin/env bash
# A "dpapi:" secret under Wine: brevlin.exe protects the FreePBX database
# password in config.json with the Windows data-protection service, and a
# later run reads it back to log in to a real MariaDB on 127.0.0.1.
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
  "listen": "127.0.0.1:$(volny_port)",
  "freepbx": {"host": "127.0.0.1", "port": $db_port, "user": "cdruser", "password": "$db_heslo", "database": "asteriskcdrdb"}
}
JSON
cfg="$(winove "$tmp/inst/config.json")"
printf '%s\n' "$db_heslo" | wine "$brevlin" -config "$cfg" -encrypt-password >"$tmp/out.sifra" 2>&1 ||
  fail "encrypt-password did not end with 0"
grep -qF "Heslo k databaze ustredne zasifrovane a ulozene do" "$tmp/out.sifra" || fail "no encryption line"
grep -q '"password": "dpapi:' "$tmp/inst/config.json" || fail "the password is not protected in the file"
grep -qF "$db_heslo" "$tmp/inst/config.json" && fail "the readable password is still in the file"

# Listing the trunks logs in with the protected password.
wine "$brevlin" -config "$cfg" -list-trunks -list-trunks-months 600 >"$tmp/out.linky" 2>&1 ||
  fail "list-trunks with the protected password did not end with 0"
grep -qF 'Linky pouzite za poslednych 600 mesiacov (v ustredni):' "$tmp/out.linky" || fail "no listing heading"
grep -qF 'gsm0' "$tmp/out.linky" || fail "the trunks of the fixture are not listed"
echo "wine dpapi: ok"
