# Helpers of the black-box tests. A test sources this file first and calls
# zacni_test; the Wine tests source it after setting "$brevlin", "$src" and
# "$tmp" themselves.

# The start the tests share, called as `zacni_test "$@"`: the program
# ("$brevlin") and the source tree ("$src") from the test's arguments, a fresh
# "$tmp" that uprac removes at the end, also when the test is interrupted,
# and a home of its own in it, in the firm's zone, with an empty installation
# folder "$tmp/inst". A test that starts the program several times may trap
# EXIT with its own cleanup after it.
zacni_test() {
  brevlin="$1"
  src="$2"
  tmp="$(mktemp -d)"
  trap uprac EXIT
  trap 'exit 1' INT TERM
  export HOME="$tmp/home" XDG_DATA_HOME="$tmp/home/share" XDG_CONFIG_HOME="$tmp/home/config" TZ=Europe/Bratislava
  mkdir -p "$HOME" "$tmp/inst"
}

# Fails the test, showing every "$tmp/out*" file.
fail() { echo "FAIL: $*"; for f in "$tmp"/out*; do [ -f "$f" ] && { echo "--- $f"; cat "$f"; }; done; exit 1; }
# Waits for a fixed text in a file: file, text, seconds (a bound only a hang reaches).
wait_line() {
  for _ in $(seq 1 $(($3 * 10))); do grep -qF -- "$2" "$1" 2>/dev/null && return 0; sleep 0.1; done
  return 1
}
# How many lines of a file hold a fixed text.
count() { grep -cF -- "$2" "$1" || true; }
# Runs one SQL statement on the store of the installation in "$tmp/inst".
sql() { sqlite3 "$tmp/inst/data/brevlin.db" "$1"; }
# A loopback port that is free now.
volny_port() { /usr/bin/python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'; }
# A crontab stand-in in a folder put first on the search path: the user's
# table is the file "tabulka" beside it, so no test touches the real crontab.
zastupca_crontabu() {  # folder
  mkdir -p "$1"
  cat >"$1/crontab" <<SH
#!/bin/sh
t='$1/tabulka'
case "\$1" in
  -l) if [ -f "\$t" ]; then cat "\$t"; else echo "no crontab for \$(id -un)" >&2; exit 1; fi ;;
  -) cat > "\$t.novy" && mv "\$t.novy" "\$t" ;;
  *) exit 1 ;;
esac
SH
  chmod 755 "$1/crontab"
  export PATH="$1:$PATH"
}

# The servers a test may run beside the program: its own MariaDB, the real
# SMTP server of the tests and a PBX simulator, all ended by uprac.
mariadb_server="$(cd "$(dirname "${BASH_SOURCE[0]}")/../pbx" && pwd)/mariadb_server.sh"
# Ends the programs given and waits until each has gone: the program writes
# into "$tmp" on its way out (its stop marker, the log), so "$tmp" may go only
# after it. A child of this shell is reaped, a detached copy watched until it
# is gone, within a bound that only a hang reaches.
ukonci_a_pockaj() {
  local p
  for p in "$@"; do kill "$p" 2>/dev/null || true; done
  for p in "$@"; do
    wait "$p" 2>/dev/null || true
    for _ in $(seq 1 300); do kill -0 "$p" 2>/dev/null || break; sleep 0.1; done
  done
}
# Stops what the test started: the program ("$pid"), a simulator ("$sim"),
# the SMTP server ("$spid"; its input is descriptor 3) and MariaDB, then
# removes "$tmp".
uprac() {
  # Never "kill 0": that would end the whole process group of the test run.
  [ -z "${pid:-}" ] || ukonci_a_pockaj "$pid"
  [ -z "${sim:-}" ] || kill "$sim" 2>/dev/null || true
  exec 3>&- 2>/dev/null || true
  [ -z "${spid:-}" ] || kill "$spid" 2>/dev/null || true
  [ -z "${db:-}" ] || bash "$mariadb_server" cleanup "$db" >/dev/null 2>&1 || true
  rm -rf "$tmp"
}
# Starts MariaDB with the FreePBX fixture in "$tmp/db": sets db, db_port and
# db_heslo (the password of "cdruser").
spusti_mariadb() {
  db="$tmp/db"
  db_port="$(bash "$mariadb_server" start "$db")" || fail "MariaDB did not start"
  db_heslo="$(cat "$db/heslo")"
}
# Runs SQL as root on the test's MariaDB; the statements come as arguments
# or on standard input.
mariadb_root() { mariadb --no-defaults -S "$(cat "$db/socket")" -u root "$@"; }
# Starts the SMTP server in plain mode, every message recorded in
# "$tmp/zaznam.jsonl": sets spid and smtp_port. It ends when its input
# (descriptor 3) closes.
spusti_smtp() {
  mkfifo "$tmp/vstup"
  /usr/bin/python3 "$src/tests/billing/smtp_server.py" --mode plain --zaznam "$tmp/zaznam.jsonl" \
    <"$tmp/vstup" >"$tmp/port" 2>"$tmp/server.err" & spid=$!
  exec 3>"$tmp/vstup"
  for _ in $(seq 1 200); do grep -q '^PORT ' "$tmp/port" 2>/dev/null && break; sleep 0.1; done
  smtp_port="$(sed -n 's/^PORT //p' "$tmp/port")"
  [ -n "$smtp_port" ] || { cat "$tmp/server.err"; fail "the SMTP server did not start"; }
}
