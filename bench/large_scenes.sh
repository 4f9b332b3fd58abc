#!/usr/bin/env bash
# Large-scene benchmark: generates the ball-and-stick molecule for each N
# into a scratch directory (never the repository), times qvdraw as a whole
# process on one thread and on all, prints wall time, peak RSS, records per
# second, the exit status and, on failure, the last line of standard error;
# then Tachyon on the same scenes when it is installed, the phase times from
# bench_draw, and the big-picture case.  Usage: bench/large_scenes.sh --help
set -euo pipefail

repo=$(cd "$(dirname "$0")/.." && pwd)
atoms="100000 1000000 10000000"
threads="1 all"
repeat=3
aasamples="4 8"
tachyon_atoms="100000 1000000"
big_atoms=100000
big_size=16000x16000
looks="-ao 16;-ao 64;-silhouette 1"
skylight=0.8
phases=1
build="$repo/build"
dir=""
keep=0

usage() {
  cat <<EOF
usage: bench/large_scenes.sh [options]
  --atoms "N ..."          atom counts (default "$atoms")
  --threads "T ..."        qvdraw thread settings: a number or "all" (default "$threads")
  --repeat R               timed runs of each case (default $repeat); median and least are shown
  --aasamples "A ..."      Tachyon's -aasamples values, "" for no Tachyon (default "$aasamples")
  --tachyon-atoms "N ..."  the atom counts Tachyon draws (default "$tachyon_atoms")
  --big N                  atom count of the ${big_size} case, 0 for none (default $big_atoms)
  --looks "W ...;W ..."    qvdraw cases beside the plain one, ";" between them, each against it
                           (default "$looks"; "" for none)
  --skylight S             Tachyon's -add_skylight value, against qvdraw's last -ao case on all cores
                           (default $skylight; "" for none)
  --no-phases              leave out bench_draw's phase times
  --build DIR              where qvdraw and bench_draw are (default build/)
  --dir DIR                scratch directory, kept; scenes already there are used again
                           (default: a new directory under \${TMPDIR:-/tmp}, removed at the end)
  --keep                   keep the new scratch directory
EOF
}

need_value() { [ $# -ge 2 ] && [ "${2#-}" = "$2" ] || { echo "large_scenes.sh: $1 needs a value" >&2; usage >&2; exit 2; }; }
while [ $# -gt 0 ]; do
  case "$1" in
    --atoms) need_value "$@"; atoms=$2; shift 2 ;;
    --threads) need_value "$@"; threads=$2; shift 2 ;;
    --repeat) need_value "$@"; repeat=$2; shift 2 ;;
    --aasamples) [ $# -ge 2 ] || need_value "$1"; aasamples=$2; shift 2 ;;
    --tachyon-atoms) need_value "$@"; tachyon_atoms=$2; shift 2 ;;
    --big) need_value "$@"; big_atoms=$2; shift 2 ;;
    --looks) [ $# -ge 2 ] || need_value "$1"; looks=$2; shift 2 ;;
    --skylight) [ $# -ge 2 ] || need_value "$1"; skylight=$2; shift 2 ;;
    --no-phases) phases=0; shift ;;
    --build) need_value "$@"; build=$2; shift 2 ;;
    --dir) need_value "$@"; dir=$2; shift 2 ;;
    --keep) keep=1; shift ;;
    -h|--help) usage; exit 0 ;;
    *) echo "large_scenes.sh: unexpected word \"$1\"" >&2; usage >&2; exit 2 ;;
  esac
done
for n in $atoms $tachyon_atoms $big_atoms $repeat; do
  case "$n" in ''|*[!0-9]*) echo "large_scenes.sh: not a count: \"$n\"" >&2; exit 2 ;; esac
done
for t in $threads; do
  case "$t" in all) ;; ''|*[!0-9]*|0) echo "large_scenes.sh: not a thread setting: \"$t\"" >&2; exit 2 ;; esac
done
[ "$repeat" -ge 1 ] || { echo "large_scenes.sh: --repeat must be at least 1" >&2; exit 2; }
for p in qvdraw bench_draw; do
  [ -x "$build/$p" ] || { echo "large_scenes.sh: no $build/$p; build first: cmake -S . -B build -DCMAKE_BUILD_TYPE=Release && cmake --build build -j8" >&2; exit 2; }
done
have_tachyon=0
if [ -n "$aasamples" ] && command -v tachyon >/dev/null 2>&1; then have_tachyon=1; fi

