#!/usr/bin/env bash
# The report scheduler of the real program: with reports on and a mail
# server set, start-up logs the set-up, the first pass waits for the first
# collection cycle and mails the last closed month to the real SMTP server
# of the tests; a second start does not mail it again.
set -euo pipefail
brevlin="$1"
src="$2"
tmp="$(mktemp -d)"
cleanup() {
  kill "${pid:-0}" 2>/dev/null || true
  exec 3>&- 2>/dev/null || true
  kill "${spid:-0}" 2>/dev/null || true
  rm -rf "$tmp"
}
trap cleanup EXIT
export HOME="$tmp/home" XDG_DATA_HOME="$tmp/home/share" XDG_CONFIG_HOME="$tmp/home/config"
export XDG_RUNTIME_DIR="$tmp/run"
mkdir -p "$HOME" "$tmp/inst" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
fail() { echo "FAIL: $*"; cat "$tmp/out" 2>/dev/null; exit 1; }

# The server ends when its standard input closes.
mkfifo "$tmp/vstup"
/usr/bin/python3 "$src/tests/billing/smtp_server.py" --mode plain --zaznam "$tmp/zaznam.jsonl" \
  <"$tmp/vstup" >"$tmp/port" 2>"$tmp/server.err" & spid=$!
exec 3>"$tmp/vstup"
for _ in $(seq 1 200); do grep -q '^PORT ' "$tmp/port" 2>/dev/null && break; sleep 0.1; done
port="$(sed -n 's/^PORT //p' "$tmp/port")"
[ -n "$port" ] || { cat "$tmp/server.err"; fail "the SMTP server did not start"; }

web="$(/usr/bin/python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')"
cat >"$tmp/inst/config.json" <<JSON
{
  "listen": "127.0.0.1:$web",
  "pbx_type": "ziadna",
  "poll_sec": 0,
  "smtp": {"host": "127.0.0.1", "port": $port, "zabezpecenie": "none", "from": "brevlin@firma.sk"},
  "zostavy": {"zapnute": true, "kedy": "mesacne", "prijemcovia": ["uctovnik@firma.sk"],
              "zostavy": ["klapky", "faktury"]}
}
JSON

run() {  # output file
  "$brevlin" -config "$tmp/inst/config.json" >"$1" 2>&1 & pid=$!
  for _ in $(seq 1 200); do
    grep -qE 'odoslana \(1 prijemcov\)|Odoslanie zostavy zlyhalo' "$1" && break
    sleep 0.1
  done
}

run "$tmp/out"
grep -qF 'Automaticke zostavy: mesacne, prijemcov 1' "$tmp/out" || fail "no set-up line"
grep -qF 'UPOZORNENIE: neznama zostava v nastaveni: faktury - posielaju sa len klapky, skupiny, sukromne, hovory' \
  "$tmp/out" || fail "no warning about the unknown report"
grep -qE 'Zostava za obdobie [0-9]{2}\.[0-9]{2}\.[0-9]{4} - [0-9]{2}\.[0-9]{2}\.[0-9]{4} odoslana \(1 prijemcov\)' \
  "$tmp/out" || fail "no report sent"
# The pass came after the first collection cycle.
cyklus=$(grep -n 'Ustredna nie je dostupna' "$tmp/out" | head -1 | cut -d: -f1)
zostava=$(grep -n 'Zostava za obdobie' "$tmp/out" | head -1 | cut -d: -f1)
[ -n "$cyklus" ] && [ "$cyklus" -lt "$zostava" ] || fail "the report went out before the first collection cycle"
kill -TERM "$pid"; wait "$pid" || fail "SIGTERM did not end the program with 0"
[ "$(grep -c '"udalost": "sprava"' "$tmp/zaznam.jsonl")" -eq 1 ] || fail "expected one message at the server"
/usr/bin/python3 - "$tmp/zaznam.jsonl" <<'PY' || fail "the message is not the report with its attachment"
import base64, email, json, sys
z = [json.loads(r) for r in open(sys.argv[1], encoding="utf-8") if r.strip()]
m = email.message_from_bytes(base64.b64decode(z[-1]["data"]))
assert z[-1]["rcpt_tos"] == ["uctovnik@firma.sk"], z[-1]["rcpt_tos"]
mena = [p.get_filename() for p in m.walk() if p.get_filename()]
assert len(mena) == 1 and mena[0].startswith("klapky_") and mena[0].endswith("01.csv"), mena
PY

# A second start: the marker in the store keeps the report from repeating.
"$brevlin" -config "$tmp/inst/config.json" >"$tmp/out2" 2>&1 & pid=$!
for _ in $(seq 1 100); do grep -q 'Ustredna nie je dostupna' "$tmp/out2" && break; sleep 0.1; done
sleep 1
kill -TERM "$pid"; wait "$pid" || fail "SIGTERM did not end the second run with 0"
[ "$(grep -c '"udalost": "sprava"' "$tmp/zaznam.jsonl")" -eq 1 ] || fail "the report was mailed again"
grep -q 'Zostava za obdobie' "$tmp/out2" && fail "the second run logged a report"
echo "zostavy: ok"
