# Helpers of the installer's tests under Wine, sourced after "$setup" (the
# built brevlin-setup.exe), "$src" and "$tmp" are set. The three tests share
# a prefix of their own beside the build's one, made afresh by the install
# test: a fresh Windows with nothing of Brevlin on it.
brevlin="$(dirname "$setup")/brevlin.exe"
. "$src/tests/e2e/wine/pomocky.sh"
export WINEPREFIX="$build/wine-instalacia"
# No Linux menu entries for the Start-menu shortcut.
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d;schtasks.exe,netstat.exe,tasklist.exe=n"
c="$WINEPREFIX/drive_c"
inst="$c/Program Files/Brevlin"
domov="$c/ProgramData/Brevlin"
ponuka="$c/ProgramData/Microsoft/Windows/Start Menu/Programs/Brevlin.lnk"
ulohy="$c/brevlin-schtasks"
run_kluc='HKCU\Software\Microsoft\Windows\CurrentVersion\Run'
odinst_kluc='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\Brevlin'
# The web port the start test gives the installation; the uninstall test
# quits the program that listens there.
port_suboru="$WINEPREFIX/brevlin-port"

# Ends every Windows process of this prefix (the program and a box it may
# show), for a test that failed or the last one.
ukonci_prefix() { wineserver -k 2>/dev/null || true; }

# A value of a registry key as reg prints it: key, value name.
hodnota_reg() {
  wine reg query "$1" /v "$2" 2>/dev/null | tr -d '\r' | awk -v m="$2" '$1 == m { $1 = ""; $2 = ""; sub(/^ +/, ""); print }'
}

# The store of the installation, copied (its locks live in Wine's server).
sql_domov() {
  local k="$tmp/kopia"
  rm -rf "$k" && mkdir -p "$k"
  cp "$domov/data/brevlin.db" "$k/" 2>/dev/null || return 1
  if [ -f "$domov/data/brevlin.db-wal" ]; then cp "$domov/data/brevlin.db-wal" "$k/" 2>/dev/null || return 1; fi
  sqlite3 "$k/brevlin.db" "$1" 2>/dev/null
}
