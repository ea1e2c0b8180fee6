#!/usr/bin/env bash
# Installs the Debian packages of scripts/packages.txt. Safe to run again.
# With "runtime" as the argument, only what the framework, the extension and
# the runner need (no tests, benchmarks or tools).
set -euo pipefail
cd "$(dirname "$0")/.."
want="${1:-all}"
packages=()
while read -r set package _; do
  case "$set" in ''|'#'*) continue ;; esac
  if [ "$want" = all ] || [ "$want" = "$set" ]; then packages+=("$package"); fi
done < scripts/packages.txt
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  sudo_cmd=""
  [ "$(id -u)" -ne 0 ] && sudo_cmd="sudo"
  $sudo_cmd apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo_cmd apt-get install -y -qq "${missing[@]}" >/dev/null
fi
