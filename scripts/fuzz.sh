#!/usr/bin/env bash
# Runs every libFuzzer target of a TESSALY_FUZZ build for a fixed budget,
# each from its seed corpus in fuzz/corpus/ (copied, so the repository's
# corpus stays as it is), up to JOBS at a time. Fails on any finding; the
# input that found it is left in the printed folder. Usage:
#   scripts/fuzz.sh <build-dir> [seconds per target]
set -euo pipefail
cd "$(dirname "$0")/.."
build="$1"
seconds="${2:-20}"
jobs="${JOBS:-$(nproc)}"
work="$(mktemp -d "${TMPDIR:-/tmp}/tessaly-fuzz.XXXXXX")"

run_one() {
  local name="$1" dir="$work/$1"
  mkdir -p "$dir/corpus" "$dir/findings"
  cp fuzz/corpus/"$name"/* "$dir/corpus/"
  # -close_fd_mask=1: the runner's target prints its lines on standard output.
  if ! "$build/fuzz/$name" -max_total_time="$seconds" -timeout=20 -rss_limit_mb=2048 -close_fd_mask=1 \
      -print_final_stats=1 -artifact_prefix="$dir/findings/" "$dir/corpus" >"$dir/log" 2>&1; then
    echo "fuzz: $name found a fault; input and log in $dir" >&2
    tail -40 "$dir/log" >&2
    return 1
  fi
  echo "fuzz: $name $(grep -m1 -o 'stat::number_of_executed_units: *[0-9]*' "$dir/log" | grep -o '[0-9]*$') runs, nothing found"
}
export -f run_one
export build seconds work

status=0
ls fuzz/corpus | xargs -P "$jobs" -I{} bash -c 'run_one {}' || status=1
[ "$status" -eq 0 ] && rm -rf "$work"
exit "$status"
