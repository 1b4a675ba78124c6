#!/usr/bin/env bash
# Runs every fuzz target for a bounded time, starting from its committed
# seeds (fuzz/corpus/<target>/); new inputs go to the build folder, never
# into the seeds. A crash leaves its input in <build>/fuzz-artifacts/.
# Usage: fuzz/run-fuzzers.sh [BUILD_DIR [SECONDS]]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/fuzz}
seconds=${2:-30}
status=0
for seeds in fuzz/corpus/*/; do
  name=$(basename "$seeds")
  exe="$build/fuzz/$name"
  if [ ! -x "$exe" ]; then
    echo "fuzz: $name was not built" >&2
    status=1
    continue
  fi
  corpus="$build/fuzz-corpus/$name"
  artifacts="$build/fuzz-artifacts/$name"
  log="$build/fuzz-logs/$name.log"
  mkdir -p "$corpus" "$artifacts" "$(dirname "$log")"
  if "$exe" -max_total_time="$seconds" -rss_limit_mb=2048 -print_final_stats=1 \
      -artifact_prefix="$artifacts/" "$corpus" "$seeds" >"$log" 2>&1; then
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")
    echo "fuzz: $name clean, ${runs:-?} executions in ${seconds} s, corpus $(ls "$corpus" | wc -l) + $(ls "$seeds" | wc -l) seeds"
  else
    echo "fuzz: $name FAILED; input in $artifacts, log $log" >&2
    tail -n 40 "$log" >&2
    status=1
  fi
done
exit $status
