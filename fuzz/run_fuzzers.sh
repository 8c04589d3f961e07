#!/usr/bin/env bash
# Runs every fuzz target of a fuzzing build for a set time, on its seeds in
# fuzz/corpus/<target> and what earlier runs added, and prints libFuzzer's
# last status line for each. Fails when a target finds a crash; the input is
# left in <build>/findings/<target>/ to be mended and kept as a seed.
#   fuzz/run_fuzzers.sh BUILD_DIR SECONDS
set -uo pipefail
build=${1:?build directory}
seconds=${2:-60}
source_dir="$(cd "$(dirname "$0")" && pwd)"
status=0
for program in "$build"/fuzz_*; do
  [ -x "$program" ] || continue
  target=${program##*/fuzz_}
  work="$build/corpus/$target"
  findings="$build/findings/$target"
  mkdir -p "$work" "$findings"
  log="$build/fuzz-$target.log"
  TMPDIR=${FUZZ_TMPDIR:-$([ -d /dev/shm ] && echo /dev/shm || echo /tmp)} "$program" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
    -artifact_prefix="$findings/" "$work" "$source_dir/corpus/$target" >"$log" 2>&1
  rc=$?
  last=$(grep -E '^#[0-9]+' "$log" | tail -1)
  runs=$(grep -E '^stat::number_of_executed_units' "$log" | awk '{print $2}')
  printf '%-18s %s (executions: %s)\n' "$target" "$last" "${runs:-?}"
  if [ $rc -ne 0 ]; then
    echo "  $target FAILED, see $log and $findings/" >&2
    grep -E 'ERROR|property failed|SUMMARY' "$log" | head -5 >&2
    status=1
  fi
done
exit $status
