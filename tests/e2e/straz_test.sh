#!/usr/bin/env bash
# The watchdog and the background start of the real program on loopback,
# with a private HOME and XDG folders and a crontab stand-in on the search
# path: a stopped program started and journalled, a deliberate stop left
# alone, the watchdog task made at start-up and run as cron runs it after a
# crash, an old version replaced, and foreign programs on the port reported
# and never killed.
set -euo pipefail
brevlin="$(realpath "$1")"
src="$2"
verzia="$(cat "$(dirname "$brevlin")/verzia.txt")"
tmp="$(mktemp -d)"
# Every process this test starts, found again by its instance lock or its
# own pid file, is ended at the end.
cleanup() {
  h="$(holder 2>/dev/null || true)"
  [ -n "$h" ] && kill -KILL "$h" 2>/dev/null || true
  for f in "$tmp"/pid.*; do
    [ -s "$f" ] && kill -KILL "$(head -n1 "$f")" 2>/dev/null || true
  done
  rm -rf "$tmp"
}
trap cleanup EXIT
export HOME="$tmp/home" XDG_DATA_HOME="$tmp/home/share" XDG_CONFIG_HOME="$tmp/home/config"
unset XDG_RUNTIME_DIR XDG_CACHE_HOME
mkdir -p "$HOME" "$tmp/bin" "$tmp/inst"
. "$src/tests/e2e/pomocky.sh"
zastupca_crontabu "$tmp/bin"

