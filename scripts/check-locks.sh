#!/usr/bin/env bash
# Every lock of the project is a platform::Mutex taken through MutexLock, so
# that clang's thread-safety analysis sees it: std::mutex, std::lock_guard
# and std::unique_lock appear only inside platform/locking/Mutex.h
# (comments aside).
set -euo pipefail
cd "$(dirname "$0")/.."
found=$(git ls-files '*.h' '*.hpp' '*.cpp' '*.cc' ':!platform/locking/Mutex.h' |
  xargs grep -nE '^([^/]|/[^/])*std::(mutex|lock_guard|unique_lock)\b' || true)
if [ -n "$found" ]; then
  echo "Locks outside platform/locking/Mutex.h (use platform::Mutex and MutexLock):" >&2
  echo "$found" >&2
  exit 1
fi
