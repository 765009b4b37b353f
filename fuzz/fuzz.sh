#!/usr/bin/env bash
# Builds the fuzz targets with clang, or runs one of them for a bounded time on
# a copy of its seed corpus (the checkout is never written).
#   fuzz.sh build <source dir> <build dir>
#   fuzz.sh run   <source dir> <build dir> <target> [seconds] [runs]
set -euo pipefail
cmd="$1" src="$2" build="$3"
case "$cmd" in
  build)
    # ccache, when installed, comes with the project (cmake/Ccache.cmake).
    if [ ! -f "$build/build.ninja" ]; then
      CXX=clang++ cmake -G Ninja -S "$src/fuzz" -B "$build" -DCMAKE_BUILD_TYPE=Debug >/dev/null
    fi
    # BREVLIN_JOBS bounds its jobs as it bounds the main build's.
    ninja -C "$build" -j "${BREVLIN_JOBS:-$(nproc)}"
    ;;
  run)
    target="$4" seconds="${5:-10}" runs="${6:-200000}"
    work="$(mktemp -d /tmp/brevlin-fuzz-XXXXXX)"
    trap 'rm -rf "$work"' EXIT
    mkdir -p "$work/korpus" "$build/artefakty"
    if [ -d "$src/fuzz/korpus/$target" ]; then
      cp "$src/fuzz/korpus/$target"/* "$work/korpus/" 2>/dev/null || true
    fi
    # A crash leaves its input in the build's "artefakty" folder.
    "$build/$target" -max_total_time="$seconds" -runs="$runs" -max_len=4096 -timeout=10 \
      -artifact_prefix="$build/artefakty/$target-" -print_final_stats=1 "$work/korpus"
    ;;
  *)
    echo "pouzitie: fuzz.sh build|run ..." >&2
    exit 2
    ;;
esac
