#!/usr/bin/env bash
# Makes sure the Debian packages that qvdraw needs are present: installs
# the missing ones when run as root, otherwise prints the one apt-get line
# to run.  "setup.sh program" asks only for what building and running the
# program needs; without a word, for the tests too.
set -euo pipefail
pkgs=(g++ make cmake pkg-config libjpeg-dev libpng-dev gzip)
# The tests also build the Python module (pybind11, NumPy) and run pytest,
# and install it with pip into a virtual environment.
[ "${1:-all}" = program ] || pkgs+=(libgtest-dev ghostscript parallel python3-dev pybind11-dev python3-pybind11
                                   python3-numpy python3-pytest python3-setuptools python3-venv)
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
