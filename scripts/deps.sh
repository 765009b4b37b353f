#!/usr/bin/env bash
# Installs the Debian packages that building (and, with "test", testing, with
# "bench", the benchmarks) needs.
# Does nothing when every package is already present, so repeated runs start at once.
set -euo pipefail

build_pkgs=(
  cmake ninja-build g++ ccache pkg-config
  libexpected-dev libfmt-dev libsqlite3-dev nlohmann-json3-dev
  libboost1.81-dev libcurl4-openssl-dev libmariadb-dev libre2-dev libssl-dev
)
test_pkgs=(
  libgtest-dev sqlite3 openssl
  clang libclang-rt-14-dev
  clang-format  # the layout check of the sources
  clang-tidy  # the function size check of the program folders
  mariadb-server mariadb-client python3 python3-aiosmtpd
  googletest g++-mingw-w64-x86-64-posix wine wine64 xvfb xauth
  python3-pymysql  # the streaming importer that the FreePBX import benchmark compares against
  chromium poppler-utils  # the pages' browser tests and the printed report's text
  # The Windows program's libraries, built from Debian's source packages:
  # fetching and unpacking them, SQLite's amalgamation (tcl), RE2's Unicode
  # tables (unicode-data, python3-six, perl).
  dpkg-dev xz-utils make tcl unicode-data python3-six perl
  nsis  # the Windows installer brevlin-setup.exe (makensis)
)

# Only for the benchmarks ("bench"): the web benchmark's load (wrk) and the
# server it measures the program's cost beside (nginx; the benchmark starts
# its own on a loopback port; a machine that starts services on install also
# starts the system's nginx on port 80, so the test run does not install it).
bench_pkgs=(wrk nginx)

want=("${build_pkgs[@]}")
if [ "${1:-}" = "bench" ]; then
  want+=("${bench_pkgs[@]}")
fi
if [ "${1:-}" = "test" ]; then
  want+=("${test_pkgs[@]}")
  # The browser tests install playwright-core with npm. A machine whose
  # Node.js already brings npm keeps it: Debian's npm package would pull in
  # Debian's older nodejs over it.
  if ! command -v npm >/dev/null 2>&1; then want+=(nodejs npm); fi
fi

missing=()
for p in "${want[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if [ "${#missing[@]}" -eq 0 ]; then
  exit 0
fi

echo "Installing: ${missing[*]}"
sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then sudo_cmd=(sudo); fi
export DEBIAN_FRONTEND=noninteractive
"${sudo_cmd[@]}" apt-get update -q
"${sudo_cmd[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
