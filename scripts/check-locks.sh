#!/usr/bin/env bash
# Every lock is a platform::Mutex taken through MutexLock, and none is held
# while calling out: the "locks" and "callout" rules of scripts/check-code.py.
exec "$(dirname "$0")/check-code.sh" --rules locks,callout "$@"
