#!/usr/bin/env bash
# Start-up of the real program: the sample configuration, the data folder,
# a damaged configuration and the command-line errors.
set -euo pipefail
. "$2/tests/e2e/pomocky.sh"
zacni_test "$@"
verzia="$(cat "$(dirname "$brevlin")/verzia.txt")"
unset XDG_RUNTIME_DIR XDG_CACHE_HOME
# The sample configuration listens on :8088. Where the system allows it, each
# run gets a network of its own, so a port taken elsewhere plays no part.
netns=()
if unshare -rn true 2>/dev/null; then netns=(unshare -rn); fi

wait_for() {  # file, seconds
  for _ in $(seq 1 $(($2 * 10))); do [ -e "$1" ] && return 0; sleep 0.1; done
  return 1
}

# 1. No configuration anywhere: the sample is written to the data home.
"${netns[@]}" "$brevlin" >"$tmp/out1" 2>&1 & pid=$!
wait_for "$XDG_DATA_HOME/Brevlin/config.json" 10 || fail "sample config not written to the data home"
wait_for "$XDG_DATA_HOME/Brevlin/data/logy" 10 || fail "log folder missing"
kill -TERM "$pid"; wait "$pid" || fail "SIGTERM did not end the program with 0"
grep -q '"data_dir": "data",' "$XDG_DATA_HOME/Brevlin/config.json" || fail "sample data_dir not relative"
grep -q 'Vytvoreny vzorovy konfiguracny subor: ' "$tmp/out1" || fail "no sample-file log line"
grep -qF "Brevlin v$verzia - rozuctovanie telefonnych hovorov" "$tmp/out1" || fail "no banner"
ls "$XDG_DATA_HOME/Brevlin/data/logy/" | grep -Eq '^brevlin-[0-9]{4}-[0-9]{2}-[0-9]{2}\.log$' || fail "no daily log file"

