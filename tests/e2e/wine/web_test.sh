#!/usr/bin/env bash
# The web interface of brevlin.exe: the readable password turned into its
# hash, the login asked for and accepted, and /api/calls listing the calls an
# SMDR PBX sent from Linux.
set -euo pipefail
brevlin="$1"
src="$2"
tmp="$(mktemp -d)"
. "$src/tests/e2e/wine/pomocky.sh"
trap uprac EXIT
mkdir -p "$tmp/inst"
port="$(volny_port)"
smdr="$(volny_port)"
url="http://127.0.0.1:$port"
cat >"$tmp/inst/config.json" <<JSON
{
  "pbx_type": "avaya",
  "poll_sec": 1,
  "listen": "127.0.0.1:$port",
  "smdr": {"profile": "avaya-ipoffice", "host": "127.0.0.1", "port": $smdr},
  "admin_user": "spravca",
  "admin_pass": "Citatelne-heslo7"
}
JSON
spusti "$tmp/out" -config "$(winove "$tmp/inst/config.json")"
wait_line "$tmp/out" "Web rozhranie bezi na http://localhost:$port" 120 || fail "the web server did not start"
grep -q '"admin_pass": "pbkdf2-sha256:' "$tmp/inst/config.json" || fail "admin_pass not hashed"
grep -q 'Citatelne-heslo7' "$tmp/inst/config.json" && fail "readable password still in config.json"
cakaj_web "$url/" 60 || fail "the web does not answer"

posli_smdr "$smdr" "$riadky_smdr" || fail "the program did not accept the PBX"
cakaj_sql "select count(*) from calls" 7 60 || fail "the calls were not stored"

curl -s -o /dev/null -D "$tmp/h1" "$url/api/calls"
grep -q '^HTTP/1.1 401' "$tmp/h1" || fail "no login asked"
grep -qi '^WWW-Authenticate: Basic realm="Brevlin"' "$tmp/h1" || fail "no Basic challenge"
code="$(curl -s -o /dev/null -w '%{http_code}' -u spravca:zle "$url/api/calls")"
[ "$code" = 401 ] || fail "a wrong password got $code"
code="$(curl -s -o "$tmp/hovory" -w '%{http_code}' -u spravca:Citatelne-heslo7 \
  "$url/api/calls?from=2008-01-01&to=2008-12-31")"
[ "$code" = 200 ] || fail "the right password got $code"
grep -q '"calls":\[' "$tmp/hovory" || fail "no call list: $(head -c 300 "$tmp/hovory")"
grep -qF '"8004206"' "$tmp/hovory" || fail "the incoming call to 4324 is not listed"
echo "wine web: ok"
