#!/usr/bin/env bash
# Installs playwright-core, at the version the lockfile pins, into the build
# folder once; a later run finds it there and needs no registry. The browser
# itself is Debian's chromium, never one that a package downloads.
set -euo pipefail
src="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
cil="$1"
mkdir -p "$cil"
verzia="$(sed -n 's/.*"playwright-core": "\(.*\)".*/\1/p' "$src/package.json")"
if [ -f "$cil/node_modules/playwright-core/package.json" ] &&
   grep -q "\"version\": \"$verzia\"" "$cil/node_modules/playwright-core/package.json" &&
   cmp -s "$src/package-lock.json" "$cil/package-lock.json"; then
  exit 0
fi
cp "$src/package.json" "$src/package-lock.json" "$cil/"
cd "$cil"
# No install scripts: nothing may fetch a browser of its own.
npm ci --ignore-scripts --no-audit --no-fund --loglevel=error
test -f node_modules/playwright-core/package.json
