#!/usr/bin/env bash
# A TZ that the Windows C runtime cannot read (an IANA name) is set aside
# with a warning in the log, the zone of the system holds; one in the
# runtime's own form is used without a word.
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
  "listen": "127.0.0.1:$port",
  "smdr": {"profile": "avaya-ipoffice", "mode": "listen", "host": "127.0.0.1", "port": $smdr}
}
JSON
varovanie='UPOZORNENIE: premennu prostredia TZ="Europe/Bratislava" Windows nevie precitat'
# TZ, the output's name, whether the warning is expected.
for pripad in "Europe/Bratislava iana 1" "CET-1CEST runtime 0"; do
  read -r tz meno cakane <<<"$pripad"
  TZ="$tz" spusti "$tmp/out.$meno" -config "$(winove "$tmp/inst/config.json")"
  wait_line "$tmp/out.$meno" "Web rozhranie bezi na" 120 || fail "the program did not start with TZ=$tz"
  ukonci_cez_listu
  [ "$rc" = 0 ] || fail "Quit ended the program with $rc"
  jest=0
  grep -qF "premennu prostredia TZ=" "$tmp/out.$meno" && jest=1
  [ "$jest" = "$cakane" ] || fail "TZ=$tz: warning $jest, expected $cakane"
done
grep -qF "$varovanie" "$tmp/out.iana" || fail "the warning does not name the TZ"
echo "wine tz: ok"
