#!/usr/bin/env bash
# Builds the fuzz targets (preset fuzz: clang, libFuzzer, ASan, UBSan) and runs
# each for a bounded time from its corpus in fuzz/corpus/. Fails on any finding:
# a crash, a sanitizer report, a broken property, a timeout or a leak. The
# input that found it is kept in build-fuzz/findings/ and printed.
# Usage: scripts/fuzz.sh [seconds per target, default 60] [target ...]
#   targets: parse_dice_count reading record dice_notation odds table_line table_log command_line path_mapping (default: all)
# New inputs that a run finds go to a scratch folder, never into fuzz/corpus/.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
seconds=${1:-60}
shift || true
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=(parse_dice_count reading record dice_notation odds table_line table_log command_line path_mapping)

scripts/install-deps.sh fuzz
if command -v ccache >/dev/null; then
  export CMAKE_CXX_COMPILER_LAUNCHER=${CMAKE_CXX_COMPILER_LAUNCHER:-ccache}
fi
start=$SECONDS
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz
echo "Built the fuzz targets in $((SECONDS - start)) s"

# Absolute paths: a target may change its current directory (path_mapping does).
root=$PWD
findings=$root/build-fuzz/findings
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
mkdir -p "$findings" "$scratch/tmp"
rm -f "$findings"/*
# One target's run; its log and exit status land in $findings.
run() {
  local target=$1 dict=() timeout=10
  # The odds may take up to a second by design, some 20 s under the sanitisers.
  if [ "$target" = odds ]; then timeout=30; fi
  mkdir -p "$scratch/$target"
  [ -f "fuzz/dict/$target.dict" ] && dict=("-dict=$root/fuzz/dict/$target.dict")
  # A target's own scratch files (path_mapping's sandbox) go under $scratch too.
  local status=0
  TMPDIR=$scratch/tmp ASAN_OPTIONS=halt_on_error=1:detect_leaks=1 UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
    "$root/build-fuzz/bin/fuzz_$target" -max_total_time="$seconds" -timeout="$timeout" -rss_limit_mb=2048 \
      -print_final_stats=1 -artifact_prefix="$findings/$target-" "${dict[@]}" \
      "$scratch/$target" "$root/fuzz/corpus/$target" >"$findings/$target.log" 2>&1 || status=$?
  echo "$status" >"$findings/$target.status"
}

# As many targets at a time as there are cores, each on one.
echo "Fuzzing ${targets[*]} for ${seconds} s each, $(nproc) at a time"
for target in "${targets[@]}"; do
  while [ "$(jobs -rp | wc -l)" -ge "$(nproc)" ]; do wait -n || true; done
  run "$target" &
done
wait

failed=()
for target in "${targets[@]}"; do
  log=$findings/$target.log
  if [ "$(cat "$findings/$target.status")" = 0 ]; then
    echo "fuzz_$target: $(grep -E '^Done [0-9]+ runs' "$log")"
  else
    failed+=("$target")
    echo "fuzz_$target found a fault:"
    grep -vE '^#[0-9]+|^INFO:|^stat::|^\s+NEW_FUNC' "$log" | tail -n 60
    for artifact in "$findings/$target"-*; do
      [ -f "$artifact" ] || continue
      echo "input ($artifact), as bytes:"
      od -c "$artifact" | head -n 20
    done
  fi
done
echo "Built and fuzzed ${#targets[@]} targets in $((SECONDS - start)) s"
if [ ${#failed[@]} -gt 0 ]; then
  echo "Findings in: ${failed[*]} (reproduce: build-fuzz/bin/fuzz_<target> <input file>)" >&2
  exit 1
fi
