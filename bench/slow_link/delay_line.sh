#!/bin/bash
# Runs slow_link_bench over a delay line (root): for each run, two network namespaces of its own
# (the host's and the client's) joined by delay_line's TUN devices, the bench pinned to two cores
# and the delay line to a third; a few runs at a time; then each phase's median second.
#   bench/slow_link/delay_line.sh BUILD_DIR OUT_DIR RUNS "CORE_TRIPLES" CASE...
# A case is NAME:BOTS:PHASE+PHASE..., a phase SECONDS:RTT_MS:JITTER_MS:KBIT[:QUEUE_MS] (KBIT 0: no
# limit; the queue 400 ms when not given), e.g.
#   bench/slow_link/delay_line.sh build /tmp/delay 2 "2,3,4 5,6,7" rise:16:20:2:0:0+20:80:0:0+20:2:0:0
# Per phase it prints the median second's snapshots (and the fewest, and how many seconds had
# under 55), the median of each second's median age of what the client is shown, and the round
# trip (with the jitter's mean) plus 50 ms that age is held to. SUMMARY_ONLY=1 only summarises
# the runs already in OUT_DIR. The host and the download use cubic, as a stock desktop does. DOWNLOAD=AT:SECONDS
# runs a bulk download beside the game over the same line (host's side to client's) from AT s
# after the bench starts, for SECONDS; VEXAL=PATH plays the real game (vexal -connect under
# xvfb-run, from the client's namespace) in place of the reader; MAP=PATH has the host play that
# map (and the game's join timed).
set -u
build=$1 out=$2 runs=$3
read -r -a triples <<<"$4"
shift 4
mkdir -p "$out"
jobs_=()
for c in "$@"; do
  for ((r = 1; r <= runs; r++)); do jobs_+=("$c@$r"); done
done

