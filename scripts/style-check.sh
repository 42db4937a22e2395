#!/usr/bin/env bash
# The house style, checked: clang-format (.clang-format) over every tracked C and C++ file, then
# clang-tidy (.clang-tidy) over the project's own translation units, as the default build compiles
# them (its compile_commands.json, and the moc and uic headers it generated). Any difference from
# the format and any finding fails. Run it after a default build (scripts/test.sh makes one):
#
#   scripts/style-check.sh          check both; says where the code differs and what tidy found
#   scripts/style-check.sh --fix    apply the format to the files instead, then run clang-tidy
#
# BRINDICE_STYLE_BUILD names another build folder (default build/); BRINDICE_STYLE_JOBS the
# number of clang-tidy processes at once (default: one a core).
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
root=$PWD

fix=
case "${1:-}" in
  --fix) fix=1 ;;
  "") ;;
  *) echo "usage: $0 [--fix]" >&2; exit 2 ;;
esac

scripts/install-deps.sh style
started=$(date +%s)

# --- The format ---------------------------------------------------------------------------------
# Every tracked C and C++ file. None is generated or taken from elsewhere; were one added, it
# would be left out here.
mapfile -t sources < <(git ls-files -- '*.c' '*.cc' '*.cpp' '*.cxx' '*.h' '*.hh' '*.hpp')
if [ -n "$fix" ]; then
  clang-format-14 -i -- "${sources[@]}"
  echo "Formatted ${#sources[@]} files."
elif ! clang-format-14 --dry-run -Werror -- "${sources[@]}"; then
  echo "error: the files above differ from .clang-format; scripts/style-check.sh --fix applies it" >&2
  exit 1
else
  echo "Format: ${#sources[@]} files as .clang-format has them."
fi

# --- clang-tidy ---------------------------------------------------------------------------------
build=${BRINDICE_STYLE_BUILD:-$root/build}
case "$build" in /*) ;; *) build=$root/$build ;; esac
if [ ! -f "$build/compile_commands.json" ] || [ ! -f "$build/build.ninja" ]; then
  echo "error: no build in $build: run scripts/test.sh, or cmake --preset default && cmake --build --preset default," \
       "first (clang-tidy needs its compile_commands.json and its moc and uic headers)" >&2
  exit 1
fi
# The project's own folders: the top-level folders with tracked C++ in them. The build folders
# (build*/, with the generated moc, uic and rcc sources) are not among them.
folders=$(git ls-files -- '*.c' '*.cc' '*.cpp' '*.cxx' '*.h' '*.hh' '*.hpp' | sed -n 's|/.*||p' | sort -u | paste -sd'|')
escaped=$(printf '%s' "$root" | sed 's/[][\.*^$+?(){}|]/\\&/g')
own="^$escaped/($folders)/"
units=$(python3 -c '
import json, re, sys
own = re.compile(sys.argv[2])
print(sum(1 for unit in json.load(open(sys.argv[1])) if own.search(unit["file"])))' \
  "$build/compile_commands.json" "$own")
jobs=${BRINDICE_STYLE_JOBS:-$(nproc)}
tidy_started=$(date +%s)
# -quiet leaves out the count of the warnings that the filters dropped; the findings and the
# commands that found them are printed.
if ! run-clang-tidy-14 -p "$build" -j "$jobs" -quiet -clang-tidy-binary clang-tidy-14 \
       -header-filter "$own" "$own" >"$build/clang-tidy.log" 2>&1; then
  # The findings, each file's after the command that checked it; not the commands that found
  # nothing, nor the counts of what the filters dropped.
  sed 's/\x1b\[[0-9;]*m//g' "$build/clang-tidy.log" |
    grep -v -E '^[0-9]+ warnings? (and [0-9]+ errors? )?generated\.$' |
    awk '/^clang-tidy-14 / { command = $0; next } { if (command != "") print command; command = ""; print }' >&2 || true
  echo "error: clang-tidy found the faults above (.clang-tidy; the whole output is in $build/clang-tidy.log)." \
       "Mend them; a NOLINT(check) only for a false positive, with its reason beside it." >&2
  exit 1
fi
now=$(date +%s)
echo "clang-tidy: $units translation units, no finding, in $((now - tidy_started)) s on $jobs jobs."
echo "Style check passed in $((now - started)) s."
