#!/usr/bin/env bash
# Draws a frame set: one qvdraw run per frame, fanned out with GNU parallel
# over the local cores and, with --sshloginfile, over other hosts.  Reads
# scene files (or the output of a generator command); writes DIR/NAME.jpg
# (or .png) and DIR/log/NAME.log per frame.  A frame already written is
# skipped, so a broken run resumes where it stopped.
set -euo pipefail

me=$(basename -- "$0")
usage() {
  cat >&2 <<EOF
usage: $me [options] DIR SCENE... [-- SWITCH...]
       $me [options] --generate CMD --count N DIR [-- SWITCH...]
  DIR       where the frames go: DIR/NAME.jpg, with qvdraw's messages in DIR/log/NAME.log
  SCENE     a scene file; NAME is its name without .qvn (and .gz or .Z)
  CMD N     frames 1 to N: CMD K writes frame K's scene on standard output
            (run by bash with K added as its last word); NAME is frame-0001 ...
  SWITCH    qvdraw switches for every frame (-threads 1 unless one is given)
options:
  -j N                  frames drawn at once on each host (default: one per core)
  --sshloginfile FILE   also draw on the hosts that FILE lists (GNU parallel's
                        own option); DIR, the scenes and qvdraw must have the
                        same paths there (a shared file system)
  --qvdraw PATH         the qvdraw to run (default: qvdraw on the PATH, else the
                        one beside this script or built in its source tree)
  --png                 PNG frames instead of JPEG
  --labels              each frame's labels into DIR/NAME.ps (qvdraw's -label)
  --serial              one frame after another here, without GNU parallel
EOF
  exit 2
}

jobs= sshloginfile= qvdraw= ext=jpg serial= gen= count= labels=
while [ $# -gt 0 ]; do
  case $1 in
    -j) [ $# -ge 2 ] || usage; jobs=$2; shift 2 ;;
    --sshloginfile) [ $# -ge 2 ] || usage; sshloginfile=$2; shift 2 ;;
    --qvdraw) [ $# -ge 2 ] || usage; qvdraw=$2; shift 2 ;;
    --png) ext=png; shift ;;
    --labels) labels=1; shift ;;
    --serial) serial=1; shift ;;
    --generate) [ $# -ge 2 ] || usage; gen=$2; shift 2 ;;
    --count) [ $# -ge 2 ] || usage; count=$2; shift 2 ;;
    -h|--help) usage ;;
    -*) echo "frames: unknown option $1" >&2; usage ;;
    *) break ;;
  esac