# One run, numbered id (its namespaces, devices and addresses), on cores "a,b,c".
run() {
  local id=$1 cores=$2 spec=$3
  local name=${spec%%:*} rest=${spec#*:}
  local bots=${rest%%:*} phases=${rest#*:}
  local run=${phases##*@}
  phases=${phases%@*}
  local log="$out/$name-$bots-$run.txt" h=vxh$$-$id c=vxc$$-$id
  local secs=0 kbit=0 p
  local -a list
  IFS=+ read -r -a list <<<"$phases"
  for p in "${list[@]}"; do
    IFS=: read -r s _ _ k _ <<<"$p"
    secs=$((secs + s))
    ((k > kbit)) && kbit=$k
  done
  local kib=100000
  ((kbit > 0)) && kib=$((kbit * 1000 / 8 / 1024))
  ip netns del "$h" 2>/dev/null
  ip netns del "$c" 2>/dev/null
  ip netns add "$h" && ip netns add "$c" || return
  local bench_cores=${cores%,*} line_core=${cores##*,}
  taskset -c "$line_core" "$build/bench/slow_link/delay_line" "$h" "vxd$id" "$c" "vxd$id" "${list[@]}" >"$log.line" 2>&1 &
  local line=$!
  for _ in $(seq 200); do grep -q ready "$log.line" 2>/dev/null && break; sleep 0.1; done
  ip -n "$h" link set lo up
  ip -n "$c" link set lo up
  ip -n "$h" addr add "10.77.$id.1" peer "10.77.$id.2" dev "vxd$id"
  ip -n "$c" addr add "10.77.$id.2" peer "10.77.$id.1" dev "vxd$id"
  ip -n "$h" link set "vxd$id" mtu 1500 up
  ip -n "$c" link set "vxd$id" mtu 1500 up
  echo "phases $phases" >"$log"
  local -a game=()
  [[ -n ${VEXAL:-} ]] && game=(-vexal "$VEXAL")
  [[ -n ${MAP:-} ]] && game+=(-map "$MAP")
  local down=
  if [[ -n ${DOWNLOAD:-} ]]; then
    local at=${DOWNLOAD%%:*} for=${DOWNLOAD#*:}
    ip netns exec "$c" timeout "$((secs + 20))" python3 -c '
import socket, sys
s = socket.socket(); s.bind((sys.argv[1], 9000)); s.listen(1); c, _ = s.accept(); n = 0
while True:
    b = c.recv(1 << 16)
    if not b: break
    n += len(b)
print("download: %.1f MB received" % (n / 1e6))' "10.77.$id.2" >"$log.down" 2>&1 &
    ( sleep "$((at + 2))"; ip netns exec "$h" timeout "$((for + 5))" python3 -c '
import socket, sys, time
c = socket.socket(); c.setsockopt(socket.IPPROTO_TCP, socket.TCP_CONGESTION, b"cubic")
c.connect((sys.argv[1], 9000)); end = time.time() + float(sys.argv[2]); b = b"x" * 65536
while time.time() < end: c.sendall(b)' "10.77.$id.2" "$for" ) &
    down=$!
  fi
  ip netns exec "$h" taskset -c "$bench_cores" "$build/bench/slow_link/slow_link_bench" -shape delay \
    -via "$c:10.77.$id.1" -rate "$kib" -bots "$bots" -seconds "$((secs + 2))" -cc cubic "${game[@]}" >>"$log" 2>&1
  [[ -n $down ]] && wait "$down"
  kill "$line"
  wait "$line"
  [[ -f $log.down ]] && { sleep 1; cat "$log.down" >>"$log"; rm -f "$log.down"; }
  cat "$log.line" >>"$log"
  rm -f "$log.line"
  ip netns del "$h"
  ip netns del "$c"
}

next=0
declare -A busy
[[ -n ${SUMMARY_ONLY:-} ]] && jobs_=()
while ((next < ${#jobs_[@]})) || ((${#busy[@]} > 0)); do
  for t in "${triples[@]}"; do
    pid=${busy[$t]:-}
    if [[ -n $pid ]] && ! kill -0 "$pid" 2>/dev/null; then
      wait "$pid"
      unset "busy[$t]"
      pid=
    fi
    if [[ -z $pid ]] && ((next < ${#jobs_[@]})); then
      run "$((next + 1))" "$t" "${jobs_[$next]}" &
      busy[$t]=$!
      next=$((next + 1))
    fi
  done
  sleep 1
done

# Each phase's seconds (the phases' clock starts with the client's connection, as the bench's
# seconds do; the first two seconds hold the join), their median snapshots and age.
for f in "$out"/*.txt; do
  echo "== $(basename "$f" .txt)"
  awk '
    /^phases / { n = split($2, ph, "+"); at = 0
                 for (i = 1; i <= n; i++) { split(ph[i], q, ":"); from[i] = at; at += q[1]; to[i] = at; rtt[i] = q[2] + q[3] } }
    /^ *[0-9]+ +[0-9]+ +[0-9]+ / { sec = $1 + 0
                 for (i = 1; i <= n; i++) if (sec >= from[i] && sec < to[i] && sec >= 2) { k[i]++; s[i, k[i]] = $2; a[i, k[i]] = $9 } }
    /^(reader|host)[,:]/ { print "  " $0 }
    /^dropped/ { print "  delay line " $0 }
    /^(game|download)[,:]/ { print "  " $0 }
    function median(arr, i, m,   j, x, v, t) {
      for (j = 1; j <= m; j++) v[j] = arr[i, j] + 0
      for (j = 2; j <= m; j++) { t = v[j]; x = j - 1; while (x > 0 && v[x] > t) { v[x + 1] = v[x]; x-- } v[x + 1] = t }
      return v[int((m + 1) / 2)]
    }
    END { for (i = 1; i <= n; i++) if (k[i] > 0) {
            low = 1e9; under = 0
            for (j = 1; j <= k[i]; j++) { if (s[i, j] + 0 < low) low = s[i, j] + 0; if (s[i, j] + 0 < 55) under++ }
            printf "  phase %d (%s): median %d snapshots a second (fewest %d, %d of %d seconds under 55), median age %.2f s (round trip + 50 ms: %.2f s)\n",
                   i, ph[i], median(s, i, k[i]), low, under, k[i], median(a, i, k[i]), (rtt[i] + 50) / 1000 } }
  ' "$f"
done
