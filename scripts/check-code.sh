#!/usr/bin/env bash
# The lock and thread rules, read from clang's AST (scripts/check-code.py,
# where the rules are written): configures a clang tree of its own,
# build-ast (nothing is built: only compile_commands.json is read; a unity
# tree, so each folder's shared headers are parsed once per batch of eight
# files), and checks every unit of it: the system, the extension, the
# runner, the tests, benchmarks and fuzz targets.
# Extra arguments go to check-code.py (--rules locks,callout,detach,threads).
set -euo pipefail
cd "$(dirname "$0")/.."
CC=clang-14 CXX=clang++-14 cmake -S . -B build-ast -DCMAKE_UNITY_BUILD=ON -DTESSALY_PCH=OFF \
  -DTESSALY_TESTS=ON -DTESSALY_BENCHMARKS=ON -DTESSALY_FUZZ=ON >/dev/null
exec /usr/bin/python3 scripts/check-code.py -p build-ast "$@"
