#!/usr/bin/env bash
# Every entry whose declaration carries a thread marker opens with its check,
# and no thread is detached: the "threads" and "detach" rules of
# scripts/check-code.py.
exec "$(dirname "$0")/check-code.sh" --rules threads,detach "$@"
