#!/usr/bin/env bash
# The Linux installation: `cmake --install` into a prefix puts the program and
# its sample price lists where the installed program finds them, and the
# command in bin/ starts it.
set -euo pipefail
. "$2/tests/e2e/pomocky.sh"
zacni_test "$@"
unset XDG_RUNTIME_DIR XDG_CACHE_HOME
build="$(dirname "$brevlin")"
prefix="$tmp/predpona"
cmake --install "$build" --prefix "$prefix" >"$tmp/out-install" 2>&1 || fail "cmake --install failed"
[ -x "$prefix/lib/brevlin/brevlin" ] || fail "the program is not in lib/brevlin"
[ -L "$prefix/bin/brevlin" ] || fail "bin/brevlin is not a link"
[ "$(readlink -f "$prefix/bin/brevlin")" = "$(readlink -f "$prefix/lib/brevlin/brevlin")" ] ||
  fail "bin/brevlin does not lead to the program"
n=0
for f in "$src"/pricelists/*; do
  cmp -s "$f" "$prefix/lib/brevlin/pricelists/$(basename "$f")" || fail "price list $(basename "$f") not installed"
  n=$((n + 1))
done
[ "$n" -gt 0 ] || fail "no sample price list in the source tree"

# The installed command, started on a new configuration, seeds the price
# lists from its own folder (the source tree is out of its reach).
netns=()
if unshare -rn true 2>/dev/null; then netns=(unshare -rn); fi
(cd "$tmp" && exec "${netns[@]}" "$prefix/bin/brevlin" -config "$tmp/inst/config.json") >"$tmp/out" 2>&1 & pid=$!
vsetky() {
  for f in "$prefix"/lib/brevlin/pricelists/*; do
    cmp -s "$f" "$tmp/inst/pricelists/$(basename "$f")" || return 1
  done
}
for _ in $(seq 1 300); do vsetky && break; sleep 0.1; done
kill -TERM "$pid"; wait "$pid" || fail "the installed program did not end with 0 at SIGTERM"
pid=""
vsetky || fail "the installed program did not seed the price lists from its own folder"
echo "PASS"
