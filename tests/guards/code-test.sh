#!/usr/bin/env bash
# Feeds scripts/check-code.py changes that break its rules and that clang's
# build lets through (tests/guards/fixtures), and sees each fail with the
# rule and the place, and nothing else: code that keeps the rules
# (KeptRules.cpp, CoverShelf.cpp) has no finding. Each fixture also passes clang's own
# -Wthread-safety: the guard, not the compiler, is what catches it.
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
fixtures="$root/tests/guards/fixtures"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
flags=(-std=c++20 "-I$root" -Wall -Wextra -Wthread-safety -Wthread-safety-beta -Werror)

failed=0
sources=("$fixtures"/*.cpp)
{
  echo '['
  sep=''
  for f in "${sources[@]}"; do
    if ! clang++-14 "${flags[@]}" -fsyntax-only "$f" 2>"$work/cc"; then
      echo "FAIL: $f does not pass the clang build:" >&2; cat "$work/cc" >&2; failed=1
    fi
    printf '%s{"directory": "%s", "file": "%s", "command": "clang++-14 %s -c %s -o x.o"}\n' \
      "$sep" "$work" "$f" "${flags[*]}" "$f"
    sep=','
  done
  echo ']'
} >"$work/compile_commands.json"

status=0
/usr/bin/python3 "$root/scripts/check-code.py" -p "$work" >"$work/out" 2>&1 || status=$?
if [ $status -ne 1 ]; then
  echo "FAIL: the check ended with status $status, not 1 (findings):"; cat "$work/out"; exit 1
fi
# Every finding, as the check prints it, less its reason (after the last ": ").
sed -n 's/^\(tests\/guards\/fixtures\/.*\): .*$/\1/p' "$work/out" | sort >"$work/found"
sort >"$work/want" <<'EOF_WANT'
tests/guards/fixtures/CoverShelf+Saving.cpp:6: [threads] CoverShelf::save is marked tessaly.not_on_main_thread and its code does not open with CHECK_OFF_MAIN_THREAD()
tests/guards/fixtures/DetachedThread.cpp:6: [detach] a detached thread
tests/guards/fixtures/ExportedWidget.cpp:4: [threads] Widget::show is marked tessaly.main_thread_only and its code does not open with CHECK_ON_MAIN_THREAD()
tests/guards/fixtures/ExportedWidget.h:11: [threads] Widget::visible is marked tessaly.main_thread_only and its code does not open with CHECK_ON_MAIN_THREAD()
tests/guards/fixtures/ListenerUnderLock.cpp:18: [callout] ListenerList::notify called while lock is held
tests/guards/fixtures/ListenerUnderLock.cpp:23: [callout] a std::function called while lock is held
tests/guards/fixtures/ListenerUnderLock.cpp:29: [callout] the callable visit called while lock is held
tests/guards/fixtures/ListenerUnderLock.cpp:32: [callout] ListenerList::notify called while the lock its REQUIRES() names is held
tests/guards/fixtures/SharedMutexCache.cpp:11: [locks] std::shared_lock outside platform/locking
tests/guards/fixtures/SharedMutexCache.cpp:16: [locks] std::scoped_lock outside platform/locking
tests/guards/fixtures/SharedMutexCache.cpp:21: [locks] std::shared_mutex outside platform/locking
EOF_WANT
if ! diff -u "$work/want" "$work/found" >"$work/diff"; then
  echo "FAIL: the findings differ from those the fixtures must give (- missing, + extra):"; cat "$work/diff"
  cat "$work/out"; failed=1
fi
cases=$(wc -l <"$work/want")
if [ $failed -eq 0 ]; then echo "code guards: $cases passed, 0 failed"; else echo "code guards: failed"; fi
[ $failed -eq 0 ]
