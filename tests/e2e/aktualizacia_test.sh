#!/usr/bin/env bash
# An upgrade started while the old build still runs: the new build does not
# end as if all were well but names the running version and the command that
# replaces it; that command (the background start of the new build) stops
# the old copy and leaves the new build answering.
set -euo pipefail
. "$2/tests/e2e/pomocky.sh"
zacni_test "$@"
unset XDG_RUNTIME_DIR XDG_CACHE_HOME
port="$(volny_port)"
url="http://127.0.0.1:$port/"
cfg="$tmp/inst/config.json"
cat >"$cfg" <<JSON
{
  "pbx_type": "freepbx",
  "listen": "127.0.0.1:$port",
  "poll_sec": 3600,
  "data_dir": "data",
  "freepbx": {"host": "127.0.0.1", "port": 1}
}
JSON
# The build that answers at the address (its X-Brevlin-Zostavenie), empty when none does.
zostavenie() { /usr/bin/python3 -c 'import sys, urllib.request, urllib.error
try:
    r = urllib.request.urlopen(sys.argv[1], timeout=10)
except urllib.error.HTTPError as e:
    r = e
except Exception:
    sys.exit(0)
print(r.headers.get("X-Brevlin-Zostavenie", ""))' "$url"; }
wait_build() {  # not this one
  for _ in $(seq 1 600); do b="$(zostavenie)"; [ -n "$b" ] && [ "$b" != "$1" ] && return 0; sleep 0.1; done
  return 1
}

"$brevlin" -config "$cfg" >"$tmp/out.stary" 2>&1 & pid=$!
wait_build "" || fail "the old build does not answer"
stary="$(zostavenie)"

# The newer build: another program file of the same installation.
mkdir -p "$tmp/nova"
cp "$brevlin" "$tmp/nova/brevlin"
cp -r "$(dirname "$brevlin")/pricelists" "$tmp/nova/"
set +e
"$tmp/nova/brevlin" -config "$cfg" </dev/null >"$tmp/out.novy" 2>&1
rc=$?
set -e
[ "$rc" -eq 1 ] || fail "the new build while the old one runs: exit code $rc, expected 1"
grep -qF "Brevlin s touto konfiguraciou uz bezi v inom zostaveni (verzia " "$tmp/out.novy" || fail "no line naming the running build"
prikaz="$(sed -n 's/.*Nahradi ho: //p' "$tmp/out.novy")"
[ "$prikaz" = "$tmp/nova/brevlin -spusti -config $cfg" ] || fail "the replacing command is '$prikaz'"
kill -0 "$pid" || fail "the old copy was stopped by a refused start"
[ "$(zostavenie)" = "$stary" ] || fail "another build answers after the refused start"

# The same build started again is still the quiet second start.
"$brevlin" -config "$cfg" </dev/null >"$tmp/out.znova" 2>&1 || fail "the same build again: not exit 0"
grep -qF 'Brevlin s touto konfiguraciou uz bezi - druhy sa nespusta.' "$tmp/out.znova" || fail "no second-start line"

# The command it named puts the new build in the old one's place.
$prikaz >"$tmp/out.spusti" 2>&1 || fail "the background start of the new build failed"
wait "$pid" || true
pid="$(pgrep -f "^$tmp/nova/brevlin -workdir" | head -n 1 || true)"
[ -n "$pid" ] || fail "the new build is not running"
novy="$(zostavenie)"
[ -n "$novy" ] && [ "$novy" != "$stary" ] || fail "the address does not answer with the new build ($novy)"
echo "PASS"
