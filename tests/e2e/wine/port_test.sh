#!/usr/bin/env bash
# The web port of brevlin.exe held by another program (a listener on Linux):
# the start ends with the port explanation in the log, naming the holder,
# before anything is collected: the SMDR port never listens and the store
# holds no call. The background start (-spusti) shows the foreign program
# in its error box.
set -euo pipefail
brevlin="$1"
src="$2"
tmp="$(mktemp -d)"
. "$src/tests/e2e/wine/pomocky.sh"
vypisy="$WINEPREFIX/drive_c/brevlin-vypisy"
upratanie() {
  rm -f "$vypisy/netstat.txt" "$vypisy/tasklist.txt"
  uprac
}
trap upratanie EXIT
mkdir -p "$tmp/inst" "$vypisy"
port="$(volny_port)"
smdr="$(volny_port)"
# Another program answers HTTP on the web port.
/usr/bin/python3 -c '
import http.server, sys
http.server.HTTPServer(("127.0.0.1", int(sys.argv[1])), http.server.SimpleHTTPRequestHandler).serve_forever()
' "$port" >"$tmp/out.drzitel" 2>&1 &
sim=$!
cakaj_web "http://127.0.0.1:$port/" 30 || fail "the other program does not listen"
# What netstat and tasklist say of the port.
printf '  TCP    127.0.0.1:%s    0.0.0.0:0    LISTENING    4242\r\n' "$port" >"$vypisy/netstat.txt"
printf '"python3.exe","4242","Console","1","9 000 K"\r\n' >"$vypisy/tasklist.txt"
cat >"$tmp/inst/config.json" <<JSON
{
  "pbx_type": "avaya",
  "poll_sec": 1,
  "listen": "127.0.0.1:$port",
  "smdr": {"profile": "avaya-ipoffice", "mode": "listen", "host": "127.0.0.1", "port": $smdr}
}
JSON
cfg="$(winove "$tmp/inst/config.json")"

spusti "$tmp/out" -config "$cfg"
cakaj_koniec "$pid" 120
[ "$rc" != 124 ] || fail "the program did not end at a busy port"
pid=""
[ "$rc" = 1 ] || fail "a busy port ended the program with $rc"
tr -d '\r' <"$tmp/out" >"$tmp/out.text"
grep -qF "Web rozhranie sa nepodarilo spustit: web nemoze pocuvat na 127.0.0.1:$port: bind: " "$tmp/out.text" ||
  fail "no fatal line of the web listener"
grep -qF "Port $port uz pouziva iny program: python3.exe (proces 4242)." "$tmp/out.text" ||
  fail "no port explanation with the holder"
grep -qi 'access' "$tmp/out.text" && fail "the busy port was told as a refused access"
# Nothing was collected: the SMDR listener never came, the store is empty.
grep -qF "Kolektor:" "$tmp/out.text" && fail "the collector was made before the web listener"
(exec 3<>"/dev/tcp/127.0.0.1/$smdr") 2>/dev/null && fail "the SMDR port listens"
[ "$(sqlite3 "$tmp/inst/data/brevlin.db" 'select count(*) from calls')" = 0 ] || fail "calls were stored"

# The background start finds another program at the address and says so.
wine "$brevlin" -spusti -config "$cfg" >"$tmp/out.spusti" 2>&1 &
pid=$!
wine "$build/okno_chyby.exe" >"$tmp/out.okno" 2>&1 || fail "no error box of the background start"
cakaj_koniec "$pid" 60
[ "$rc" != 124 ] || fail "the background start did not end after its box"
pid=""
tr -d '\r' <"$tmp/out.okno" >"$tmp/okno"
grep -qF "Na adrese http://127.0.0.1:$port/ odpoveda iny program, nie tato instalacia Brevlinu." "$tmp/okno" ||
  fail "the box does not name the foreign program"
grep -qF "Port drzi: python3.exe (proces 4242)." "$tmp/okno" || fail "the box does not name the holder"
echo "wine port: ok"