done
[ $# -ge 1 ] || usage
dir=$1
shift
scenes=()
while [ $# -gt 0 ] && [ "$1" != -- ]; do
  case $1 in -*) echo "frames: options go before DIR: $1" >&2; usage ;; esac
  scenes+=("$1")
  shift
done
[ $# -gt 0 ] && shift
switches=("$@")
die() { echo "frames: $*" >&2; exit 1; }

if [ -n "$gen" ]; then
  [ ${#scenes[@]} -eq 0 ] || die "give either scene files or --generate, not both"
  [[ $count =~ ^[1-9][0-9]*$ ]] || die "--generate needs --count N with N a whole number above 0"
else
  [ -z "$count" ] || die "--count goes with --generate"
  [ ${#scenes[@]} -gt 0 ] || usage
fi
[ -z "$jobs" ] || [[ $jobs =~ ^[1-9][0-9]*%?$ ]] || die "-j needs a number of frames above 0"
[ -z "$sshloginfile" ] || [ -r "$sshloginfile" ] || die "cannot read $sshloginfile"
if [ -z "$serial" ] && ! command -v parallel >/dev/null; then
  die "needs GNU parallel (Debian's package parallel), or --serial"
fi

# Absolute paths, so that a frame means the same file wherever it is drawn.
mkdir -p -- "$dir/log"
dir=$(cd -- "$dir" && pwd)
case $dir in *$'\t'* | *$'\n'*) die "the frame directory's name holds a tab or a line feed" ;; esac
# Without --qvdraw: the one on the PATH, else the one installed beside this
# script, else the one built in the source tree this script is part of.
if [ -z "$qvdraw" ]; then
  if command -v qvdraw >/dev/null; then
    qvdraw=qvdraw
  else
    here=$(cd -- "$(dirname -- "${BASH_SOURCE[0]}")" && pwd)
    for q in "$here/qvdraw" "$here/../build/qvdraw" "$here/../build-install/qvdraw" "$here"/../build*/qvdraw; do
      if [ -f "$q" ] && [ -x "$q" ]; then qvdraw=$q; break; fi
    done
    [ -n "$qvdraw" ] || die "no qvdraw on the PATH nor built in the source tree (make demo builds it), or give --qvdraw PATH"
  fi
fi
case $qvdraw in */*) qvdraw=$(cd -- "$(dirname -- "$qvdraw")" && pwd)/$(basename -- "$qvdraw") ;; esac
threads=("-threads" "1")
for w in "${switches[@]}"; do [[ $w == -threads* ]] && threads=(); done

# The frames: a name and a source (a scene file, or the frame's number).
names=() sources=()
if [ -n "$gen" ]; then
  width=${#count}
  [ "$width" -ge 4 ] || width=4
  for ((k = 1; k <= count; k++)); do
    names+=("$(printf 'frame-%0*d' "$width" "$k")")
    sources+=("$k")
  done
else
  declare -A seen=()
  for s in "${scenes[@]}"; do
    [ -f "$s" ] && [ -r "$s" ] || die "cannot read scene $s"
    case $s in *$'\t'* | *$'\n'*) die "a scene name holds a tab or a line feed: $s" ;; esac
    n=$(basename -- "$s")
    n=${n%.gz}
    n=${n%.Z}
    n=${n%.qvn}
    [ -z "${seen[$n]:-}" ] || die "two scenes make the frame $n: ${seen[$n]} and $s"
    seen[$n]=$s
    names+=("$n")
    sources+=("$(cd -- "$(dirname -- "$s")" && pwd)/$(basename -- "$s")")
  done
fi

# One frame, as one run of bash: the out, log and source paths are its
# arguments, which parallel quotes; the qvdraw command and the generator
# come in the environment, so that no name is ever read as a command or a
# replacement string.  The picture is written with -o, under a temporary
# name renamed when complete, so a picture that exists is whole.
job='out=$1 log=$2 src=$3 labels=$4
[ -e "$out" ] && exit 0
eval "set -- $QVF_CMD"
[ -z "$labels" ] || set -- "$@" -label "$labels"
if [ -z "$QVF_GEN" ]; then
  exec "$@" -o "$out" <"$src" 2>"$log"
fi
scene=$(mktemp) || exit 1
trap "rm -f -- \"\$scene\"" EXIT
if ! eval "$QVF_GEN \"\$src\"" >"$scene" 2>"$log"; then
  echo "frames: the generator failed for frame $src" >>"$log"
  exit 1
fi
"$@" -o "$out" <"$scene" 2>>"$log"'
cmd=("$qvdraw" "${threads[@]}" "${switches[@]}")
QVF_CMD=$(printf '%q ' "${cmd[@]}")
QVF_GEN=$gen
export QVF_CMD QVF_GEN

list=$(mktemp)
trap 'rm -f -- "$list"' EXIT
todo=0 done_before=0
for i in "${!names[@]}"; do
  if [ -e "$dir/${names[$i]}.$ext" ]; then
    done_before=$((done_before + 1))
  else
    printf '%s\t%s\t%s\t%s\n' "$dir/${names[$i]}.$ext" "$dir/log/${names[$i]}.log" "${sources[$i]}" \
      "${labels:+$dir/${names[$i]}.ps}" >>"$list"
    todo=$((todo + 1))
  fi
done
total=${#names[@]}
if [ "$todo" -eq 0 ]; then
  echo "frames: all $total frames are already in $dir" >&2
  exit 0
fi
[ "$done_before" -eq 0 ] || echo "frames: $done_before of $total frames already written, $todo to draw" >&2

status=0
if [ -n "$serial" ]; then
  while IFS=$'\t' read -r out log src lab; do
    bash -c "$job" frame "$out" "$log" "$src" "$lab" || status=1
  done <"$list"
else
  popts=(--colsep '\t' -q)
  [ -z "$jobs" ] || popts+=(-j "$jobs")
  [ -z "$sshloginfile" ] || popts+=(--sshloginfile "$sshloginfile" --env QVF_CMD --env QVF_GEN)
  parallel "${popts[@]}" bash -c "$job" frame {1} {2} {3} {4} :::: "$list" || status=1
fi

if [ "$status" -ne 0 ]; then
  failed=0
  while IFS=$'\t' read -r out log _; do
    if [ ! -e "$out" ]; then
      failed=$((failed + 1))
      echo "frames: $(basename -- "$out") failed: $(tail -n 1 -- "$log" 2>/dev/null)" >&2
    fi
  done <"$list"
  echo "frames: $failed of $todo frames failed; run again to draw only those" >&2
  exit 1
fi
echo "frames: drew $todo of $total frames into $dir" >&2
