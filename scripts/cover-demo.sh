#!/bin/sh
# Plays the cover scenarios: a loopback cover server, a first run whose slow
# cover goes to the background session and is still stalled when the app
# quits, and a second run over the same sandbox, in which the background
# transfer service goes on with that download and delivers it to the app.
set -eu
cd "$(dirname "$0")/.."
SIM=${SIM:-build/sim/tessaly-sim}
rm -rf /tmp/tessaly-cover-demo
python3 scripts/cover-server.py 8765 &
SERVER=$!
trap 'kill $SERVER 2>/dev/null' EXIT
# Wait until the server answers.
for _ in 1 2 3 4 5 6 7 8 9 10; do
  curl -s -o /dev/null http://127.0.0.1:8765/ && break
  sleep 0.2
done
echo "== first run"
"$SIM" sim/scenarios/covers.jsonl
echo "== second run, same sandbox"
"$SIM" sim/scenarios/covers-relaunch.jsonl
