#!/bin/bash
# Runs slow_link_bench over real bottlenecks (root: each run in its own network namespace), a few
# at a time, each pinned to two cores of its own, and prints every run's summary lines.
#   bench/slow_link/shaped.sh BUILD_DIR OUT_DIR SECONDS RUNS "CORE_PAIRS" CASE...
# A case is WAY:KIB/S:BOTS:CLIENT, WAY both, host or client, CLIENT reader or vexal; e.g.
#   bench/slow_link/shaped.sh build /tmp/shaped 60 2 "6,7 8,9 10,11" both:128:16:reader host:64:31:vexal
set -u
build=$1 out=$2 secs=$3 runs=$4
read -r -a pairs <<<"$5"
shift 5
mkdir -p "$out"
jobs_=()
for c in "$@"; do
  for ((r = 1; r <= runs; r++)); do jobs_+=("$c:$r"); done
done
next=0
declare -A busy
while ((next < ${#jobs_[@]})) || ((${#busy[@]} > 0)); do
  for p in "${pairs[@]}"; do
    pid=${busy[$p]:-}
    if [[ -n $pid ]] && ! kill -0 "$pid" 2>/dev/null; then
      wait "$pid"
      unset "busy[$p]"
      pid=
    fi
    if [[ -z $pid ]] && ((next < ${#jobs_[@]})); then
      IFS=: read -r way kib bots client run <<<"${jobs_[$next]}"
      next=$((next + 1))
      extra=()
      [[ $client == vexal ]] && extra=(-vexal "$build/vexal")
      log="$out/$way-$kib-$bots-$client-$run.txt"
      taskset -c "$p" "$build/bench/slow_link/slow_link_bench" -shape "$way" -rate "$kib" -bots "$bots" \
        -seconds "$secs" "${extra[@]}" >"$log" 2>&1 &
      busy[$p]=$!
    fi
  done
  sleep 1
done
for f in "$out"/*.txt; do
  echo "== $(basename "$f" .txt)"
  grep -E "^(reader|game|host)[,:]" "$f"
done
