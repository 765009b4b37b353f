#!/usr/bin/env bash
# The Windows build: the libraries from Debian's source packages
# (cross/kniznice.sh, cached per user), then the Windows layer, its tests
# and the whole program brevlin.exe, cross-built with mingw-w64 into the
# folder given (build/windows by default). BREVLIN_JOBS bounds the jobs;
# BREVLIN_WINDOWS_PROGRAM=0 builds the layer and its tests only.
set -euo pipefail
src="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
mkdir -p "${1:-$src/build/windows}"
build="$(cd "${1:-$src/build/windows}" && pwd)"
jobs="${BREVLIN_JOBS:-$(nproc)}"
program="${BREVLIN_WINDOWS_PROGRAM:-0}"
kniznice=""
if [ "$program" = 1 ]; then
  kniznice="$("$src/cross/kniznice.sh" | tail -n 1)"
fi
# Warnings fail the build; a folder configured before that, or for other
# libraries, is configured again.
if [ ! -f "$build/build.ninja" ] || ! grep -q '^BREVLIN_WERROR:BOOL=ON$' "$build/CMakeCache.txt" ||
  ! grep -qxF "BREVLIN_KNIZNICE:STRING=$kniznice" "$build/CMakeCache.txt"; then
  onoff=OFF
  [ "$program" = 1 ] && onoff=ON
  cmake -G Ninja -S "$src/cross" -B "$build" -DCMAKE_BUILD_TYPE=Debug \
    -DCMAKE_TOOLCHAIN_FILE="$src/cmake/mingw-w64.cmake" -DBREVLIN_WERROR=ON \
    -DBREVLIN_PROGRAM="$onoff" -DBREVLIN_KNIZNICE="$kniznice" >/dev/null
fi
ninja -C "$build" -j "$jobs"
