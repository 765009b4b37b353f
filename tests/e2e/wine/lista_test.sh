#!/usr/bin/env bash
# The tray icon of brevlin.exe: after start-up its icon is in the
# notification area, and Quit in its menu ends the program cleanly: exit 0,
# the manual-stop marker written (the watchdog leaves it stopped), the store
# closed with its write-ahead log folded into brevlin.db.
set -euo pipefail
brevlin="$1"
src="$2"
tmp="$(mktemp -d)"
. "$src/tests/e2e/wine/pomocky.sh"
trap uprac EXIT
mkdir -p "$tmp/inst"
port="$(volny_port)"
smdr="$(volny_port)"
cat >"$tmp/inst/config.json" <<JSON
{
  "pbx_type": "avaya",
  "poll_sec": 1,
  "listen": "127.0.0.1:$port",
  "smdr": {"profile": "avaya-ipoffice", "host": "127.0.0.1", "port": $smdr}
}
JSON
spusti "$tmp/out" -config "$(winove "$tmp/inst/config.json")"
wait_line "$tmp/out" "Web rozhranie bezi na http://localhost:$port" 120 || fail "the program did not start"
posli_smdr "$smdr" "$riadky_smdr" || fail "the program did not accept the PBX"
cakaj_sql "select count(*) from calls" 7 60 || fail "the calls were not stored"

ukonci_cez_listu
tr -d '\r' <"$tmp/out.lista" | grep -qx 'ikona je' || fail "the icon is not in the notification area: $(cat "$tmp/out.lista")"
[ "$rc" = 0 ] || fail "Quit ended the program with $rc"
[ -e "$tmp/inst/data/zastavene" ] || fail "no manual-stop marker"
[ -e "$tmp/inst/data/brevlin.db-wal" ] && fail "the store was not closed: its write-ahead log is left"
[ "$(sqlite3 "$tmp/inst/data/brevlin.db" 'select count(*) from calls')" = 7 ] || fail "the database file alone lacks calls"
echo "wine lista: ok"
