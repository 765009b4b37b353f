#!/usr/bin/env bash
# One running brevlin.exe per configuration file, through the named mutex: a
# second start with the same file, also written in other letter case, ends
# at once with 0 and starts nothing; a start with another file runs.
set -euo pipefail
brevlin="$1"
src="$2"
tmp="$(mktemp -d)"
. "$src/tests/e2e/wine/pomocky.sh"
druhy=""
trap '[ -z "$druhy" ] || kill "$druhy" 2>/dev/null || true; uprac' EXIT
mkdir -p "$tmp/inst" "$tmp/ina"
port="$(volny_port)"
zapis_config() {  # file, web port
  printf '{\n  "listen": "127.0.0.1:%s",\n  "freepbx": {"host": "127.0.0.1", "port": 1}\n}\n' "$2" >"$1"
}
zapis_config "$tmp/inst/config.json" "$port"
cfg="$(winove "$tmp/inst/config.json")"
spusti "$tmp/out" -config "$cfg"
wait_line "$tmp/out" "Web rozhranie bezi na http://localhost:$port" 120 || fail "the first copy did not start"

for ina in "$cfg" "${cfg^^}"; do
  wine "$brevlin" -config "$ina" >"$tmp/out.druhy" 2>&1 & druhy=$!
  cakaj_koniec "$druhy" 120
  druhy=""
  [ "$rc" = 0 ] || fail "the second copy ($ina): exit $rc, expected 0"
  grep -qF 'Brevlin s touto konfiguraciou uz bezi - druhy sa nespusta.' "$tmp/out.druhy" ||
    fail "no second-instance line for $ina"
  grep -q 'Web rozhranie' "$tmp/out.druhy" && fail "the second copy started a web server"
done

# Another configuration file is another installation.
port2="$(volny_port)"
zapis_config "$tmp/ina/config.json" "$port2"
wine "$brevlin" -config "$(winove "$tmp/ina/config.json")" >"$tmp/out.ina" 2>&1 & druhy=$!
wait_line "$tmp/out.ina" "Web rozhranie bezi na http://localhost:$port2" 120 || fail "another configuration was refused"
kill -0 "$pid" 2>/dev/null || fail "the first copy ended"
echo "wine mutex: ok"