fail() { echo "FAIL: $*"; for f in "$tmp"/out* "$tmp"/inst/data/logy/*; do [ -f "$f" ] && { echo "== $f"; cat "$f"; }; done; exit 1; }
py=/usr/bin/python3
port="$(volny_port)"
url="http://127.0.0.1:$port/"
cfg="$tmp/inst/config.json"
# The process that holds this configuration's instance lock: the abstract
# socket named from the user id and the configuration's path.
holder() {
  $py - "$cfg" <<'PY'
import hashlib, os, sys
name = "@Brevlin-%d-%s" % (os.geteuid(), hashlib.sha1(sys.argv[1].encode()).hexdigest()[:16])
inodes = set()
with open("/proc/net/unix") as f:
    next(f)
    for line in f:
        p = line.split()
        if len(p) >= 8 and p[7] == name:
            inodes.add("socket:[%s]" % p[6])
for pid in filter(str.isdigit, os.listdir("/proc")):
    try:
        fds = os.listdir("/proc/%s/fd" % pid)
    except OSError:
        continue
    for fd in fds:
        try:
            if os.readlink("/proc/%s/fd/%s" % (pid, fd)) in inodes:
                print(pid); sys.exit()
        except OSError:
            pass
sys.exit(1)
PY
}
cat >"$cfg" <<JSON
{
  "listen": "127.0.0.1:$port",
  "data_dir": "data",
  "freepbx": {"host": "127.0.0.1", "port": 1}
}
JSON
data="$tmp/inst/data"

# "mark version" of the answer at the address, "none" without one.
probe() {
  $py - "$url" <<'PY'
import sys, urllib.request, urllib.error
try:
    r = urllib.request.urlopen(sys.argv[1], timeout=10)
except urllib.error.HTTPError as e:
    r = e
except Exception:
    print("none"); sys.exit()
print((r.headers.get("X-Brevlin") or "-") + " " + (r.headers.get("X-Brevlin-Verzia") or "-"))
PY
}
wait_probe() {  # expected answer; gives up only after a hang's time
  for _ in $(seq 1 600); do [ "$(probe)" = "$1" ] && return 0; sleep 0.1; done
  return 1
}
journal() { cat "$data"/logy/*.log 2>/dev/null | grep -cF "STRAZ: ${1:-}" || true; }

# 1. A normal run answers; SIGTERM leaves the manual-stop marker.
"$brevlin" -config "$cfg" >"$tmp/out1" 2>&1 & pid=$!
echo "$pid" >"$tmp/pid.1"
for _ in $(seq 1 600); do [ "$(probe)" != none ] && break; sleep 0.1; done
ours="$(probe)"
mark="${ours% *}"
[ "$ours" = "$mark $verzia" ] || fail "normal run answered '$ours'"
kill -TERM "$pid"; wait "$pid" || fail "SIGTERM did not end the program with 0"
[ -f "$data/zastavene" ] || fail "no manual-stop marker after SIGTERM"
grep -q 'Brevlin ukonceny signalom SIGTERM' "$tmp/out1" || fail "no stop line"

# 2. The marker keeps the program stopped.
"$brevlin" -straz -config "$cfg" >"$tmp/out2" 2>&1 || fail "watchdog exit code"
[ "$(probe)" = none ] || fail "the watchdog started a deliberately stopped program"
[ "$(journal)" = 0 ] || fail "the watchdog journalled beside the marker"

# 3. Without it, the watchdog starts the program and journals it.
rm "$data/zastavene"
"$brevlin" -straz -config "$cfg" >"$tmp/out3" 2>&1 || fail "watchdog exit code"
wait_probe "$mark $verzia" || fail "the watchdog did not start the program"
[ "$(journal "Brevlin neodpovedal na $url - straz ho spustila znova (proces ")" = 1 ] || fail "no start in the journal"
"$brevlin" -straz -config "$cfg" >"$tmp/out3b" 2>&1
[ "$(journal)" = 1 ] || fail "a running program was journalled again"

# 4. A background start with the same version answering does nothing.
before="$(holder)"
"$brevlin" -spusti -config "$cfg" >"$tmp/out4" 2>&1 || fail "background start exit code"
grep -q 'Brevlin sa nespustil' "$tmp/out4" && fail "background start reported an error"
[ "$(holder)" = "$before" ] || fail "background start replaced the same version"

# 5. Autostart on: start-up makes the missing watchdog task; after a crash
# the task's line, run as cron runs it, brings the program back.
mkdir -p "$XDG_CONFIG_HOME/autostart"
printf '[Desktop Entry]\nType=Application\nExec="%s" "-workdir" "%s" "-config" "%s"\n' \
  "$brevlin" "$(dirname "$brevlin")" "$cfg" >"$XDG_CONFIG_HOME/autostart/brevlin.desktop"
kill -TERM "$before"
for _ in $(seq 1 600); do [ "$(probe)" = none ] && break; sleep 0.1; done
rm -f "$data/zastavene"
"$brevlin" -config "$cfg" >"$tmp/out5" 2>&1 & pid=$!
echo "$pid" >"$tmp/pid.5"
wait_probe "$mark $verzia" || fail "restart for the repair"
grep -q 'Doplnena naplanovana uloha strazcu - kazdych 5 minut overi, ci Brevlin bezi.' "$tmp/out5" || fail "no repair line"
line="$(sed -n 's/^\*\/5 \* \* \* \* //p' "$tmp/bin/tabulka")"
[ "$line" = "'$brevlin' '-straz' '-config' '$cfg'" ] || fail "task line: $line"
kill -KILL "$pid"; wait "$pid" 2>/dev/null || true
[ "$(probe)" = none ] || fail "still answering after the crash"
env -i HOME="$HOME" PATH=/usr/bin:/bin LOGNAME="$(id -un)" /bin/sh -c "$line" </dev/null >"$tmp/out5b" 2>&1 ||
  fail "the task's command failed"
wait_probe "$mark $verzia" || fail "the task did not restart the crashed program"
[ "$(journal "Brevlin neodpovedal na $url - straz ho spustila znova")" = 2 ] || fail "no second start in the journal"

# 6. An old version of this installation (a program file named brevlin that
# answers with the mark and 0.1.10) is replaced.
kill -TERM "$(holder)"
for _ in $(seq 1 600); do [ "$(probe)" = none ] && break; sleep 0.1; done
mkdir -p "$tmp/old"
cp "$py" "$tmp/old/brevlin"
"$tmp/old/brevlin" "$src/tests/windows/stara_verzia.py" "$tmp/oldport" "$port" "$mark" 0.1.10 & old=$!
echo "$old" >"$tmp/pid.old"
wait_probe "$mark 0.1.10" || fail "old version stand-in"
"$brevlin" -spusti -config "$cfg" >"$tmp/out6" 2>&1 || fail "background start exit code"
grep -q "Ukonceny bezaci brevlin (proces $old) starej verzie na porte $port" "$tmp/out6" || fail "old version not stopped"
kill -0 "$old" 2>/dev/null && { wait "$old" 2>/dev/null || true; }
[ "$(probe)" = "$mark $verzia" ] || fail "the new version does not answer"
[ -f "$data/zastavene" ] && fail "the replaced start left the stop marker"

# 7. A program that is not brevlin holding the port, even one that answers
# like an old version, is never killed.
kill -TERM "$(holder)"
for _ in $(seq 1 600); do [ "$(probe)" = none ] && break; sleep 0.1; done
rm -f "$tmp/oldport"
"$py" "$src/tests/windows/stara_verzia.py" "$tmp/oldport" "$port" "$mark" 0.1.10 & cudzi=$!
echo "$cudzi" >"$tmp/pid.cudzi"
wait_probe "$mark 0.1.10" || fail "foreign stand-in"
"$brevlin" -spusti -config "$cfg" >"$tmp/out7" 2>&1 || fail "background start exit code"
grep -q "Na adrese $url bezi Brevlin 0.1.10 a nepodarilo sa ho ukoncit: port $port drzi python3.*, nie brevlin$" \
  "$tmp/out7" || fail "no refusal to stop a foreign program"
# Standard error is the log and the error box at once: the text comes once.
[ "$(grep -c "Na adrese $url bezi Brevlin 0.1.10" "$tmp/out7")" = 1 ] || fail "the refusal was printed twice"
kill -0 "$cudzi" || fail "a program that is not brevlin was killed"
kill -TERM "$cudzi"; wait "$cudzi" 2>/dev/null || true

# 8. A foreign program without the mark: the background start names its
# holder, the watchdog journals it once.
rm -f "$tmp/oldport"
"$py" "$src/tests/windows/stara_verzia.py" "$tmp/oldport" "$port" - - & cudzi=$!
echo "$cudzi" >"$tmp/pid.cudzi"
wait_probe "- -" || fail "foreign stand-in without headers"
"$brevlin" -spusti -config "$cfg" >"$tmp/out8" 2>&1 || fail "background start exit code"
grep -q "Na adrese $url odpoveda iny program, nie tato instalacia Brevlinu." "$tmp/out8" || fail "no foreign-program box"
grep -q "Port drzi: python3.* (proces $cudzi)." "$tmp/out8" || fail "the holder is not named"
for _ in 1 2; do "$brevlin" -straz -config "$cfg" >"$tmp/out8b" 2>&1; done
[ "$(journal "na $url odpoveda iny program, nie Brevlin s datami v $data")" = 1 ] || fail "foreign program not journalled once"
kill -0 "$cudzi" || fail "the foreign program was killed"
echo "straz: ok"
