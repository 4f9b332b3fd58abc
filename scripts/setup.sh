#!/usr/bin/env bash
# Makes sure the Debian packages that qvdraw needs to build and test are
# present: installs the missing ones when run as root, otherwise prints the
# one apt-get line to run.
set -euo pipefail
pkgs=(g++ make cmake pkg-config libjpeg-dev libpng-dev libgtest-dev gzip ghostscript parallel)
missing=()
for p in "${pkgs[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0
if [ "$(id -u)" -eq 0 ]; then
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}"
else
  echo "qvdraw needs these Debian packages; install them with:" >&2
  echo "  sudo apt-get install -y ${missing[*]}" >&2
  exit 1
fi
