#!/usr/bin/env bash
# Builds the libraries of the Windows program (SQLite, OpenSSL, RE2, curl,
# MariaDB Connector/C) static for x86_64-w64-mingw32 from Debian's own source
# packages, into a per-user cache that a later run reuses:
#   ${XDG_CACHE_HOME:-$HOME/.cache}/brevlin/mingw/<package>-<version>
# A folder counts only once its marker ".hotovo" is written after a complete
# install, so an interrupted build is done again. The header-only libraries
# (fmt, nlohmann-json, tl-expected, Boost) come from the Linux packages.
#
# Prints, on its last line, the install folders separated by ";" (for
# CMAKE_PREFIX_PATH). BREVLIN_JOBS bounds the compiler jobs of all builds
# together. Any failure ends the script with its log's tail and a non-zero
# status.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
self="$here/kniznice.sh"
cache="${XDG_CACHE_HOME:-$HOME/.cache}/brevlin/mingw"
toolchain="$here/../cmake/mingw-w64.cmake"
host=x86_64-w64-mingw32
packages=(sqlite3 openssl re2 curl mariadb)

as_root() {
  if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi
}

# A deb-src entry with the same URIs, suites and components as the machine's
# own deb entries; written once, and the package lists read again only then.
ensure_sources() {
  if [ -n "$(apt-cache showsrc sqlite3 2>/dev/null | sed -n 's/^Version: //p')" ]; then return; fi
  local entries="" f
  for f in /etc/apt/sources.list.d/*.sources; do
    [ -f "$f" ] || continue
    grep -q '^Types:.*\<deb\>' "$f" || continue
    entries+="$(sed 's/^Types:.*/Types: deb-src/' "$f")"$'\n\n'
  done
  if [ -n "$entries" ]; then
    printf '%s' "$entries" | as_root tee /etc/apt/sources.list.d/brevlin-deb-src.sources >/dev/null
  fi
  local lists
  lists="$(cat /etc/apt/sources.list /etc/apt/sources.list.d/*.list 2>/dev/null | sed -n 's/^deb[[:space:]]/deb-src /p' || true)"
  if [ -n "$lists" ]; then
    printf '%s\n' "$lists" | as_root tee /etc/apt/sources.list.d/brevlin-deb-src.list >/dev/null
  fi
  as_root apt-get update -q >&2
  if [ -z "$(apt-cache showsrc sqlite3 2>/dev/null | sed -n 's/^Version: //p')" ]; then
    echo "FAIL: apt lists no source packages even after a deb-src entry was added" >&2
    exit 1
  fi
}

# The versions that apt lists for a source package, newest first.
versions() {
  local all v out=() i
  mapfile -t all < <(apt-cache showsrc "$1" | sed -n 's/^Version: //p' | sort -u)
  for v in "${all[@]}"; do
    i=0
    while [ "$i" -lt "${#out[@]}" ] && dpkg --compare-versions "${out[$i]}" gt "$v"; do i=$((i + 1)); done
    out=("${out[@]:0:$i}" "$v" "${out[@]:$i}")
  done
  printf '%s\n' "${out[@]}"
}

# SQLite's folder also names the options it is compiled with beyond
# Debian's version, so that a cache built without them is not taken.
sqlite_flags="-DSQLITE_THREADSAFE=1 -DSQLITE_ENABLE_COLUMN_METADATA -DSQLITE_ENABLE_FTS5"
folder_of() {
  if [ "$1" = sqlite3 ]; then echo "$cache/$1-${2#*:}-fts5"; else echo "$cache/$1-${2#*:}"; fi
}

# The newest version whose sources can be fetched (the newest listed can
# answer 404), or one already built; its folder on stdout.
build_package() {
  local name="$1" v prefix work
  for v in $(versions "$name"); do
    prefix="$(folder_of "$name" "$v")"
    if [ -f "$prefix/.hotovo" ]; then
      echo "$prefix"
      return
    fi
    # A version whose sources could not be fetched is not asked for again
    # for a day, so that a warm run needs no network.
    nedostupna="$cache/.nedostupne/$name-${v#*:}"
    if [ -n "$(find "$nedostupna" -mmin -1440 2>/dev/null)" ]; then continue; fi
    work="$cache/.praca/$name-${v#*:}"
    rm -rf "$work" "$prefix"
    mkdir -p "$work"
    if ! (cd "$work" && apt-get source --download-only "$name=$v") >"$work/stiahnutie.log" 2>&1; then
      echo "$name $v: its sources cannot be fetched, trying an older version" >&2
      mkdir -p "$cache/.nedostupne" && touch "$nedostupna"
      rm -rf "$work"
      continue
    fi
    echo "$name $v: building for $host" >&2
    # A process of its own, so that any failing step ends the build.
    if ! "$self" zostav "$name" "$work" "$prefix" >"$work/build.log" 2>&1; then
      echo "FAIL: $name $v did not build for $host; the end of $work/build.log:" >&2
      tail -n 40 "$work/build.log" >&2
      exit 1
    fi
    touch "$prefix/.hotovo"
    rm -rf "$work"
    echo "$name $v: built into $prefix" >&2
    echo "$prefix"
    return
  done
  echo "FAIL: no version of $name could be fetched (apt-cache showsrc $name lists them)" >&2
  exit 1
}

