#!/usr/bin/env bash
# The Python module as a user installs it: a virtual environment with the
# system's site packages, `pip install --no-build-isolation --no-index` of a
# copy of the source tree (no network, no package index), and the module it
# installs drawing the demo as the command does.
#   tests/python_install_test.sh QVDRAW_BIN [PYTHON]
set -euo pipefail
bin=$1
python=${2:-python3}
src=$(cd "$(dirname "$0")/.." && pwd)
work=$(mktemp -d "${TMPDIR:-/tmp}/qvdraw-pip.XXXXXX")
trap 'rm -rf -- "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

mkdir "$work/tree"
tar -C "$src" --exclude='./build' --exclude='./build-*' --exclude='./.git' -cf - . | tar -C "$work/tree" -xf -
"$python" -m venv --system-site-packages "$work/venv" || fail "no virtual environment"
(cd "$work/tree" && "$work/venv/bin/pip" install --no-build-isolation --no-index . >"$work/pip.log" 2>&1) ||
  { tail -30 "$work/pip.log" >&2; fail "pip install --no-build-isolation ."; }
"$bin" -png <"$src/examples/demo.qvn" >"$work/demo.png" 2>/dev/null || fail "the command failed on the demo"
(cd "$work" && "$work/venv/bin/python" - "$src/examples/demo.qvn" "$work/demo.png") <<'PY' || fail "the installed module"
import sys
import qvdraw
assert qvdraw.__file__.startswith(sys.prefix), qvdraw.__file__  # the installed copy
p = qvdraw.render(open(sys.argv[1]).read(), "-png")
assert (p.pixels.shape, str(p.pixels.dtype)) == ((480, 640, 3), "uint8"), (p.pixels.shape, p.pixels.dtype)
assert p.encoded == open(sys.argv[2], "rb").read(), "not the command's PNG"
PY
echo "pip installed the module offline; it draws the demo as the command does"
