#!/usr/bin/env bash
# Feeds the configure's include check a copy of the tree with one include
# that runs the wrong way (or one USES that does), and sees the configure
# stop with the file and the rule; the copy as it is configures.
# Usage: tests/guards/layering-test.sh [<source root>]
set -euo pipefail
root="$(cd "${1:-$(dirname "$0")/../..}" && pwd)"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
mkdir "$work/src"
(cd "$root" && git ls-files -z --cached --others --exclude-standard | xargs -0 cp --parents -t "$work/src")

# A contract folder, as the framework's components and the extension share
# one: the extension includes it, and so may a component.
mkdir "$work/src/ProbeContract"
echo 'tessaly_add_contract(tessaly_probe_contract USES platform/foundation)' >"$work/src/ProbeContract/CMakeLists.txt"
printf '#pragma once\n#include "platform/foundation/URL.h"\n' >"$work/src/ProbeContract/Probe.h"
sed -i 's|^add_subdirectory(brownfield)$|add_subdirectory(ProbeContract)\n&|' "$work/src/CMakeLists.txt"
sed -i "s|^  USES |  USES ProbeContract |" "$work/src/Tickerlet/CMakeLists.txt"
echo '#include "ProbeContract/Probe.h"' >>"$work/src/Tickerlet/ActivityState.h"

configure() {
  cmake -S "$work/src" -B "$work/build" -DTESSALY_TESTS=OFF -DTESSALY_BENCHMARKS=OFF >"$work/out" 2>&1
}
failed=0 passed=0
# A file, the line added to it, and a part of the message that must name
# the file and the rule.
cases=(
  "platform/foundation/URL.h|#include \"ActivityController/ActivityStateSummary.h\"|platform/foundation/URL.h includes ActivityController/ActivityStateSummary.h: the platform is below the system"
  "platform/view/View.h|#include \"TessalyRN/Log.h\"|platform/view/View.h includes TessalyRN/Log.h: the platform is below the system"
  "Tickerlet/ActivityState.h|#include \"ActivityController/ActivityStateSummary.h\"|Tickerlet/ActivityState.h includes ActivityController/ActivityStateSummary.h: the extension is a program of its own"
  "Tickerlet/main.cpp|#include <TessalyRN/Log.h>|Tickerlet/main.cpp includes TessalyRN/Log.h: the extension is a program of its own"
  "services/NativeOrientation/NativeOrientationModule.h|#include \"services/NativeCrashLogger/AnyCodable.h\"|includes services/NativeCrashLogger/AnyCodable.h: a component of the framework includes no other component"
  "ActivityController/CoverStore.cpp|#include \"brownfield/BrownfieldMessage.h\"|ActivityController/CoverStore.cpp includes brownfield/BrownfieldMessage.h: a component of the framework includes no other component"
  "brownfield/SharedState.h|#include \"TessalyRN/Log.h\"|brownfield/SharedState.h includes TessalyRN/Log.h: a component is below the framework"
  "ActivityController/CoverStore.h|#include \"sim/ScenarioError.h\"|ActivityController/CoverStore.h includes sim/ScenarioError.h: a component folder includes only"
  "ProbeContract/Probe.h|#include \"ActivityController/ActivityStateSummary.h\"|ProbeContract/Probe.h includes ActivityController/ActivityStateSummary.h: a contract folder is below both the framework and the extension"
  "ActivityController/CoverStore.h|#include \"ProbeContract/Probe.h\"|ActivityController/CoverStore.h includes ProbeContract/Probe.h: add ProbeContract to the USES of ActivityController"
  "platform/dispatch/Clock.h|#include \"platform/uikit/UIApplication.h\"|platform/dispatch/Clock.h includes platform/uikit/UIApplication.h: add platform/uikit to the USES of platform/dispatch"
  "TessalyRN/Log.h|#include \"tests/support/CoverServer.h\"|TessalyRN/Log.h includes tests/support/CoverServer.h: tests is no library folder"
  "Tickerlet/CMakeLists.txt|tessaly_layer_folder(Tickerlet2 extension USES ActivityController)|Tickerlet2 USES ActivityController: the extension is a program of its own"
)
if ! configure; then
  echo "FAIL: the tree as it is does not configure:"; cat "$work/out"; exit 1
fi
for c in "${cases[@]}"; do
  IFS='|' read -r file line want <<<"$c"
  path="$work/src/$file"
  [ -f "$path" ] || { echo "FAIL: no file $file in the tree"; failed=$((failed + 1)); continue; }
  cp "$path" "$work/saved"
  printf '%s\n' "$line" >>"$path"
  if configure; then
    echo "FAIL: $file with '$line' configures"; failed=$((failed + 1))
  elif ! tr '\n' ' ' <"$work/out" | sed 's/  */ /g' | grep -qF "$want"; then
    echo "FAIL: $file with '$line': the message lacks '$want':"; cat "$work/out"; failed=$((failed + 1))
  else
    passed=$((passed + 1))
  fi
  cp "$work/saved" "$path"
done
echo "layering: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
