#!/usr/bin/env bash
# The collection task of the real program: the store is opened, a PBX kind
# that cannot be built is reported once with the pause, and a stop signal
# ends the program at once, also in the middle of the pause.
set -euo pipefail
brevlin="$1"
tmp="$(mktemp -d)"
trap '[ -z "${pid:-}" ] || kill "$pid" 2>/dev/null || true; rm -rf "$tmp"' EXIT
export HOME="$tmp/home" XDG_DATA_HOME="$tmp/home/share" XDG_CONFIG_HOME="$tmp/home/config"
mkdir -p "$HOME" "$tmp/inst"
fail() { echo "FAIL: $*"; cat "$tmp/out" 2>/dev/null; exit 1; }

printf '{\n  "pbx_type": "ziadna",\n  "poll_sec": 0\n}\n' >"$tmp/inst/config.json"
"$brevlin" -config "$tmp/inst/config.json" >"$tmp/out" 2>&1 & pid=$!
line='Ustredna nie je dostupna: neznamy typ ustredne: "ziadna" (podporovane: freepbx, yeastar, 3cx, 3cx-cdr, grandstream, smdr) (skusam dalej o 1 min)'
for _ in $(seq 1 100); do grep -qF "$line" "$tmp/out" && break; sleep 0.1; done
grep -qF "$line" "$tmp/out" || fail "no connection-error line with the one-minute pause"
[ -f "$tmp/inst/data/brevlin.db" ] || fail "store not opened in the data folder"
start=$(date +%s)
kill -TERM "$pid"; wait "$pid" || fail "SIGTERM did not end the program with 0"
[ $(( $(date +%s) - start )) -lt 10 ] || fail "the stop waited for the poll"
[ "$(grep -cF 'Ustredna nie je dostupna' "$tmp/out")" -eq 1 ] || fail "the error was logged more than once"
echo "zber: ok"
