#!/usr/bin/env bash
# Sets up a fresh machine, builds everything with warnings as errors and runs
# the whole test suite. Extra arguments go to ctest.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
jobs="${JOBS:-$(nproc)}"
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTESSALY_WERROR=ON \
  -DTESSALY_TESTS=ON -DTESSALY_BENCHMARKS=ON >/dev/null
cmake --build build -j "$jobs"
ctest --test-dir build -j "$jobs" --output-on-failure "$@"
