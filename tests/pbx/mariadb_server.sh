#!/usr/bin/env bash
# A private MariaDB server for the tests, with the Asterisk `cdr` table of a
# FreePBX installation and a fixture of realistic call records.
#
#   mariadb_server.sh start DIR    installs a data folder in DIR (first time
#                                  only), starts the server on 127.0.0.1 on a
#                                  free port (the same port again on a
#                                  restart) and loads the fixture; writes the
#                                  port to DIR/port and prints it
#   mariadb_server.sh stop DIR     stops the server by its process id, keeps the data
#   mariadb_server.sh cleanup DIR  stops it and removes DIR
#
# The databases: "asteriskcdrdb" (the current FreePBX schema with linkedid and
# sequence, fixture rows), "cdr_stara" (the older schema without them, some
# columns nullable), "cdr_pomala" (a `cdr` view that answers slowly) and
# "cdr_prazdna" (no `cdr` table). User "cdruser", password in DIR/heslo.
set -euo pipefail
cmd="${1:?start|stop|cleanup}"
dir="${2:?data folder}"
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
heslo='Tajne-heslo.7'

server_pid() { [ -f "$dir/pid" ] && cat "$dir/pid" 2>/dev/null || true; }

stop() {
  local pid
  pid="$(server_pid)"
  [ -n "$pid" ] || return 0
  kill -TERM "$pid" 2>/dev/null || true
  for _ in $(seq 1 300); do
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
  done
  kill -KILL "$pid" 2>/dev/null || true
  rm -f "$dir/pid"
}

client() { mariadb --no-defaults -S "$(cat "$dir/socket")" -u root "$@"; }

start() {
  mkdir -p "$dir"
  dir="$(cd "$dir" && pwd)"
  local nova=0
  if [ ! -d "$dir/data/mysql" ]; then
    rm -rf "$dir/data"
    mkdir -p "$dir/tmp"
    # Each server keeps its temporary tables in its own folder: two servers
    # starting at once (the fixture and an end-to-end test) share nothing.
    mariadb-install-db --no-defaults --datadir="$dir/data" --tmpdir="$dir/tmp" --auth-root-authentication-method=normal \
      --innodb-log-file-size=4M --innodb-buffer-pool-size=16M >"$dir/install.log" 2>&1 ||
      { cat "$dir/install.log"; exit 1; }
    nova=1
  fi
  if [ ! -f "$dir/port" ]; then
    /usr/bin/python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])' >"$dir/port"
  fi
  local sock="$dir/sock"
  # A Unix socket path must stay short.
  if [ "${#sock}" -gt 100 ]; then sock="$(mktemp -u /tmp/brevlin-mariadb-XXXXXX.sock)"; fi
  echo "$sock" >"$dir/socket"
  printf '%s' "$heslo" >"$dir/heslo"
  # Detached from the caller's session and output, so that the test runner
  # does not wait for it.
  mkdir -p "$dir/tmp"
  setsid mariadbd --no-defaults --datadir="$dir/data" --tmpdir="$dir/tmp" --socket="$sock" --port="$(cat "$dir/port")" \
    --bind-address=127.0.0.1 --user=root --skip-log-bin --pid-file="$dir/pid" \
    --innodb-log-file-size=4M --innodb-buffer-pool-size=16M --log-error="$dir/server.log" \
    </dev/null >>"$dir/server.out" 2>&1 &
  local spusteny=$!
  local ok=0
  for _ in $(seq 1 300); do
    if client -e 'select 1' >/dev/null 2>&1; then ok=1; break; fi
    kill -0 "$spusteny" 2>/dev/null || break
    sleep 0.1
  done
  if [ "$ok" -ne 1 ]; then
    echo "MariaDB did not start:"; tail -20 "$dir/server.log" 2>/dev/null || true
    kill -KILL "$spusteny" 2>/dev/null || true
    exit 1
  fi
  [ -s "$dir/pid" ] || echo "$spusteny" >"$dir/pid"
  if [ "$nova" -eq 1 ]; then
    {
      echo "CREATE DATABASE asteriskcdrdb; USE asteriskcdrdb;"
      cat "$here/cdr_schema.sql"
      echo "ALTER TABLE cdr ADD linkedid varchar(32) NOT NULL DEFAULT '', ADD peeraccount varchar(80) NOT NULL DEFAULT '', ADD sequence int(11) NOT NULL DEFAULT '0';"
      echo "SET SESSION sql_mode='';"
      cat "$here/cdr_zaznamy.sql"
      echo "CREATE DATABASE cdr_stara; USE cdr_stara;"
      cat "$here/cdr_schema.sql"
      cat <<'SQL'
ALTER TABLE cdr MODIFY src varchar(80) NULL, MODIFY dstchannel varchar(80) NULL;
INSERT INTO cdr (calldate, src, dst, channel, dstchannel, duration, billsec, disposition, uniqueid) VALUES
('2025-03-03 10:00:00', '201', '0903123456', 'SIP/201-00000001', 'SIP/telekom-00000002', 40, 31, 'ANSWERED', '1741000000.1'),
('2025-03-03 10:05:00', '0903123456', '201', 'SIP/telekom-00000003', NULL, 20, 0, 'NO ANSWER', '1741000300.3'),
('2000-01-01 08:00:00', NULL, '201', 'SIP/telekom-00000004', '', 5, 0, 'NO ANSWER', '946710000.4');
CREATE DATABASE cdr_pomala;
CREATE VIEW cdr_pomala.cdr AS SELECT c.* FROM asteriskcdrdb.cdr c, (SELECT SLEEP(3) AS z) p;
CREATE DATABASE cdr_prazdna;
SQL
      # The anonymous accounts of a fresh installation would shadow ours.
      echo "DELETE FROM mysql.global_priv WHERE User = ''; FLUSH PRIVILEGES;"
      echo "CREATE USER 'cdruser'@'%' IDENTIFIED BY '$heslo';"
      echo "GRANT SELECT ON asteriskcdrdb.* TO 'cdruser'@'%';"
      echo "GRANT SELECT ON cdr_stara.* TO 'cdruser'@'%';"
      echo "GRANT SELECT, SHOW VIEW ON cdr_pomala.* TO 'cdruser'@'%';"
      echo "GRANT SELECT ON cdr_prazdna.* TO 'cdruser'@'%';"
    } | client || { echo "the fixture did not load"; stop; exit 1; }
  fi
  cat "$dir/port"
}

case "$cmd" in
  start) start ;;
  stop) stop ;;
  cleanup) stop; rm -rf "$dir" ;;
  *) echo "unknown command $cmd" >&2; exit 2 ;;
esac
