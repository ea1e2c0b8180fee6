#!/usr/bin/env bash
# Thread contracts where a script can see them: every entry that a header
# restricts ("Main thread only", "Never from the main thread", "Only on
# <queue>") opens with its check, and no thread is detached. The rules are
# written at the top of scripts/check-threads.pl.
set -euo pipefail
cd "$(dirname "$0")/.."
exec perl scripts/check-threads.pl