# The scratch directory: never inside the repository.
inside_repo() { case "$(realpath -m -- "$1")/" in "$(realpath -- "$repo")/"*) return 0 ;; esac; return 1; }
if [ -n "$dir" ]; then
  if inside_repo "$dir"; then echo "large_scenes.sh: the scratch directory $dir is inside the repository" >&2; exit 2; fi
  mkdir -p -- "$dir"
  dir=$(realpath -- "$dir")
  keep=1
else
  if inside_repo "${TMPDIR:-/tmp}"; then echo "large_scenes.sh: TMPDIR is inside the repository; give --dir" >&2; exit 2; fi
  dir=$(mktemp -d "${TMPDIR:-/tmp}/qvbench.XXXXXX")
  dir=$(realpath -- "$dir")
fi
[ "$keep" = 1 ] || trap 'rm -rf -- "$dir"' EXIT

# Runs a command REPEAT times as a whole process (standard input and output
# from and to the given files) and prints one row: wall median and least,
# peak RSS of the largest run, records per second at the median, the exit
# status and, when it is not 0, the last line of standard error.
measure() {
  python3 - "$@" <<'EOF'
import os, statistics, subprocess, sys, time
label, repeat, records, stdin, stdout, errfile = sys.argv[1:7]
cmd = sys.argv[7:]
walls, peak, status = [], 0, 0
for _ in range(int(repeat)):
    with open(stdin, "rb") if stdin != "-" else open(os.devnull, "rb") as i, \
         open(stdout, "wb") as o, open(errfile, "wb") as e:
        t0 = time.monotonic()
        p = subprocess.Popen(cmd, stdin=i, stdout=o, stderr=e)
        _, st, ru = os.wait4(p.pid, 0)
        walls.append(time.monotonic() - t0)
        p.returncode = os.waitstatus_to_exitcode(st)
    peak = max(peak, ru.ru_maxrss)
    status = p.returncode
    if status != 0:
        break
med = statistics.median(walls)
rate = "%6.2f M records/s" % (int(records) / med / 1e6) if status == 0 else "%17s" % "-"
row = "%-40s %3d run%s  wall %8.3f s median, %8.3f s least  peak RSS %8.1f MB  %s  exit %d" % (
    label, len(walls), " " if len(walls) == 1 else "s", med, min(walls), peak / 1024, rate, status)
if status != 0:
    last = [l for l in open(errfile, errors="replace").read().splitlines() if l.strip()]
    row += ": " + (last[-1].strip() if last else "(no message)")
print(row, flush=True)
EOF
}

median_of() { echo "$1" | awk '{ for (i = 1; i < NF; i++) if ($i == "wall") { print $(i + 1); exit } }'; }

scene() {  # the qvdraw scene of n atoms (and, with a second word, the Tachyon one)
  local n=$1 f="$dir/mol-$1.qvn" t="$dir/mol-$1.dat"
  if [ ! -s "$f" ] || { [ "${2:-}" = tachyon ] && [ ! -s "$t" ]; }; then
    local extra=()
    [ "${2:-}" = tachyon ] && extra=(--tachyon "$t.part")
    python3 "$repo/bench/gen_molecule.py" "$n" -o "$f.part" "${extra[@]}" 2>"$dir/mol-$n.count"
    mv -- "$f.part" "$f"
    [ "${2:-}" = tachyon ] && mv -- "$t.part" "$t"
  fi
  # "N atoms, M bonds, R records" from the generator
  records=$(awk '{print $5}' "$dir/mol-$n.count")
}

