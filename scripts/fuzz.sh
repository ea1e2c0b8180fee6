#!/usr/bin/env bash
# Runs every libFuzzer target of a TESSALY_FUZZ build (each *_fuzzer in
# <build-dir>/fuzz) for a fixed budget, up to JOBS at a time, each from its
# seed corpus: the files in fuzz/corpus/<target>/, where there is one, and
# the files that <target>_seeds writes, where the build has one (seeds too
# large for the repository). The repository's corpus is copied, never
# changed. Fails on any finding, and on a build without targets; the input
# that found it is left in the printed folder. Usage:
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
  if [ -d "fuzz/corpus/$name" ]; then cp fuzz/corpus/"$name"/* "$dir/corpus/"; fi
  if [ -x "$build/fuzz/${name}_seeds" ]; then "$build/fuzz/${name}_seeds" "$dir/corpus"; fi
  # A render reaches so many edges that libFuzzer's entropic bookkeeping of
  # them costs twice the render: without it the target runs four times as
  # many inputs.
  local extra=()
  if [ "$name" = tickerlet_render_fuzzer ]; then extra=(-entropic=0); fi
  # -close_fd_mask=1: the runner's target prints its lines on standard output.
  if ! "$build/fuzz/$name" -max_total_time="$seconds" -timeout=20 -rss_limit_mb=2048 -close_fd_mask=1 \
      -print_final_stats=1 -artifact_prefix="$dir/findings/" "${extra[@]}" "$dir/corpus" >"$dir/log" 2>&1; then
    echo "fuzz: $name found a fault; input and log in $dir" >&2
    tail -40 "$dir/log" >&2
    return 1
  fi
  echo "fuzz: $name $(grep -m1 -o 'stat::number_of_executed_units: *[0-9]*' "$dir/log" | grep -o '[0-9]*$') runs, nothing found"
}
export -f run_one
export build seconds work

targets="$(find "$build/fuzz" -maxdepth 1 -type f -name '*_fuzzer' -perm -u+x -printf '%f\n' | sort)"
if [ -z "$targets" ]; then
  echo "fuzz: no fuzz target in $build/fuzz (configure with -DTESSALY_FUZZ=ON)" >&2
  exit 1
fi
status=0
printf '%s\n' "$targets" | xargs -P "$jobs" -I{} bash -c 'run_one {}' || status=1
[ "$status" -eq 0 ] && rm -rf "$work"
exit "$status"
