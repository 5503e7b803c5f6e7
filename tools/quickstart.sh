#!/usr/bin/env bash
# Builds extlog on a Debian machine, installing the Debian packages it needs
# when they are missing (as root, or through sudo), then
#   tools/quickstart.sh extlog   runs the extlog command on its built-in inputs
#   tools/quickstart.sh test     runs the whole test suite
set -euo pipefail
cd "$(dirname "$0")/.."

mode=${1:-}
case "$mode" in
  extlog) packages=(cmake g++ make pkg-config libmpfr-dev libgtest-dev) ;;
  test)   packages=(cmake g++ make pkg-config libmpfr-dev libgtest-dev) ;;
  *) echo "usage: tools/quickstart.sh extlog|test" >&2; exit 2 ;;
esac

missing=()
for package in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed' || missing+=("$package")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "quickstart: installing Debian packages: ${missing[*]}"
  if [ "$(id -u)" -eq 0 ]; then as_root=(); elif command -v sudo >/dev/null; then as_root=(sudo); else
    echo "quickstart: need root or sudo to install ${missing[*]}" >&2; exit 1
  fi
  "${as_root[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${as_root[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

jobs=$(nproc)
cmake --preset release >/dev/null
case "$mode" in
  extlog) cmake --build --preset release -j "$jobs" --target extlog_command
          build/release/tools/extlog ;;
  test)   cmake --build --preset release -j "$jobs"
          ctest --preset release -j "$jobs" ;;
esac
