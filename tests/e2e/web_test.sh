#!/usr/bin/env bash
# The web server of the real program: answers at "listen" with the instance
# headers, the login, the readable password turned into its hash, one
# instance per configuration, and a port held by another program.
set -euo pipefail
. "$2/tests/e2e/pomocky.sh"
zacni_test "$@"
verzia="$(cat "$(dirname "$brevlin")/verzia.txt")"
pids=()
trap 'ukonci_a_pockaj "${pids[@]}"; rm -rf "$tmp"' EXIT
export XDG_RUNTIME_DIR="$tmp/run"
mkdir -p "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
wait_exit() {  # pid, seconds; sets rc to the exit code ("timeout" when still running)
  rc=timeout
  for _ in $(seq 1 $(($2 * 10))); do
    if ! kill -0 "$1" 2>/dev/null; then
      set +e; wait "$1"; rc=$?; set -e; return 0
    fi
    sleep 0.1
  done
}
port="$(volny_port)"

mkdir -p "$tmp/a"
cat >"$tmp/a/config.json" <<JSON
{
  "listen": "127.0.0.1:$port",
  "data_dir": "data",
  "freepbx": {"host": "127.0.0.1", "port": 1},
  "admin_user": "spravca",
  "admin_pass": "Citatelne-heslo7"
}
JSON
"$brevlin" -config "$tmp/a/config.json" >"$tmp/out1" 2>&1 & pid=$!; pids+=("$pid")
wait_line "$tmp/out1" "Web rozhranie bezi na http://localhost:$port" 20 || fail "web did not start"

# The readable password is now a hash in the file.
grep -q '"admin_pass": "pbkdf2-sha256:210000:' "$tmp/a/config.json" || fail "admin_pass not hashed"
grep -q 'Citatelne-heslo7' "$tmp/a/config.json" && fail "readable password still in config.json"
grep -qF "Heslo do webu prevedene na odtlacok - v $tmp/a/config.json uz nie je citatelne." "$tmp/out1" || fail "no conversion line"

url="http://127.0.0.1:$port"
curl -s -o /dev/null -D "$tmp/h1" "$url/favicon.svg"
grep -q '^HTTP/1.1 200' "$tmp/h1" || fail "icon not 200"
grep -qi '^X-Brevlin: brevlin-[0-9a-f]\{16\}' "$tmp/h1" || fail "no instance mark"
grep -qi "^X-Brevlin-Verzia: ${verzia//./\\.}" "$tmp/h1" || fail "no version header"
curl -s -o /dev/null -D "$tmp/h2" "$url/api/calls"
grep -q '^HTTP/1.1 401' "$tmp/h2" || fail "no login asked"
grep -qi '^WWW-Authenticate: Basic realm="Brevlin"' "$tmp/h2" || fail "no Basic challenge"
grep -qi '^X-Brevlin: ' "$tmp/h2" || fail "401 without instance mark"
curl -s -o /dev/null -D "$tmp/h3" -u spravca:Citatelne-heslo7 "$url/"
grep -q '^HTTP/1.1 401' "$tmp/h3" && fail "right password refused"
curl -s -o /dev/null -D "$tmp/h4" -u spravca:zle "$url/"
grep -q '^HTTP/1.1 401' "$tmp/h4" || fail "wrong password accepted"
wait_line "$tmp/out1" "Zle prihlasenie do webu z 127.0.0.1 (1. pokus po sebe)" 5 || fail "no failed-login line"

# A second start with the same configuration stops itself.
"$brevlin" -config "$tmp/a/config.json" >"$tmp/out2" 2>&1 & pid2=$!; pids+=("$pid2")
wait_exit "$pid2" 20
[ "$rc" = 0 ] || fail "second instance: exit $rc, expected 0"
grep -q 'Brevlin s touto konfiguraciou uz bezi - druhy sa nespusta.' "$tmp/out2" || fail "no second-instance line"
grep -q 'Web rozhranie' "$tmp/out2" && fail "second instance started a web server"

# Another configuration on the same port: the fatal error names the holder.
mkdir -p "$tmp/b"
printf '{\n  "listen": "127.0.0.1:%s",\n  "freepbx": {"host": "127.0.0.1", "port": 1}\n}\n' "$port" >"$tmp/b/config.json"
set +e
timeout 30 "$brevlin" -config "$tmp/b/config.json" >"$tmp/out3" 2>&1
rc=$?
set -e
[ "$rc" -eq 1 ] || fail "port in use: exit $rc, expected 1"
grep -q "Web rozhranie sa nepodarilo spustit: web nemoze pocuvat na 127.0.0.1:$port: bind: " "$tmp/out3" || fail "no web error"
grep -qF "Port $port uz pouziva iny program: brevlin (proces $pid)." "$tmp/out3" || fail "holder not named"

# The first instance still serves, and SIGTERM ends it with 0.
curl -s -o /dev/null -w '%{http_code}' "$url/znacka.svg" | grep -q 200 || fail "first instance stopped serving"
kill -TERM "$pid"
wait_exit "$pid" 20
[ "$rc" = 0 ] || fail "SIGTERM: exit $rc"

# A later start keeps the hash as it is.
cp "$tmp/a/config.json" "$tmp/hash.copy"
"$brevlin" -config "$tmp/a/config.json" >"$tmp/out4" 2>&1 & pid=$!; pids+=("$pid")
wait_line "$tmp/out4" "Web rozhranie bezi na" 20 || fail "restart did not serve"
cmp -s "$tmp/a/config.json" "$tmp/hash.copy" || fail "hash rewritten on a later start"
grep -q 'Heslo do webu prevedene' "$tmp/out4" && fail "converted twice"
kill -TERM "$pid"
wait_exit "$pid" 20
echo "web: ok"
