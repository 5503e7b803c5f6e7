#!/usr/bin/env bash
# tools/scripts/ensure_packages.sh PACKAGE...: installs the Debian packages of
# the list that are missing, as root or through sudo. It prints one line per
# package it installs; apt-get's own output goes to build/packages.log (or
# to the file EXTLOG_PACKAGES_LOG names), and its end is shown when the
# install fails.
set -euo pipefail
log=${EXTLOG_PACKAGES_LOG:-$(cd "$(dirname "$0")/../.." && pwd)/build/packages.log}
missing=()
for package in "$@"; do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed' || missing+=("$package")
done
[ ${#missing[@]} -eq 0 ] && exit 0
if [ "$(id -u)" -eq 0 ]; then as_root=(); elif command -v sudo >/dev/null; then as_root=(sudo); else
  echo "need root or sudo to install the Debian packages ${missing[*]}" >&2; exit 1
fi
mkdir -p "$(dirname "$log")"
for package in "${missing[@]}"; do echo "installing Debian package $package (apt-get's output: $log)"; done
if ! { "${as_root[@]}" apt-get update -qq &&
       "${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
     } >>"$log" 2>&1; then
  echo "apt-get could not install ${missing[*]}; the end of $log:" >&2
  tail -n 20 "$log" >&2
  exit 1
fi
