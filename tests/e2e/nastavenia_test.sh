#!/usr/bin/env bash
# The settings routes of the real program under the bodies that once made
# config.json too large to start with: each is refused with 400, the file
# stays byte for byte, a change a firm needs is saved, and the program
# starts again on the file.
set -euo pipefail
. "$2/tests/e2e/pomocky.sh"
zacni_test "$@"
pids=()
trap 'ukonci_a_pockaj "${pids[@]}"; rm -rf "$tmp"' EXIT
export XDG_RUNTIME_DIR="$tmp/run"
mkdir -p "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
ends() {  # pid: SIGTERM and wait for the exit
  kill -TERM "$1"
  for _ in $(seq 1 200); do kill -0 "$1" 2>/dev/null || return 0; sleep 0.1; done
  fail "process $1 did not end"
}
port="$(volny_port)"
url="http://127.0.0.1:$port"

mkdir -p "$tmp/inst"
cat >"$tmp/inst/config.json" <<JSON
{
  "listen": "127.0.0.1:$port",
  "language": "en",
  "data_dir": "data",
  "freepbx": {"host": "127.0.0.1", "port": 1}
}
JSON
"$brevlin" -config "$tmp/inst/config.json" >"$tmp/out1" 2>&1 & pid=$!; pids+=("$pid")
wait_line "$tmp/out1" "Web rozhranie bezi na http://localhost:$port" 30 || fail "web did not start"

# The three bodies of the attack, each under 1 MiB.
/usr/bin/python3 - "$tmp" <<'PY'
import json, sys
d = sys.argv[1]
json.dump({"linky_pomoci": [str(i) for i in range(110000)]}, open(d + "/sukromie.json", "w"))
json.dump({"skupiny": {"d%d" % i: {"sposob": "prirazka"} for i in range(25000)}}, open(d + "/predaj.json", "w"))
json.dump({"email": "e" * 400000, "kontakt_servis": "k" * 400000}, open(d + "/bezpecnost.json", "w"))
PY
cp "$tmp/inst/config.json" "$tmp/pred"
post() {  # route, body file; prints the status, the answer in $tmp/odpoved
  curl -s -o "$tmp/odpoved" -w '%{http_code}' -H 'Content-Type: application/json' --data-binary "@$2" "$url$1"
}
for p in "sukromie:/api/sukromie:linky_pomoci" "predaj:/api/predaj:skupiny" \
  "bezpecnost:/api/bezpecnost/nastavenie:email"; do
  IFS=: read -r subor cesta pole <<<"$p"
  [ "$(stat -c %s "$tmp/$subor.json")" -lt 1048576 ] || fail "$subor body over 1 MiB"
  [ "$(post "$cesta" "$tmp/$subor.json")" = 400 ] || fail "$cesta not refused: $(head -c 200 "$tmp/odpoved")"
  grep -qF "The field “$pole” may hold at most" "$tmp/odpoved" || fail "$cesta: $(cat "$tmp/odpoved")"
  cmp -s "$tmp/inst/config.json" "$tmp/pred" || fail "$cesta changed config.json"
done

# A change within the bounds is saved.
printf '{"maskovat_cislic": 3, "linky_pomoci": ["116111", "0800123456"]}' >"$tmp/dobre.json"
[ "$(post /api/sukromie "$tmp/dobre.json")" = 200 ] || fail "a valid privacy change: $(cat "$tmp/odpoved")"
grep -q '"0800123456"' "$tmp/inst/config.json" || fail "the valid change is not in config.json"
ends "$pid"

# The program starts again on the file.
"$brevlin" -config "$tmp/inst/config.json" >"$tmp/out2" 2>&1 & pid=$!; pids+=("$pid")
wait_line "$tmp/out2" "Web rozhranie bezi na http://localhost:$port" 30 || fail "no start after the refusals"
grep -q "Chyba konfiguracie" "$tmp/out2" && fail "the file was refused"
grep -q "Ochrana sukromia: maskuje sa poslednych 3 cislic" "$tmp/out2" || fail "the saved masking was not read"
ends "$pid"
echo "nastavenia: ok"