# The Debian source tree with Debian's patches applied.
unpack() {
  local work="$1"
  (cd "$work" && dpkg-source --no-check -x ./*.dsc src >/dev/null)
  echo "$work/src"
}

cmake_build() {
  local src="$1" build="$2" prefix="$3"
  shift 3
  # Make, not Ninja: its jobs share the one job pool of this script.
  cmake -G "Unix Makefiles" -S "$src" -B "$build" -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_INSTALL_PREFIX="$prefix" \
    -DBUILD_SHARED_LIBS=OFF "$@"
}

build_sqlite3() {
  local src
  src="$(unpack "$1")"
  # The amalgamation is generated with host tools, then compiled once.
  (cd "$src" && ./configure && make sqlite3.c)
  mkdir -p "$2/include" "$2/lib"
  # FTS5 for the call list's search index.
  # shellcheck disable=SC2086
  $host-gcc -O2 $sqlite_flags -c "$src/sqlite3.c" -o "$1/sqlite3.o"
  $host-ar rcs "$2/lib/libsqlite3.a" "$1/sqlite3.o"
  cp "$src/sqlite3.h" "$src/sqlite3ext.h" "$2/include/"
}

build_openssl() {
  local src
  src="$(unpack "$1")"
  # Only the two libraries and their headers: no apps, tests or manuals.
  (cd "$src" && ./Configure mingw64 no-shared no-tests no-module --cross-compile-prefix=$host- \
    --prefix="$2" --libdir=lib && make build_libs && make install_dev)
}

build_re2() {
  local src
  src="$(unpack "$1")"
  # Debian's source lacks the generated Unicode tables: made again from
  # Debian's Unicode data, as Debian's own build does.
  (cd "$src" && /usr/bin/python3 re2/make_unicode_casefold.py >re2/unicode_casefold.cc &&
    /usr/bin/python3 re2/make_unicode_groups.py >re2/unicode_groups.cc &&
    perl re2/make_perl_groups.pl >re2/perl_groups.cc)
  cmake_build "$src" "$1/build" "$2" -DRE2_BUILD_TESTING=OFF
  cmake --build "$1/build"
  cmake --install "$1/build"
}

build_curl() {
  local src
  src="$(unpack "$1")"
  # HTTP and HTTPS only, TLS through Windows' own Schannel and its certificate
  # store.
  cmake_build "$src" "$1/build" "$2" -DCURL_USE_SCHANNEL=ON -DCURL_USE_OPENSSL=OFF -DHTTP_ONLY=ON \
    -DBUILD_CURL_EXE=OFF -DBUILD_TESTING=OFF -DCURL_USE_LIBSSH2=OFF -DUSE_LIBIDN2=OFF -DCURL_ZLIB=OFF \
    -DCURL_BROTLI=OFF -DCURL_ZSTD=OFF -DUSE_NGHTTP2=OFF -DENABLE_MANUAL=OFF -DCURL_DISABLE_LDAP=ON \
    -DCURL_STATICLIB=ON
  cmake --build "$1/build"
  cmake --install "$1/build"
}

build_mariadb() {
  local work="$1"
  # Only the client library of the (large) server source is needed.
  mkdir -p "$work/src"
  tar xzf "$work"/mariadb_*.orig.tar.gz -C "$work/src" --strip-components=1 --wildcards '*/libmariadb/*'
  cmake_build "$work/src/libmariadb" "$work/build" "$2" -DWITH_SSL=SCHANNEL -DCLIENT_PLUGIN_DIALOG=STATIC \
    -DCLIENT_PLUGIN_AUTH_GSSAPI_CLIENT=OFF -DWITH_UNIT_TESTS=OFF -DWITH_CURL=OFF
  cmake --build "$work/build" --target mariadbclient
  mkdir -p "$2/lib" "$2/include/mysql"
  cp "$work/build/libmariadb/libmariadbclient.a" "$2/lib/"
  cp "$work/src/libmariadb/include"/*.h "$work/build/include"/*.h "$2/include/mysql/"
  cp -r "$work/src/libmariadb/include/mariadb" "$2/include/mysql/"
}

if [ "${1:-}" = "zostav" ]; then
  "build_$2" "$3" "$4"
  exit 0
fi
# One package, run by the job pool below.
if [ "${1:-}" = "jedna" ]; then
  build_package "$2" >"$cache/.praca/$2.priecinok"
  exit 0
fi

mkdir -p "$cache/.praca"
# Two builds on one machine (two checkouts, say) share the cache: one at a
# time, or one would read the list of folders while the other rewrites it,
# or build a package into the folder the other is building.
exec 9>"$cache/.zamok"
flock 9
ensure_sources
jobs="${BREVLIN_JOBS:-$(nproc)}"
# GNU make runs the packages side by side and hands its job slots down to
# each package's own make, so all builds together keep to BREVLIN_JOBS.
makefile="$cache/.praca/kniznice.mk"
{
  echo ".PHONY: all ${packages[*]}"
  echo "all: ${packages[*]}"
  for p in "${packages[@]}"; do printf '%s:\n\t+@"%s" jedna %s\n' "$p" "$self" "$p"; done
} >"$makefile"
rm -f "$cache"/.praca/*.priecinok
if ! make -s -k -j "$jobs" -f "$makefile" all >&2; then
  echo "FAIL: the Windows libraries did not all build (see above)" >&2
  exit 1
fi
prefixes=()
for p in "${packages[@]}"; do prefixes+=("$(cat "$cache/.praca/$p.priecinok")"); done
(IFS=';' && echo "${prefixes[*]}")
