#!/usr/bin/env bash
# No function in the program folders longer than the root .clang-tidy
# allows: clang-tidy with that one check, warnings as errors, over every
# source the Linux build compiles (and the folders' own headers they
# include), with the build's compile commands. Files run in parallel.
#
#   function_size.sh SOURCE_DIR BUILD_DIR [JOBS]
set -euo pipefail
src="$1"
build="$2"
jobs="${3:-2}"
tidy=clang-tidy-14
db="$build/compile_commands.json"
folders=(base windows store core pbx billing security web app)

if ! command -v "$tidy" >/dev/null 2>&1; then
  echo "$tidy not found (scripts/deps.sh test installs clang-tidy)" >&2
  exit 1
fi
if [ ! -f "$db" ]; then
  echo "$db is missing: configure the build with CMAKE_EXPORT_COMPILE_COMMANDS" >&2
  exit 1
fi

# Every source of the folders and their sub-folders but the Windows-only
# ones; each must have its compile command, so that no file is checked with
# guessed flags or missed.
files=()
for d in "${folders[@]}"; do
  for f in "$src/$d"/*.cpp "$src/$d"/*/*.cpp; do
    [ -e "$f" ] || continue
    case "$f" in *_windows.cpp) continue ;; esac
    if ! grep -qF "\"file\": \"$f\"" "$db"; then
      echo "$f has no compile command in $db" >&2
      exit 1
    fi
    files+=("$f")
  done
done
if [ "${#files[@]}" -eq 0 ]; then
  echo "no sources found under $src" >&2
  exit 1
fi

# Diagnostics from the folders' headers too (their sub-folders' as well); the
# source folder is escaped for the regular expression.
esc="$(printf '%s' "$src" | sed 's/[][\.*^$+?(){}|]/\\&/g')"
headers="^$esc/($(
  IFS='|'
  echo "${folders[*]}"
))/([^/]*/)?[^/]*\\.h$"

out="$(mktemp)"
work="$(mktemp -d)"
trap 'rm -rf "$out" "$work"' EXIT
# The build's precompiled header (GCC's, which clang cannot read) is left
# out of the commands: each source is parsed with the headers it includes
# itself.
sed -e 's| -Winvalid-pch||g' -e 's| -include [^ "]*/cmake_pch\.hxx||g' "$db" >"$work/compile_commands.json"
status=0
# GCC's compile commands may carry warning options clang does not know.
printf '%s\0' "${files[@]}" | xargs -0 -n 1 -P "$jobs" "$tidy" -p "$work" --quiet \
  --config-file="$src/.clang-tidy" --checks='-*,readability-function-size' --warnings-as-errors='*' \
  --header-filter="$headers" --extra-arg=-Wno-unknown-warning-option >"$out" 2>&1 || status=$?

if [ "$status" -ne 0 ]; then
  # Each finding once: a header's comes from every source that includes it.
  # A failure without a finding (a source that does not parse, say) shows
  # clang-tidy's whole output.
  if ! grep -E '(error|warning|note): |^Error' "$out" | awk '!seen[$0]++'; then
    cat "$out"
  fi
  echo "function size check failed (status $status) over ${#files[@]} sources" >&2
  exit 1
fi
echo "${#files[@]} sources checked, no function over the limit"
