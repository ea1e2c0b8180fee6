#!/usr/bin/env bash
# Fails when a find_package or pkg_check_modules of the build names a package
# that scripts/packages.txt does not map to a Debian package.
set -euo pipefail
cd "$(dirname "$0")/.."
status=0
while read -r call; do
  if ! grep -qF "$call" scripts/packages.txt; then
    echo "scripts/packages.txt names no Debian package for $call" >&2
    status=1
  fi
done < <(git ls-files '*CMakeLists.txt' '*.cmake' | xargs grep -hoE \
  'find_package\([A-Za-z0-9_]+|pkg_check_modules\([A-Z0-9_]+ +REQUIRED +IMPORTED_TARGET +[A-Za-z0-9_.+-]+' |
  sed -E 's/^find_package\((.*)$/find_package(\1)/; s/^pkg_check_modules\([A-Z0-9_]+ +REQUIRED +IMPORTED_TARGET +(.*)$/pkg_check_modules(\1)/' | sort -u)
exit $status
