#!/usr/bin/env bash
# brevlin.exe started with no config.json beside it: it writes the sample
# file, serves the setup wizard on loopback, and refuses a page whose name
# was rebound to this computer.
set -euo pipefail
brevlin="$1"
src="$2"
tmp="$(mktemp -d)"
. "$src/tests/e2e/wine/pomocky.sh"
trap uprac EXIT
# The program and its folder as an installation has them, without config.json.
mkdir -p "$tmp/inst"
cp "$brevlin" "$tmp/inst/brevlin.exe"
brevlin="$tmp/inst/brevlin.exe"
# The sample file's web port, as a fresh installation has it.
port=8088
url="http://127.0.0.1:$port"
/usr/bin/python3 -c 'import socket; socket.socket().bind(("127.0.0.1", 8088))' 2>/dev/null ||
  fail "port 8088 is taken on this machine: a fresh installation's wizard cannot be reached"

# The config.json named does not exist: the sample is written there.
spusti "$tmp/out" -config "$(winove "$tmp/inst/config.json")"
wait_line "$tmp/out" "Nastavenie nie je dokoncene - otvorte v prehliadaci http://localhost:$port/setup" 120 ||
  fail "the wizard was not announced"
[ -f "$tmp/inst/config.json" ] || fail "no sample config.json written"
cakaj_web "$url/api/setup/stav" 60 || fail "the wizard does not answer on loopback"
curl -s -o /dev/null -D "$tmp/h1" "$url/"
grep -q '^HTTP/1.1 303' "$tmp/h1" || fail "/ did not redirect"
grep -qi '^Location: /setup' "$tmp/h1" || fail "no redirect to the wizard"
curl -s "$url/setup" >"$tmp/stranka"
grep -qi '<html' "$tmp/stranka" || fail "the wizard page was not served"
curl -s "$url/api/setup/stav" >"$tmp/stav"
grep -q '"pbx_type":"freepbx"' "$tmp/stav" || fail "no status: $(cat "$tmp/stav")"
code="$(curl -s -o /dev/null -w '%{http_code}' -H "Host: zly.example:$port" "$url/api/setup/stav")"
[ "$code" = 403 ] || fail "a foreign Host got $code"
echo "wine pruvodca: ok"