# 2. A configuration given by flag; sample price lists seeded beside it.
mkdir -p "$tmp/inst"
"${netns[@]}" "$brevlin" -config "$tmp/inst/config.json" >"$tmp/out2" 2>&1 & pid=$!
wait_for "$tmp/inst/data/logy" 10 || fail "data folder not prepared"
kill -TERM "$pid"; wait "$pid" || true
for f in "$(dirname "$brevlin")"/pricelists/*; do
  [ -e "$f" ] || continue
  [ -f "$tmp/inst/pricelists/$(basename "$f")" ] || fail "sample price list $(basename "$f") not copied"
done

# 3. A damaged configuration ends with the start-up error and is left as it was.
printf '{\n  "listen": ":8088",\n  "poll_sec": \n' >"$tmp/inst/config.json"
cp "$tmp/inst/config.json" "$tmp/damaged.copy"
set +e
"$brevlin" -config "$tmp/inst/config.json" >"$tmp/out3" 2>&1
rc=$?
set -e
[ "$rc" -eq 1 ] || fail "damaged config: exit code $rc, expected 1"
grep -q 'Chyba konfiguracie: subor nie je platny JSON: chyba na riadku' "$tmp/out3" || fail "no configuration error text"
cmp -s "$tmp/inst/config.json" "$tmp/damaged.copy" || fail "damaged config was changed"

# 3b. A mistyped -config path: no folders are made, no sample written, and
# start-up stops before the log, the banner and the instance lock.
set +e
"$brevlin" -config "$tmp/preklep/inst/config.json" >"$tmp/out3b" 2>"$tmp/out3b.err"
rc=$?
set -e
[ "$rc" -eq 1 ] || fail "mistyped config path: exit code $rc, expected 1"
printf '\nBrevlin sa nespustil:\npriecinok %s s konfiguracnym suborom %s nie je dostupny: No such file or directory\n' \
  "$tmp/preklep/inst" "$tmp/preklep/inst/config.json" | cmp -s - "$tmp/out3b" \
  || fail "no start error for the mistyped path: $(cat "$tmp/out3b")"
[ ! -s "$tmp/out3b.err" ] || fail "the mistyped path logged: $(cat "$tmp/out3b.err")"
[ ! -e "$tmp/preklep" ] || fail "folders of a mistyped config path were made"

# 3c. A one-shot mode ends on SIGTERM: here the password mode waiting for its
# standard input, which a fifo held open keeps from ending.
mkfifo "$tmp/vstup"
exec 3<>"$tmp/vstup"
printf '{}\n' >"$tmp/inst/config.json"
"$brevlin" -config "$tmp/inst/config.json" -encrypt-password <"$tmp/vstup" >"$tmp/out3c" 2>&1 & pid=$!
# Wait until it reads its standard input (the read system call on descriptor 0).
citane=0
for _ in $(seq 1 600); do
  if read -r nr fd _ <"/proc/$pid/syscall" 2>/dev/null && [ "$nr" = 0 ] && [ "$fd" = 0x0 ]; then citane=1; break; fi
  sleep 0.1
done
[ "$citane" = 1 ] || fail "the password mode never read its standard input"
kill -TERM "$pid"
set +e
wait "$pid"; rc=$?
set -e
pid=
exec 3>&-
[ "$rc" -eq 143 ] || fail "SIGTERM did not end the password mode (exit code $rc)"

# 3d. The files that tell of calls or hold passwords are the owner's alone:
# a hand-written config.json readable by all that holds a mail password,
# and a data folder an older version left readable, are narrowed at start.
own="$tmp/own"
mkdir -p "$own/data/logy"
cat >"$own/config.json" <<EOF
{
  "listen": "127.0.0.1:$(volny_port)",
  "pbx_type": "freepbx",
  "freepbx": {"host": "127.0.0.1", "port": 1, "user": "cdr"},
  "pricelist": "",
  "smdr": {"surovy_log": "data/smdr-neprecitane.log"},
  "smtp": {"host": "smtp.firma.sk", "user": "brevlin", "password": "citatelne"}
}
EOF
vcera="$(date -d yesterday +%F)"
: >"$own/data/brevlin.db"
: >"$own/data/smdr-neprecitane.log"
: >"$own/data/logy/brevlin-$vcera.log"
chmod 644 "$own/config.json" "$own/data/brevlin.db" "$own/data/smdr-neprecitane.log" "$own/data/logy/brevlin-$vcera.log"
chmod 755 "$own/data" "$own/data/logy"
"$brevlin" -config "$own/config.json" >"$tmp/out3d" 2>&1 & pid=$!
wait_line "$tmp/out3d" "Web rozhranie bezi na " 60 || fail "the program with owner-only files did not start"
for f in config.json data/brevlin.db data/brevlin.db-wal data/brevlin.db-shm data/smdr-neprecitane.log \
  "data/logy/brevlin-$vcera.log" "data/logy/brevlin-$(date +%F).log"; do
  [ "$(stat -c %a "$own/$f")" = 600 ] || fail "$f is $(stat -c %a "$own/$f"), not 600"
done
for d in data data/logy; do
  [ "$(stat -c %a "$own/$d")" = 700 ] || fail "$d is $(stat -c %a "$own/$d"), not 700"
done
kill -TERM "$pid"; wait "$pid" || true
pid=

# 4. Command-line errors.
set +e
"$brevlin" -nezname >/dev/null 2>"$tmp/out4"; rc=$?
set -e
[ "$rc" -eq 2 ] || fail "unknown flag: exit code $rc, expected 2"
grep -q 'flag provided but not defined: -nezname' "$tmp/out4" || fail "no unknown-flag message"
"$brevlin" -h 2>"$tmp/out5" || fail "-h did not exit 0"
grep -q 'Usage of' "$tmp/out5" || fail "-h printed no usage"
echo "start: ok"
