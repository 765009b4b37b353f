#!/usr/bin/env bash
# Cross-builds the Windows layer with mingw-w64 and runs its tests under Wine:
# a prefix of its own inside the build folder (made once), an X server of its
# own (Xvfb) for the tray window. With the whole program (cross/zostav.sh)
# also brevlin.exe and its end-to-end tests. Arguments go to ctest.
set -euo pipefail
src="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
mkdir -p "$1"
build="$(cd "$1" && pwd)"
shift
jobs="${BREVLIN_JOBS:-$(nproc)}"
"$src/cross/zostav.sh" "$build"

export WINEPREFIX="$build/wine"
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml=;schtasks.exe,netstat.exe,tasklist.exe=n"
# A prefix whose first making failed is made again once; a second failure
# says so with Wine's own output instead of ending the run without a word.
for _ in 1 2; do
  [ -f "$WINEPREFIX/system.reg" ] && break
  if ! { wineboot -i >"$build/wineboot.log" 2>&1 && wineserver -w; }; then
    wineserver -k 2>/dev/null || true
  fi
done
if [ ! -f "$WINEPREFIX/system.reg" ]; then
  echo "FAIL: the Wine prefix $WINEPREFIX could not be made (wineboot -i):" >&2
  tail -n 20 "$build/wineboot.log" >&2
  exit 1
fi
# Wine's own schtasks does not schedule anything, its netstat and tasklist
# list nothing useful: the tests' stand-ins take their place in the prefix's
# system folder, loaded instead of the built-in ones.
system32="$WINEPREFIX/drive_c/windows/system32"
cp "$build/schtasks.exe" "$system32/schtasks.exe"
cp "$build/vypis.exe" "$system32/netstat.exe"
cp "$build/vypis.exe" "$system32/tasklist.exe"

cd "$build"
status=0
xvfb-run -a -s "-screen 0 1024x768x24" ctest -j "$jobs" --output-on-failure --timeout 600 "$@" || status=$?
wineserver -k 2>/dev/null || true
exit "$status"
