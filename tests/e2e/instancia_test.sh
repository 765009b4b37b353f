#!/usr/bin/env bash
# One installation, however it is started: a copy from a desktop session and
# one from cron (no runtime folder, no XDG folders) see each other's instance
# lock in either order; a start through a linked install folder is the same
# installation for the lock, the watchdog and the background start; and a
# password protected in the session is read by the cron copy.
set -euo pipefail
brevlin="$(realpath "$1")"
src="$2"
tmp="$(mktemp -d)"
cleanup() {
  for f in "$tmp"/pid.*; do
    [ -s "$f" ] && kill -KILL "$(cat "$f")" 2>/dev/null || true
  done
  rm -rf "$tmp"
}
trap cleanup EXIT
. "$src/tests/e2e/pomocky.sh"
fail() { echo "FAIL: $*"; for f in "$tmp"/out* "$tmp"/inst/data/logy/*; do [ -f "$f" ] && { echo "== $f"; cat "$f"; }; done; exit 1; }
home="$tmp/home"
mkdir -p "$home" "$tmp/inst" "$tmp/run" "$tmp/bin"
chmod 700 "$tmp/run"
zastupca_crontabu "$tmp/bin"
port="$(volny_port)"
url="http://127.0.0.1:$port/"
cfg="$tmp/inst/config.json"
cat >"$cfg" <<JSON
{
  "listen": "127.0.0.1:$port",
  "data_dir": "data",
  "freepbx": {"host": "127.0.0.1", "port": 1}
}
JSON

# A desktop session's environment, and cron's (commands, so that "$!" of a
# background start is the program itself).
session=(env -i HOME="$home" PATH="$PATH" XDG_RUNTIME_DIR="$tmp/run" XDG_CONFIG_HOME="$tmp/session/config"
  XDG_DATA_HOME="$tmp/session/share" XDG_CACHE_HOME="$tmp/session/cache")
cron=(env -i HOME="$home" PATH=/usr/bin:/bin)

answers() { /usr/bin/python3 -c 'import sys, urllib.request
try:
    urllib.request.urlopen(sys.argv[1], timeout=10)
except urllib.error.HTTPError:
    pass
except Exception:
    sys.exit(1)' "$url"; }
wait_answer() { for _ in $(seq 1 600); do answers && return 0; sleep 0.1; done; return 1; }
wait_silent() { for _ in $(seq 1 600); do answers || return 0; sleep 0.1; done; return 1; }

# A second copy, started as given: exit 0, the one line, and nothing else
# (no banner, no store, no collector, no web server).
second_copy() {  # name, command...
  local name="$1"; shift
  set +e
  "$@" </dev/null >"$tmp/out.$name" 2>&1
  local rc=$?
  set -e
  [ "$rc" -eq 0 ] || fail "$name: exit code $rc, expected 0"
  grep -qF 'Brevlin s touto konfiguraciou uz bezi - druhy sa nespusta.' "$tmp/out.$name" || fail "$name: no refusal line"
  grep -qF 'Brevlin v' "$tmp/out.$name" && fail "$name: the second copy went on to its banner"
  [ "$(grep -c . "$tmp/out.$name")" = 1 ] || fail "$name: more than the refusal"
}

# 1. The password is protected in the session, where XDG_CONFIG_HOME points
# elsewhere than ~/.config.
printf 'heslo-db\n' | "${session[@]}" "$brevlin" -config "$cfg" -encrypt-password >"$tmp/out.sifra" 2>&1 ||
  fail "protecting the password"
grep -q '"password": "dpapi:' "$cfg" || fail "the password was not protected"

# 2. A session copy runs; a cron copy of the same configuration stops itself
# before anything else.
"${session[@]}" "$brevlin" -config "$cfg" >"$tmp/out.sedenie" 2>&1 & echo $! >"$tmp/pid.sedenie"
wait_answer || fail "the session copy does not answer"
second_copy cron1 "${cron[@]}" "$brevlin" -config "$cfg"
# The same through a linked install folder.
ln -s "$tmp/inst" "$tmp/odkaz"
second_copy link1 "${session[@]}" "$brevlin" -config "$tmp/odkaz/config.json"
second_copy link2 "${cron[@]}" /bin/sh -c "cd '$tmp/odkaz' && '$brevlin' -config config.json"
# The watchdog and the background start through the link know the running
# copy as this installation.
"${cron[@]}" "$brevlin" -straz -config "$tmp/odkaz/config.json" </dev/null >"$tmp/out.straz" 2>&1 || fail "watchdog exit code"
if cat "$tmp"/inst/data/logy/*.log | grep -q 'STRAZ: '; then fail "the watchdog journalled its own running copy"; fi
"${cron[@]}" "$brevlin" -spusti -config "$tmp/odkaz/config.json" </dev/null >"$tmp/out.spusti" 2>&1 || fail "background start exit code"
grep -q 'iny program' "$tmp/out.spusti" && fail "the background start took its own copy for another program"
[ ! -s "$tmp/out.spusti" ] || fail "the background start said: $(cat "$tmp/out.spusti")"
kill -TERM "$(cat "$tmp/pid.sedenie")"
wait "$(cat "$tmp/pid.sedenie")" || fail "SIGTERM did not end the session copy with 0"
rm "$tmp/pid.sedenie"
wait_silent || fail "still answering after the stop"

# 3. The other order: the cron copy runs, and reads the password the session
# protected; a session copy then stops itself.
"${cron[@]}" "$brevlin" -config "$cfg" >"$tmp/out.cron" 2>&1 & echo $! >"$tmp/pid.cron"
wait_answer || fail "the cron copy does not answer"
grep -q 'Chyba hesla k ustredni' "$tmp/out.cron" && fail "the cron copy could not read the session's password"
second_copy session2 "${session[@]}" "$brevlin" -config "$cfg"
kill -TERM "$(cat "$tmp/pid.cron")"
wait "$(cat "$tmp/pid.cron")" || fail "SIGTERM did not end the cron copy with 0"
echo "instancia: ok"
