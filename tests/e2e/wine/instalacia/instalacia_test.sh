#!/usr/bin/env bash
# brevlin-setup.exe /S into a fresh Wine prefix: the program and the sample
# price lists in "C:\Program Files\Brevlin", the Start-menu entry that starts
# it in the background, and the installed-programs entry with the build's
# version and the publisher.
set -euo pipefail
export LC_ALL=C
setup="$1"
src="$2"
tmp="$(mktemp -d)"
. "$src/tests/e2e/wine/instalacia/pomocky.sh"
trap 'rm -rf "$tmp"' EXIT
ukonci_prefix
rm -rf "$WINEPREFIX"
wineboot -i >"$tmp/wineboot.log" 2>&1 || fail "wineboot failed: $(tail -5 "$tmp/wineboot.log")"
wineserver -w
# The stand-ins of the tests replace Wine's schtasks, netstat and tasklist.
cp "$build/schtasks.exe" "$c/windows/system32/schtasks.exe"
cp "$build/vypis.exe" "$c/windows/system32/netstat.exe"
cp "$build/vypis.exe" "$c/windows/system32/tasklist.exe"

wine "$setup" /S >"$tmp/out" 2>&1 || fail "the installer ended with $?: $(cat "$tmp/out")"
cmp -s "$brevlin" "$inst/brevlin.exe" || fail "brevlin.exe was not installed"
for f in "$src"/pricelists/*.csv; do
  cmp -s "$f" "$inst/pricelists/$(basename "$f")" || fail "the sample $(basename "$f") was not installed"
done
[ -f "$inst/uninstall.exe" ] || fail "no uninstaller"
[ ! -e "$domov/config.json" ] || fail "the installer wrote a configuration"

[ -f "$ponuka" ] || fail "no Start-menu entry"
# The shortcut's target, arguments and folder, as UTF-16 strings in the file.
lnk="$(tr -d '\000' <"$ponuka")"
grep -qF 'C:\Program Files\Brevlin\brevlin.exe' <<<"$lnk" || fail "the entry does not start the installed program"
grep -qF -- '-spusti' <<<"$lnk" || fail "the entry does not start it in the background"

verzia="$(tr -d '\n' <"$build/verzia.txt")"
[ "$(hodnota_reg "$odinst_kluc" DisplayName)" = "Brevlin" ] || fail "no installed-programs entry"
[ "$(hodnota_reg "$odinst_kluc" DisplayVersion)" = "$verzia" ] || fail "the entry's version is not $verzia"
[ "$(hodnota_reg "$odinst_kluc" Publisher)" = "Brevlin" ] || fail "the entry names no publisher"
[ "$(hodnota_reg "$odinst_kluc" UninstallString)" = '"C:\Program Files\Brevlin\uninstall.exe"' ] ||
  fail "the entry's uninstaller is [$(hodnota_reg "$odinst_kluc" UninstallString)]"

# Both files carry the icon (four PNG images for the program), the version
# information and, the program, its manifest.
zdroje() { x86_64-w64-mingw32-objcopy -O binary --only-section=.rsrc "$1" "$tmp/rsrc" && cat "$tmp/rsrc"; }
zdroje "$inst/brevlin.exe" >"$tmp/program.rsrc" || fail "brevlin.exe has no resources"
[ "$(grep -ao $'\x89PNG' "$tmp/program.rsrc" | wc -l)" -ge 4 ] || fail "brevlin.exe carries no icon"
strings -el "$tmp/program.rsrc" >"$tmp/program.texty"
grep -qx "$verzia" "$tmp/program.texty" || fail "brevlin.exe carries no version $verzia"
grep -qx "ProductName" "$tmp/program.texty" && grep -qx "Brevlin" "$tmp/program.texty" || fail "no product name"
grep -qa 'level="asInvoker"' "$tmp/program.rsrc" || fail "the manifest does not run the program as its invoker"
grep -qa '<dpiAware[^>]*>true/pm<' "$tmp/program.rsrc" || fail "the manifest does not declare DPI awareness"
zdroje "$setup" >"$tmp/setup.rsrc" || fail "the installer has no resources"
grep -qax "$verzia" <(strings -el "$tmp/setup.rsrc") || fail "the installer carries no version $verzia"
grep -qa $'\x89PNG' "$tmp/setup.rsrc" || fail "the installer carries no icon"
echo "wine instalacia: ok"
