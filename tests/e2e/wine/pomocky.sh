# Helpers of the end-to-end tests of brevlin.exe under Wine, sourced after
# "$brevlin", "$src" and "$tmp" are set. cross/test.sh gives the prefix
# (WINEPREFIX) and the X server; the helpers of the Linux tests (fail,
# wait_line, sql, volny_port, uprac, spusti_mariadb, spusti_smtp) come along.
. "$src/tests/e2e/pomocky.sh"
: "${WINEPREFIX:?the Wine tests run through cross/test.sh}"
build="$(cd "$(dirname "$brevlin")" && pwd)"

# The Windows form of a Linux path, through Wine's drive Z: (the root).
winove() { local p="${1//\//\\}"; echo "Z:$p"; }

# Starts brevlin.exe in the background with its output in a file: the file,
# then the program's arguments. Sets pid (Wine's process runs the program
# itself, so its end is the program's end).
spusti() {
  local vystup="$1"
  shift
  wine "$brevlin" "$@" >"$vystup" 2>&1 &
  pid=$!
}

# Waits until a child process has ended and sets rc to its exit code:
# process id, seconds (a bound only a hang reaches). rc is 124 when it is
# still running.
cakaj_koniec() {
  rc=124
  for _ in $(seq 1 $(($2 * 10))); do
    if ! kill -0 "$1" 2>/dev/null; then
      rc=0
      wait "$1" || rc=$?
      return 0
    fi
    sleep 0.1
  done
}

# Waits until the web address answers with any HTTP status: URL, seconds.
cakaj_web() {
  for _ in $(seq 1 $(($2 * 10))); do
    curl -s -o /dev/null --max-time 5 "$1" && return 0
    sleep 0.1
  done
  return 1
}

# Chooses an item of the tray menu of the running program (a command id: 9
# Quit, 4 the autostart switch) once its window exists; the helper prints
# whether its icon is in the notification area into "$tmp/out.lista".
vyber_v_listi() {
  local i
  for i in $(seq 1 300); do
    wine "$build/vyber_v_listi.exe" "$1" >"$tmp/out.lista" 2>&1 && return 0
    sleep 0.1
  done
  fail "the program has no tray window"
}
# Chooses Quit in the tray and waits for the program's end: sets rc.
ukonci_cez_listu() {
  vyber_v_listi 9
  cakaj_koniec "$pid" 60
  [ "$rc" != 124 ] || fail "Quit in the tray did not end the program"
  pid=""
}

# Runs one SQL statement on a copy of the store in "$tmp/inst/data": the
# running program's locks live in Wine's server, where Linux's sqlite3 does
# not see them, so the files are read as a copy.
sql_kopie() {
  local d="$tmp/inst/data" k="$tmp/kopia"
  rm -rf "$k" && mkdir -p "$k"
  cp "$d/brevlin.db" "$k/" 2>/dev/null || return 1
  if [ -f "$d/brevlin.db-wal" ]; then cp "$d/brevlin.db-wal" "$k/" 2>/dev/null || return 1; fi
  sqlite3 "$k/brevlin.db" "$1" 2>/dev/null
}
# Waits until a statement on the store gives the expected text: statement,
# text, seconds.
cakaj_sql() {
  for _ in $(seq 1 $(($3 * 5))); do
    [ "$(sql_kopie "$1" || true)" = "$2" ] && return 0
    sleep 0.2
  done
  return 1
}

# The real Avaya IP Office SMDR lines of the shared test data.
riadky_smdr="$src/../shared/testdata/avaya-ipoffice-smdr.csv"
[ -f "$riadky_smdr" ] || riadky_smdr=/work/shared/testdata/avaya-ipoffice-smdr.csv
# The PBX stand-in: connects from 127.0.0.1 to the program's SMDR port, sends
# the lines of a file with CR LF and closes; retried until the program
# listens. Port, file.
posli_smdr() {
  for _ in $(seq 1 300); do
    if (exec 3<>"/dev/tcp/127.0.0.1/$1" && sed 's/$/\r/' "$2" >&3) 2>/dev/null; then return 0; fi
    sleep 0.1
  done
  return 1
}
