#!/usr/bin/env bash
# The uninstaller run silently while the installed Brevlin runs with its
# logon start and watchdog task: it quits the program through its tray,
# takes away the Run value, the task, the program's files, the Start-menu
# entry and the installed-programs entry, and keeps config.json and the data.
set -euo pipefail
setup="$1"
src="$2"
tmp="$(mktemp -d)"
. "$src/tests/e2e/wine/instalacia/pomocky.sh"
trap 'ukonci_prefix; rm -rf "$tmp"' EXIT
[ -f "$inst/uninstall.exe" ] || fail "nothing installed"
port="$(cat "$port_suboru" 2>/dev/null)" || fail "the start test did not run"
# What the start test left, so that the removals below mean something.
[ -n "$(hodnota_reg "$run_kluc" Brevlin)" ] || fail "no Run value before the uninstall"
[ -f "$ulohy/Brevlin-strazca.txt" ] || fail "no watchdog task before the uninstall"
curl -s -o /dev/null --max-time 5 "http://127.0.0.1:$port/" || fail "the program is not running before the uninstall"

wine 'C:\Program Files\Brevlin\uninstall.exe' /S >"$tmp/out" 2>&1 || fail "the uninstaller ended with $?"
# It goes on from a copy of itself and returns at once: its folder's end is
# its own.
for _ in $(seq 1 300); do
  [ -d "$inst" ] || break
  sleep 0.2
done
[ ! -d "$inst" ] || fail "the program folder stayed: $(ls -R "$inst")"
[ ! -f "$ponuka" ] || fail "the Start-menu entry stayed"
[ -z "$(hodnota_reg "$run_kluc" Brevlin)" ] || fail "the Run value stayed"
[ ! -f "$ulohy/Brevlin-strazca.txt" ] || fail "the watchdog task stayed"
wine reg query "$odinst_kluc" >/dev/null 2>&1 && fail "the installed-programs entry stayed"
! curl -s -o /dev/null --max-time 5 "http://127.0.0.1:$port/" || fail "the program still answers"
# Quit by its tray: the store closed (no write-ahead log) and the manual
# stop written.
[ -f "$domov/config.json" ] || fail "config.json was removed"
[ -f "$domov/data/brevlin.db" ] || fail "the store was removed"
[ ! -s "$domov/data/brevlin.db-wal" ] || fail "the program was not quit through its tray: the store was left open"
[ -f "$domov/data/zastavene" ] || fail "no manual-stop marker: the program was not quit through its tray"
[ "$(sqlite3 "$domov/data/brevlin.db" 'select count(*) from calls')" = 1 ] || fail "the stored call is gone"
echo "wine odinstalovanie: ok"
