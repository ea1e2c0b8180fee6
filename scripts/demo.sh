#!/usr/bin/env bash
# Sets up a fresh machine, builds the scenario runner and plays the
# demonstration scenario (or the scenario file given as the first argument).
# A new build folder leaves out the tests and benchmarks, so only the runtime
# libraries are installed; a folder scripts/test.sh already made is reused.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs="${JOBS:-$(nproc)}"
if [ -f build/CMakeCache.txt ]; then
  scripts/install-deps.sh
  cmake -S . -B build >/dev/null
else
  scripts/install-deps.sh runtime
  cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_UNITY_BUILD=ON -DTESSALY_TESTS=OFF -DTESSALY_BENCHMARKS=OFF >/dev/null
fi
cmake --build build -j "$jobs" --target tessaly-sim Tickerlet >/dev/null
build/sim/tessaly-sim "${1:-sim/scenarios/demo.jsonl}"
