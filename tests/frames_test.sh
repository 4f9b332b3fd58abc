#!/usr/bin/env bash
# The frame-set script: a small frame set drawn through GNU parallel on the
# local cores is, frame by frame, the same bytes as plain serial runs; a
# second run draws only the frames that are missing; a failed frame leaves
# no file and fails the run; a generator makes the same frames as files.
#   tests/frames_test.sh QVDRAW        (exit 77, skipped, without parallel)
set -euo pipefail
qvdraw=$1
src=$(cd "$(dirname "$0")/.." && pwd)
frames=$src/scripts/frames.sh
command -v parallel >/dev/null || { echo "GNU parallel is not installed: install the parallel package"; exit 77; }
work=$(mktemp -d "${TMPDIR:-/tmp}/qvdraw-frames.XXXXXX")
trap 'rm -rf -- "$work"' EXIT
cd "$work"
fail() { echo "FAIL: $*" >&2; exit 1; }

# Frame K: a 64 x 64 picture of a sphere moving to the right, with a label;
# the scene files' names hold a blank.
scene() {
  printf '%s\n' "frame $1" "4 4" "16 16" 1 "0 0 0" T 25 0.25 0.25 0.25 0 "1 1 1" \
    "1 0 0 0" "0 1 0 0" "0 0 1 0" "0 0 0 1" 3 '*' '*' '*'
  printf '2\n%s 0.1 0 0.2 1 0.5 0.25\n11\n0 0.3 0 1 1 1\nframe %s\n' "0.$1" "$1"
}
mkdir scenes ref
for k in 1 2 3 4; do
  scene "$k" >"scenes/f $k.qvn"
  "$qvdraw" -label "ref/f $k.ps" <"scenes/f $k.qvn" >"ref/f $k.jpg" 2>/dev/null
done

# Through GNU parallel, two frames at a time, with the labels (which nudge
# a background red of 0, so the serial runs above have them too).
"$frames" --qvdraw "$qvdraw" -j 2 --labels out scenes/*.qvn 2>log || { cat log >&2; fail "frames.sh failed"; }
for k in 1 2 3 4; do
  cmp -s "ref/f $k.jpg" "out/f $k.jpg" || fail "frame $k differs from the serial run"
  cmp -s "ref/f $k.ps" "out/f $k.ps" || fail "labels of frame $k differ from the serial run"
  grep -q '^  Output raster size =    64 x    64$' "out/log/f $k.log" || fail "no messages in the log of frame $k"
done
grep -qx 'frames: drew 4 of 4 frames into '"$work"'/out' log || fail "unexpected summary: $(cat log)"

# A broken run resumes: only the missing frame is drawn again.
rm 'out/f 3.jpg'
touch -d '2000-01-01' 'out/f 1.jpg' 'out/f 2.jpg' 'out/f 4.jpg'
"$frames" --qvdraw "$qvdraw" --labels out scenes/*.qvn 2>log || { cat log >&2; fail "second run failed"; }
grep -qx 'frames: 3 of 4 frames already written, 1 to draw' log || fail "not resumed: $(cat log)"
cmp -s 'ref/f 3.jpg' 'out/f 3.jpg' || fail "the redrawn frame differs"
for k in 1 2 4; do
  [ "$(stat -c %Y "out/f $k.jpg")" = "$(date -d 2000-01-01 +%s)" ] || fail "frame $k was drawn again"
done

# A frame that fails leaves no picture and fails the run.
printf 'broken\n0 0\n' >'scenes/f 5.qvn'
status=0
"$frames" --qvdraw "$qvdraw" --labels out scenes/*.qvn 2>log || status=$?
[ "$status" = 1 ] || fail "a failed frame gave status $status"
[ ! -e 'out/f 5.jpg' ] || fail "a failed frame left a picture"
grep -q '^frames: f 5.jpg failed:  ERROR >>>>>> ntx.le.0$' log || fail "the failure is not named: $(cat log)"
[ -z "$(find out -name '.qvdraw-*')" ] || fail "a temporary picture was left behind"
grep -qx 'frames: 4 of 5 frames already written, 1 to draw' log || fail "the others were drawn again: $(cat log)"

# A generator: frame K's scene on its standard output; PNG frames.
cat >gen.sh <<EOF
#!/usr/bin/env bash
$(declare -f scene)
scene "\$1"
EOF
chmod +x gen.sh
"$frames" --qvdraw "$qvdraw" --png --generate ./gen.sh --count 2 gout 2>log || { cat log >&2; fail "generator run failed"; }
for k in 1 2; do
  "$qvdraw" -png <"scenes/f $k.qvn" >"ref/f $k.png" 2>/dev/null
  cmp -s "ref/f $k.png" "gout/frame-000$k.png" || fail "generated frame $k differs from the serial run"
done
# Without --qvdraw and none on the PATH: the program built in the script's
# own source tree (a copy of the script in a tree with a build/ of its own).
mkdir -p tree/scripts tree/build
cp -- "$frames" tree/scripts/frames.sh
ln -s -- "$(cd -- "$(dirname -- "$qvdraw")" && pwd)/$(basename -- "$qvdraw")" tree/build/qvdraw
PATH=/usr/bin:/bin
if command -v qvdraw >/dev/null; then
  echo "a qvdraw on /usr/bin or /bin: the lookup in the tree is not checked"
else
  tree/scripts/frames.sh --serial --labels tout 'scenes/f 1.qvn' 2>log || { cat log >&2; fail "no qvdraw found in the tree"; }
  cmp -s 'ref/f 1.jpg' 'tout/f 1.jpg' || fail "the frame drawn with the tree's qvdraw differs"
  rm tree/build/qvdraw
  status=0
  tree/scripts/frames.sh --serial tout2 'scenes/f 1.qvn' 2>log || status=$?
  [ "$status" = 1 ] || fail "without any qvdraw the status is $status"
  grep -q '^frames: no qvdraw on the PATH nor built in the source tree' log || fail "not said: $(cat log)"
fi
echo "frame set through GNU parallel: the same bytes as serial runs; resumed, failures named, generator, the tree's qvdraw"
