#!/usr/bin/env bash
# The real program with incomplete settings: it serves the setup wizard on
# its web port, a save of an SMDR listen setup ends the wizard, collection
# starts, and the web interface answers on the same port with the password
# the wizard set. A stop signal during the wizard ends the program.
set -euo pipefail
. "$2/tests/e2e/pomocky.sh"
zacni_test "$@"
unset XDG_RUNTIME_DIR XDG_CACHE_HOME
mkdir -p "$tmp/bin"
# The save switches autostart: a crontab stand-in keeps the real one untouched.
zastupca_crontabu "$tmp/bin"
port="$(volny_port)"
smdr="$(volny_port)"
url="http://127.0.0.1:$port"

# An empty FreePBX host: the settings are incomplete.
cat >"$tmp/inst/config.json" <<JSON
{
  "listen": "127.0.0.1:$port",
  "pbx_type": "freepbx",
  "freepbx": {"host": ""}
}
JSON
"$brevlin" -config "$tmp/inst/config.json" >"$tmp/out" 2>&1 & pid=$!
wait_line "$tmp/out" "Nastavenie nie je dokoncene - otvorte v prehliadaci http://localhost:$port/setup" 60 \
  || fail "the wizard was not announced"
grep -qF "Otvorte v prehliadaci:  http://localhost:$port/setup" "$tmp/out" || fail "the address was not printed"
for _ in $(seq 1 600); do curl -s -o /dev/null "$url/api/setup/stav" && break; sleep 0.1; done
curl -s -o /dev/null -D "$tmp/h1" "$url/"
grep -q '^HTTP/1.1 303' "$tmp/h1" || fail "/ did not redirect"
grep -qi '^Location: /setup' "$tmp/h1" || fail "no redirect to the wizard"
curl -s "$url/api/setup/stav" >"$tmp/stav"
grep -q '"pbx_type":"freepbx"' "$tmp/stav" || fail "no status: $(cat "$tmp/stav")"
# A page that rebound its name to this computer is refused.
code="$(curl -s -o /dev/null -w '%{http_code}' -H "Host: zly.example:$port" "$url/api/setup/stav")"
[ "$code" = 403 ] || fail "a foreign Host got $code"

curl -s -H 'Content-Type: application/json' "$url/api/setup/ulozit" -d @- >"$tmp/ulozene" <<JSON
{"pbx_type": "avaya", "smdr": {"mode": "listen", "host": "127.0.0.1", "port": $smdr, "profile": "avaya-ipoffice"},
 "admin_user": "spravca", "admin_pass": "Nove-heslo-9", "autostart": false}
JSON
grep -q '"ok":true' "$tmp/ulozene" || fail "the save failed: $(cat "$tmp/ulozene")"
wait_line "$tmp/out" "Nastavenie dokoncene, spustam zber." 60 || fail "the wizard did not end"
wait_line "$tmp/out" "Web rozhranie bezi na http://localhost:$port" 60 || fail "the web server did not start"
grep -q '"admin_pass": "pbkdf2-sha256:' "$tmp/inst/config.json" || fail "the password was not stored hashed"
grep -q 'Nove-heslo-9' "$tmp/inst/config.json" && fail "the password is readable in config.json"
# The same port now serves the interface, behind the new password.
code=""
for _ in $(seq 1 600); do
  code="$(curl -s -o /dev/null -w '%{http_code}' -u spravca:Nove-heslo-9 "$url/api/calls")"
  [ "$code" = 200 ] && break
  sleep 0.1
done
[ "$code" = 200 ] || fail "the new password was not accepted: $code"
code="$(curl -s -o /dev/null -w '%{http_code}' "$url/api/calls")"
[ "$code" = 401 ] || fail "no login asked: $code"
# The reopened wizard lives on the running server, behind the same login.
code="$(curl -s -o /dev/null -w '%{http_code}' -u spravca:Nove-heslo-9 "$url/api/setup/stav")"
[ "$code" = 200 ] || fail "the reopened wizard's status: $code"
wait_line "$tmp/out" "Kolektor: " 60 || fail "the collection did not start"
kill -TERM "$pid"; wait "$pid" || fail "SIGTERM did not end the program with 0"
pid=""

# A stop signal while the wizard waits ends the program with 0.
printf '{\n  "listen": "127.0.0.1:%s"\n}\n' "$port" >"$tmp/inst/config.json"
"$brevlin" -config "$tmp/inst/config.json" >"$tmp/out3" 2>&1 & pid=$!
wait_line "$tmp/out3" "Nastavenie nie je dokoncene" 60 || fail "the wizard was not announced again"
kill -TERM "$pid"
set +e
wait "$pid"; rc=$?
set -e
pid=""
[ "$rc" = 0 ] || fail "SIGTERM during the wizard: exit $rc"
grep -qF "Brevlin ukonceny signalom SIGTERM." "$tmp/out3" || fail "no stop line"
echo OK
