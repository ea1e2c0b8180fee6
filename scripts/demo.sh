#!/usr/bin/env bash
# Sets up a fresh machine, builds the scenario runner and plays the
# demonstration scenario (or the scenario file given as the first argument).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
jobs="${JOBS:-$(nproc)}"
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j "$jobs" --target tessaly-sim Tickerlet >/dev/null
build/sim/tessaly-sim "${1:-sim/scenarios/demo.jsonl}"
