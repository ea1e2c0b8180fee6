#!/bin/sh
# Plays the crash scenarios over one sandbox, cleared first so that no earlier
# run's report or breadcrumbs show: a first run that crashes, and a second run
# that posts the report to an event host where nothing listens, so the upload
# fails and the report stays for the next launch.
set -eu
cd "$(dirname "$0")/.."
SIM=${SIM:-build/sim/tessaly-sim}
if [ ! -x "$SIM" ]; then
  echo "crash-demo: no runner at $SIM; build it first (scripts/demo.sh)" >&2
  exit 1
fi
rm -rf /tmp/tessaly-crash-demo
echo "== first run (ends in the crash)"
"$SIM" sim/scenarios/crash.jsonl || true
echo "== second run, same sandbox"
"$SIM" sim/scenarios/crash-upload.jsonl
