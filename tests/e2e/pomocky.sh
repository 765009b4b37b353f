# Helpers of the black-box tests, sourced after "$tmp" is set.

# Fails the test, showing every "$tmp/out*" file.
fail() { echo "FAIL: $*"; for f in "$tmp"/out*; do echo "--- $f"; cat "$f"; done; exit 1; }
# Waits for a fixed text in a file: file, text, seconds (a bound only a hang reaches).
wait_line() {
  for _ in $(seq 1 $(($3 * 10))); do grep -qF "$2" "$1" 2>/dev/null && return 0; sleep 0.1; done
  return 1
}
# How many lines of a file hold a fixed text.
count() { grep -cF "$2" "$1" || true; }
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
