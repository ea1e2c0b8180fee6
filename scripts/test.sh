#!/usr/bin/env bash
# Sets up a fresh machine, builds everything with warnings as errors and runs
# the whole test suite. Extra arguments go to ctest.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
jobs="${JOBS:-$(nproc)}"
# A unity build compiles each folder's files in batches of eight, so the
# headers every file includes are parsed an eighth as often, and the build
# takes a third of the time. -DCMAKE_UNITY_BUILD=OFF builds file by file.
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTESSALY_WERROR=ON -DCMAKE_UNITY_BUILD=ON \
  -DTESSALY_TESTS=ON -DTESSALY_BENCHMARKS=ON >/dev/null
cmake --build build -j "$jobs"
ctest --test-dir build -j "$jobs" --output-on-failure "$@"
