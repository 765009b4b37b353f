#!/usr/bin/env bash
# brevlin.exe -h in a console whose code page is the Central European OEM
# one: the console shows the usage texts with their own letters (written
# through the wide console API, read back by the console helper); redirected
# to a file the same texts are UTF-8 bytes.
set -euo pipefail
brevlin="$1"
src="$2"
tmp="$(mktemp -d)"
. "$src/tests/e2e/wine/pomocky.sh"
export LC_ALL=C.UTF-8
trap uprac EXIT
text="cesta ku konfiguračnému súboru"

rc=0
wine "$build/konzola_brevlinu.exe" "$(winove "$tmp/out.konzola")" "$(winove "$brevlin")" -h >"$tmp/out.pomocnik" 2>&1 ||
  rc=$?
[ "$rc" = 0 ] || fail "brevlin.exe -h in the console ended with $rc"
grep -qF -- "-config" "$tmp/out.konzola" || fail "the console shows no usage"
grep -qF "$text" "$tmp/out.konzola" || fail "the console does not show [$text]"

wine "$brevlin" -h 2>"$tmp/out.presmerovane" >/dev/null || fail "brevlin.exe -h failed"
grep -qF "$text" "$tmp/out.presmerovane" || fail "the redirected output is not UTF-8"
echo "wine konzola: ok"
