#!/usr/bin/env bash
# Builds the libFuzzer targets with clang under AddressSanitizer and UndefinedBehaviorSanitizer
# and runs each from its seed corpus, the wire targets for 30 s and the others for 15 s; any
# finding fails the run.
#   tools/fuzz.sh [seconds [target...]]   (one time for every target; only the targets named)
set -euo pipefail
cd "$(dirname "$0")/.."

dir=build-fuzz
jobs=${VEXAL_JOBS:-$(nproc 2>/dev/null || echo 2)}
# target:seconds
runs=(recordstream:30 envelope:30 maps:15 messages:15 save:15 toml:15 accounts:15 tokens:15 png:15 bmp:15)
if [ $# -gt 1 ]; then
  picked=()
  for t in "${@:2}"; do
    found=""
    for run in "${runs[@]}"; do [ "${run%%:*}" = "$t" ] && picked+=("$run") && found=1; done
    [ -n "$found" ] || { echo "fuzz.sh: no target $t" >&2; exit 2; }
  done
  runs=("${picked[@]}")
fi
targets=("${runs[@]%%:*}")

if [ ! -f "$dir/build.ninja" ]; then
  # binutils' archiver, as on a fresh system: CMake would take clang's own llvm-ar-14 wherever
  # llvm-14 happens to be installed, and the package list does not bring it.
  CC=clang-14 CXX=clang++-14 cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_AR=/usr/bin/ar -DCMAKE_RANLIB=/usr/bin/ranlib \
    -DVEXAL_FUZZ=ON -DVEXAL_TESTS=OFF -DVEXAL_BENCH=OFF
fi
cmake --build "$dir" -j "$jobs" --target "${targets[@]/%/_fuzz}"

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
# One target per core at a time: each run is single-threaded and its time is fixed, so this
# keeps every target's search time and only shortens the wait.
fuzz_one() { # target seconds
  local t=$1 seconds=$2
  # New inputs go to a scratch folder; the kept seeds stay as they are.
  local work artifacts="$dir/fuzz-$t" status=0
  work=$(mktemp -d)
  mkdir -p "$artifacts"
  "$dir/fuzz/${t}_fuzz" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
    -print_final_stats=1 -artifact_prefix="$artifacts/" "$work" "fuzz/corpus/$t" \
    >"$artifacts/log" 2>&1 || status=$?
  rm -rf "$work"
  return $status
}

pids=()
for run in "${runs[@]}"; do
  while [ "$(jobs -rp | wc -l)" -ge "$jobs" ]; do
    wait -n || true
  done
  t=${run%%:*}
  fuzz_one "$t" "${1:-${run##*:}}" &
  pids+=($!)
done

failed=0
for i in "${!runs[@]}"; do
  run=${runs[$i]}
  t=${run%%:*}
  artifacts="$dir/fuzz-$t"
  echo "== fuzz $t (${1:-${run##*:}}s)"
  if ! wait "${pids[$i]}"; then
    tail -n 60 "$artifacts/log"
    echo "fuzz $t: finding saved under $artifacts/" >&2
    failed=1
    continue
  fi
  grep -E "^stat::number_of_executed_units|^#[0-9]+.*DONE" "$artifacts/log" | tail -n 2 || true
done
exit $failed