echo "large-scene benchmark: $(nproc) processors, scratch $dir"
echo "qvdraw: $build/qvdraw; Tachyon: $([ $have_tachyon = 1 ] && command -v tachyon || echo "not run")"
declare -A wall_of
for n in $atoms; do
  want=""
  if [ $have_tachyon = 1 ] && [[ " $tachyon_atoms " == *" $n "* ]]; then want=tachyon; fi
  t0=$(date +%s)
  scene "$n" $want
  echo
  echo "== N = $n: $records records, $(du -m "$dir/mol-$n.qvn" | cut -f1) MB of scene text (made in $(( $(date +%s) - t0 )) s)"
  for t in $threads; do
    words=()
    [ "$t" = all ] || words=(-threads "$t")
    row=$(measure "qvdraw 1024x1024, threads $t" "$repeat" "$records" "$dir/mol-$n.qvn" "$dir/out.jpg" \
          "$dir/err.txt" "$build/qvdraw" "${words[@]}")
    echo "$row"
    if [[ "$row" == *" exit 0" ]]; then wall_of[$n,$t]=$(median_of "$row"); fi
    IFS=';' read -r -a look_cases <<< "$looks"
    for look in "${look_cases[@]}"; do
      [ -n "${look// /}" ] || continue
      read -r -a look_words <<< "$look"
      row=$(measure "qvdraw 1024x1024, threads $t, $look" "$repeat" "$records" "$dir/mol-$n.qvn" "$dir/out.jpg" \
            "$dir/err.txt" "$build/qvdraw" "${words[@]}" "${look_words[@]}")
      echo "$row"
      if [[ "$row" == *" exit 0" ]] && [ -n "${wall_of[$n,$t]:-}" ]; then
        wall_of[$n,$t,$look]=$(median_of "$row")
        awk -v a="${wall_of[$n,$t,$look]}" -v q="${wall_of[$n,$t]}" -v s="$look" \
          'BEGIN { printf "   %s against the plain run: %.2f x the median wall time\n", s, a / q }'
      fi
    done
  done
  if [ "$want" = tachyon ]; then
    for a in $aasamples; do
      row=$(measure "tachyon 1024x1024, all, -aasamples $a" "$repeat" "$records" - /dev/null "$dir/err.txt" \
            tachyon "$dir/mol-$n.dat" -aasamples "$a" -format JPEG -o "$dir/tachyon.jpg")
      echo "$row"
      if [[ "$row" == *" exit 0" ]] && [ -n "${wall_of[$n,all]:-}" ]; then
        awk -v a="$(median_of "$row")" -v q="${wall_of[$n,all]}" -v s="$a" \
          'BEGIN { printf "   Tachyon at -aasamples %s against qvdraw on all cores: %.2f x the median wall time\n", s, a / q }'
      fi
    done
  fi
  if [ "$want" = tachyon ] && [ -n "$skylight" ]; then
    last_ao=""
    IFS=';' read -r -a look_cases <<< "$looks"
    for look in "${look_cases[@]}"; do [[ "$look" == *-ao* ]] && last_ao=$look; done
    row=$(measure "tachyon 1024x1024, all, -add_skylight $skylight" "$repeat" "$records" - /dev/null "$dir/err.txt" \
          tachyon "$dir/mol-$n.dat" -add_skylight "$skylight" -format JPEG -o "$dir/tachyon.jpg")
    echo "$row"
    if [[ "$row" == *" exit 0" ]] && [ -n "$last_ao" ] && [ -n "${wall_of[$n,all,$last_ao]:-}" ]; then
      awk -v a="$(median_of "$row")" -v q="${wall_of[$n,all,$last_ao]}" -v s="$last_ao" \
        'BEGIN { printf "   Tachyon -add_skylight against qvdraw %s on all cores: %.2f x the median wall time\n", s, a / q }'
    fi
  fi
  if [ "$phases" = 1 ]; then
    for t in $threads; do
      words=()
      [ "$t" = all ] || words=(--threads "$t")
      echo "-- phases, bench_draw --scene, threads $t:"
      "$build/bench_draw" --scene "$dir/mol-$n.qvn" "${words[@]}" --repeat "$repeat" 2>&1 | sed 's/^/   /' || true
    done
  fi
done

# Time per atom count against the one before it, where both were drawn.
prev=""
first_ratio=1
for n in $atoms; do
  if [ -n "$prev" ]; then
    for t in $threads; do
      a=${wall_of[$n,$t]:-}; b=${wall_of[$prev,$t]:-}
      if [ -n "$a" ] && [ -n "$b" ]; then
        [ "$first_ratio" = 0 ] || { echo; first_ratio=0; }
        awk -v a="$a" -v b="$b" -v n="$n" -v p="$prev" -v t="$t" \
          'BEGIN { printf "N = %s against N = %s, threads %s: %.2f x the median wall time\n", n, p, t, a / b }'
      fi
    done
  fi
  prev=$n
done

if [ "$big_atoms" -gt 0 ]; then
  scene "$big_atoms"
  echo
  echo "== N = $big_atoms at -size $big_size (one run each)"
  for t in $threads; do
    words=()
    [ "$t" = all ] || words=(-threads "$t")
    measure "qvdraw $big_size, threads $t" 1 "$records" "$dir/mol-$big_atoms.qvn" "$dir/big.jpg" "$dir/err.txt" \
      "$build/qvdraw" -size "$big_size" "${words[@]}"
    rm -f -- "$dir/big.jpg"
  done
  if [ "$phases" = 1 ]; then
    for t in $threads; do
      words=()
      [ "$t" = all ] || words=(--threads "$t")
      echo "-- phases, bench_draw --scene --size $big_size, threads $t:"
      "$build/bench_draw" --scene "$dir/mol-$big_atoms.qvn" --size "$big_size" "${words[@]}" --repeat 1 2>&1 \
        | sed 's/^/   /' || true
    done
  fi
fi
