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
program="${BREVLIN_WINDOWS_PROGRAM:-1}"
kniznice=""
if [ "$program" = 1 ]; then
  kniznice="$("$src/cross/kniznice.sh" | tail -n 1)"
fi
# Optimised as the program is shipped, without debugging data: with it the
# objects and the link of the static program take several times longer
# (and with -O0 the link takes longer than the optimised compile saves).
optimalizacia="-O2 -DNDEBUG"
# Warnings fail the build; a folder configured before that, for other
# libraries or other optimisation, is configured again.
if [ ! -f "$build/build.ninja" ] || ! grep -q '^BREVLIN_WERROR:BOOL=ON$' "$build/CMakeCache.txt" ||
  ! grep -qxF "BREVLIN_KNIZNICE:STRING=$kniznice" "$build/CMakeCache.txt" ||
  ! grep -qxF "CMAKE_CXX_FLAGS_RELEASE:STRING=$optimalizacia" "$build/CMakeCache.txt"; then
  onoff=OFF
  [ "$program" = 1 ] && onoff=ON
  cmake -G Ninja -S "$src/cross" -B "$build" -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_C_FLAGS_RELEASE="$optimalizacia" -DCMAKE_CXX_FLAGS_RELEASE="$optimalizacia" \
    -DCMAKE_TOOLCHAIN_FILE="$src/cmake/mingw-w64.cmake" -DBREVLIN_WERROR=ON \
    -DBREVLIN_PROGRAM="$onoff" -DBREVLIN_KNIZNICE="$kniznice" >/dev/null
fi
ninja -C "$build" -j "$jobs"
