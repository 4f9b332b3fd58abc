#!/usr/bin/env bash
# The README's pictures: the demo scene and a generated molecule, each
# plain and with ambient occlusion and silhouette lines, as small JPEGs
# under docs/pictures/.  Usage: scripts/pictures.sh [path/to/qvdraw]
# (default build/qvdraw).  The molecule is made afresh by
# bench/gen_molecule.py in a scratch directory and drawn on white.
set -euo pipefail
repo=$(cd "$(dirname "$0")/.." && pwd)
qvdraw=${1:-$repo/build/qvdraw}
[ -x "$qvdraw" ] || { echo "pictures.sh: no $qvdraw; build first (make build)" >&2; exit 2; }
out=$repo/docs/pictures
mkdir -p "$out"
tmp=$(mktemp -d "${TMPDIR:-/tmp}/qvpictures.XXXXXX")
trap 'rm -rf -- "$tmp"' EXIT

looks=(-ao 64 -silhouette 1)
"$qvdraw" -size 480x360 -qual 85 -o "$out/demo.jpg" < "$repo/examples/demo.qvn" 2>/dev/null
"$qvdraw" -size 480x360 -qual 85 "${looks[@]}" -o "$out/demo-looks.jpg" < "$repo/examples/demo.qvn" 2>/dev/null

python3 "$repo/bench/gen_molecule.py" 3000 -o "$tmp/mol.qvn" 2>/dev/null
# The header's fifth line is the background.
sed '5s/.*/1 1 1/' "$tmp/mol.qvn" > "$tmp/mol-white.qvn"
"$qvdraw" -size 400x400 -qual 85 -o "$out/molecule.jpg" < "$tmp/mol-white.qvn" 2>/dev/null
"$qvdraw" -size 400x400 -qual 85 "${looks[@]}" -o "$out/molecule-looks.jpg" < "$tmp/mol-white.qvn" 2>/dev/null
for f in demo demo-looks molecule molecule-looks; do
  size=$(stat -c %s "$out/$f.jpg")
  [ "$size" -le 153600 ] || { echo "pictures.sh: $f.jpg is $size bytes, more than 150 KB" >&2; exit 1; }
  echo "$out/$f.jpg: $size bytes"
done
