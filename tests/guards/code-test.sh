#!/usr/bin/env bash
# Feeds scripts/check-code.py each change that the line-reading scripts let
# through (tests/guards/fixtures), and sees it fail with the rule and the
# place; code that keeps the rules passes. Each fixture also passes clang's
# own -Wthread-safety: the guard, not the compiler, is what catches it.
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
fixtures="$root/tests/guards/fixtures"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
flags=(-std=c++20 "-I$root" -Wall -Wextra -Wthread-safety -Wthread-safety-beta -Werror)

# compile_commands.json for the fixtures, as CMake writes it.
{
  echo '['
  first=1
  for f in "$fixtures"/*.cpp; do
    [ $first -eq 1 ] || echo ','
    first=0
    printf '{"directory": "%s", "file": "%s", "command": "clang++-14 %s -c %s -o x.o"}' \
      "$work" "$f" "${flags[*]}" "$f"
  done
  echo ']'
} >"$work/compile_commands.json"

failed=0 passed=0
# The fixture(s), then what each finding must say, one per line: the place
# and the rule.
expect() {
  local name="$1"; shift
  local files=()
  for f in $name; do files+=("$fixtures/$f"); done
  for f in "${files[@]}"; do
    if ! clang++-14 "${flags[@]}" -fsyntax-only "$f" 2>"$work/cc"; then
      echo "FAIL: $f does not pass the clang build:"; cat "$work/cc"; failed=$((failed + 1)); return
    fi
  done
  local status=0
  /usr/bin/python3 "$root/scripts/check-code.py" -p "$work" --jobs 2 "${files[@]}" >"$work/out" 2>&1 || status=$?
  if [ $# -eq 0 ]; then
    if [ $status -ne 0 ]; then echo "FAIL: $name keeps the rules but fails:"; cat "$work/out"; failed=$((failed + 1));
    else passed=$((passed + 1)); fi
    return
  fi
  if [ $status -ne 1 ]; then
    echo "FAIL: $name passes the check (status $status):"; cat "$work/out"; failed=$((failed + 1)); return
  fi
  for want in "$@"; do
    if ! grep -qF "$want" "$work/out"; then
      echo "FAIL: $name: no finding '$want' in:"; cat "$work/out"; failed=$((failed + 1)); return
    fi
  done
  passed=$((passed + 1))
}

expect SharedMutexCache.cpp \
  "tests/guards/fixtures/SharedMutexCache.cpp:11: [locks] std::shared_lock outside platform/locking" \
  "tests/guards/fixtures/SharedMutexCache.cpp:16: [locks] std::scoped_lock outside platform/locking" \
  "tests/guards/fixtures/SharedMutexCache.cpp:21: [locks] std::shared_mutex outside platform/locking"
expect ListenerUnderLock.cpp \
  "tests/guards/fixtures/ListenerUnderLock.cpp:18: [callout] ListenerList::notify called while lock is held" \
  "tests/guards/fixtures/ListenerUnderLock.cpp:23: [callout] a std::function called while lock is held"
expect DetachedThread.cpp "tests/guards/fixtures/DetachedThread.cpp:6: [detach] a detached thread"
expect ExportedWidget.cpp \
  "tests/guards/fixtures/ExportedWidget.cpp:4: [threads] Widget::show is marked tessaly.main_thread_only and its code does not open with CHECK_ON_MAIN_THREAD()" \
  "tests/guards/fixtures/ExportedWidget.h:11: [threads] Widget::visible is marked tessaly.main_thread_only"
expect "CoverShelf.cpp CoverShelf+Saving.cpp" \
  "tests/guards/fixtures/CoverShelf+Saving.cpp:6: [threads] CoverShelf::save is marked tessaly.not_on_main_thread and its code does not open with CHECK_OFF_MAIN_THREAD()"
expect CoverShelf.cpp
expect KeptRules.cpp
echo "code guards: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
