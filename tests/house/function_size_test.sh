#!/usr/bin/env bash
# The function-size check itself: run on a small tree of its own, it passes a
# function of 80 lines and fails one of 81, naming it. The compile commands
# carry a precompiled header as the build's do (one that does not exist), so
# the check is also shown to parse each file without it.
#
#   function_size_test.sh SOURCE_DIR
set -euo pipefail
src="$1"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

# strom <name> <fixture>: a source tree with the checkout's .clang-tidy, the
# one file in base/ and the build folder's compile commands for it.
strom() {
  local root="$work/$1"
  mkdir -p "$root/src/base" "$root/build"
  cp "$src/.clang-tidy" "$root/src/.clang-tidy"
  cp "$src/tests/house/vzorky/$2" "$root/src/base/$2"
  cat >"$root/build/compile_commands.json" <<JSON
[
{
  "directory": "$root/build",
  "command": "/usr/bin/c++ -g1 -Wall -std=c++20 -Winvalid-pch -include $root/build/CMakeFiles/x.dir/cmake_pch.hxx -o x.o -c $root/src/base/$2",
  "file": "$root/src/base/$2"
}
]
JSON
}

strom kratka funkcia_80.cpp
if ! out="$(bash "$src/tests/house/function_size.sh" "$work/kratka/src" "$work/kratka/build" 1 2>&1)"; then
  printf 'FAIL: the check refused a function of 80 lines:\n%s\n' "$out" >&2
  exit 1
fi
echo "80 lines: $out"

strom dlha funkcia_81.cpp
if out="$(bash "$src/tests/house/function_size.sh" "$work/dlha/src" "$work/dlha/build" 1 2>&1)"; then
  printf 'FAIL: the check passed a function of 81 lines:\n%s\n' "$out" >&2
  exit 1
fi
if ! grep -q "funkcia_81.cpp:3:5: error: function 'PriDlha' exceeds" <<<"$out" ||
  ! grep -q "81 lines including whitespace and comments (threshold 80)" <<<"$out"; then
  printf 'FAIL: the check failed, but without naming the long function:\n%s\n' "$out" >&2
  exit 1
fi
echo "81 lines: refused, as it must be"
