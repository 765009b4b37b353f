#!/usr/bin/env bash
# Runs a Windows program of the cross build under Wine, in the build folder's
# own prefix (made by cross/test.sh), without Wine's debug output.
set -euo pipefail
build="$(cd "$(dirname "$1")" && pwd)"
export WINEPREFIX="${WINEPREFIX:-$build/wine}"
export WINEDEBUG=-all
export WINEDLLOVERRIDES="${WINEDLLOVERRIDES:-mscoree,mshtml=;schtasks.exe,netstat.exe,tasklist.exe=n}"
exec wine "$@"
