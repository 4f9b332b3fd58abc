#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs each for SECONDS seconds
# (default 60) on a copy of its seed corpus; a crash, a leak, a timeout or a
# sanitizer report fails the run and leaves the input in fuzz-artifacts/.
# Usage: scripts/fuzz.sh [SECONDS] [TARGET...]
set -uo pipefail
cd "$(dirname "$0")/.."
top=$(pwd)
secs=${1:-60}
shift || true
targets=("$@")
[ ${#targets[@]} -eq 0 ] && targets=(fuzz_free_read fuzz_fixed_read fuzz_labels fuzz_run)
CXX=clang++-14 cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g" -DQV_FUZZ=ON -DQV_TESTS=OFF >/dev/null || exit 1
cmake --build build-fuzz -j "$(nproc)" --target "${targets[@]}" >/dev/null || exit 1
mkdir -p fuzz-artifacts
failed=0
for t in "${targets[@]}"; do
  work=$(mktemp -d)
  cp -r "tests/fuzz/corpus/$t/." "$work/"
  echo "== $t: $secs s"
  # The whole program costs milliseconds per input; shorter inputs keep
  # it exploring rather than drawing.
  maxlen=65536
  [ "$t" = fuzz_run ] && maxlen=16384
  dict=()
  [ -f "tests/fuzz/$t.dict" ] && dict=(-dict="$top/tests/fuzz/$t.dict")
  "$top/build-fuzz/$t" -max_total_time="$secs" -timeout=30 -rss_limit_mb=3072 -max_len=$maxlen "${dict[@]}" \
    -print_final_stats=1 -artifact_prefix="$top/fuzz-artifacts/$t-" "$work" >"$work.log" 2>&1
  status=$?
  grep -E 'stat::number_of_executed_units|SUMMARY' "$work.log" || true
  if [ $status -ne 0 ]; then
    echo "fuzz target $t failed (status $status):" >&2
    tail -40 "$work.log" >&2
    failed=1
  fi
  rm -rf "$work" "$work.log"
done
exit $failed
