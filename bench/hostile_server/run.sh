#!/usr/bin/env bash
# Every case of the hostile server against the game's client on cores 0-1 (the server on 2-7),
# then a table. Usage, from anywhere:
#   bench/hostile_server/run.sh BUILD_DIR [SECONDS] [CASE...]
# BUILD_DIR holds a Release build with the targets vexal and hostile_server; SECONDS (default 60)
# is how long each case plays; the cases default to all of `hostile_server list`. Each case runs
# twice: the client library in the frame loop (updates, frames, memory, whether and why it ends),
# then the real `vexal -connect` (memory, whether it ends by itself and what it says, and, when it
# is still running after SECONDS, how long it takes to exit after a window close). Logs stay in
# the folder printed first. Needs Xvfb and xdotool; opens an X server of its own.
set -u

if [ $# -lt 1 ] || [ ! -d "$1" ]; then
  echo "usage: $0 BUILD_DIR [SECONDS] [CASE...]" >&2
  exit 2
fi
BUILD=$(cd "$1" && pwd)
SECS=${2:-60}
shift $(($# >= 2 ? 2 : 1))
HS=$BUILD/bench/hostile_server/hostile_server
VEXAL=$BUILD/vexal
CLIENT_CORES=${CLIENT_CORES:-0,1}
SERVER_CORES=${SERVER_CORES:-2-7}
CAP_MIB=${CAP_MIB:-2500}  # a client past this much resident memory is killed
CLOSE_WAIT=15              # seconds a client may take to exit after the window close
for f in "$HS" "$VEXAL"; do
  [ -x "$f" ] || { echo "missing $f: build the targets vexal and hostile_server" >&2; exit 2; }
done
if [ $# -gt 0 ]; then CASES=("$@"); else mapfile -t CASES < <("$HS" list | cut -d: -f1); fi

OUT=$(mktemp -d /tmp/hostile-server-XXXXXX)
echo "logs in $OUT; $(nproc) cores; ${SECS} s a case"

# An X server of our own, so other windows never cover the client's.
Xvfb -displayfd 3 -screen 0 1280x720x24 -noreset -nolisten tcp 3>"$OUT/display" 2>"$OUT/xvfb.log" &
XPID=$!
trap 'kill "$XPID" 2>/dev/null' EXIT
for _ in $(seq 100); do [ -s "$OUT/display" ] && break; sleep 0.1; done
export DISPLAY=:$(head -1 "$OUT/display")
export SDL_AUDIODRIVER=dummy MESA_SHADER_CACHE_DIR=$OUT/mesa

now() { date +%s.%N; }
# Arithmetic on fractional seconds, with awk (bc is not on every system).
later() { awk -v a="$1" -v b="$2" -v d="$3" 'BEGIN { exit !(a - b > d) }'; }
minus() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a - b }'; }
load() { cut -d' ' -f1-3 /proc/loadavg | tr ' ' '/'; }
field() {
  local v
  v=$(sed -n "s/^hs\.$2: //p" "$1" | tail -1)
  echo "${v:--}"
}

# The real executable against `hostile_server serve`: prints one line of what it measured.
realClient() {
  local c=$1 log=$OUT/$1.serve.log err=$OUT/$1.vexal.err port="" spid vpid t0 t hwm=0 h closed="" tclose="" verdict=""
  taskset -c "$SERVER_CORES" "$HS" serve "$c" $((SECS + 40)) >"$log" 2>&1 &
  spid=$!
  for _ in $(seq 300); do
    port=$(sed -n 's/^port //p' "$log")
    [ -n "$port" ] && break
    sleep 0.1
  done
  if [ -z "$port" ]; then echo "no server"; kill "$spid" 2>/dev/null; return; fi
  mkdir -p "$OUT/config-$c" "$OUT/cwd"
  (cd "$OUT/cwd" && XDG_CONFIG_HOME=$OUT/config-$c exec taskset -c "$CLIENT_CORES" "$VEXAL" -connect "127.0.0.1:$port" >/dev/null 2>"$err") &
  vpid=$!
  t0=$(now)
  while kill -0 "$vpid" 2>/dev/null; do
    h=$(awk '/^VmHWM:/{print $2}' "/proc/$vpid/status" 2>/dev/null)
    [ -n "$h" ] && [ "$h" -gt "$hwm" ] && hwm=$h
    t=$(now)
    if [ $((hwm / 1024)) -gt "$CAP_MIB" ]; then
      kill -9 "$vpid"; verdict="killed above $CAP_MIB MiB"; break
    fi
    if [ -z "$closed" ] && later "$t" "$t0" "$SECS"; then
      wid=$(xdotool search --pid "$vpid" 2>/dev/null | head -1)
      [ -z "$wid" ] && wid=$(xdotool search --name "127.0.0.1:$port" 2>/dev/null | head -1)
      if [ -n "$wid" ]; then "$HS" close "$wid"; closed=1; tclose=$(now); fi
    fi
    if [ -n "$closed" ] && later "$t" "$tclose" "$CLOSE_WAIT"; then
      kill -9 "$vpid"; verdict="did not exit within $CLOSE_WAIT s of the close"; break
    fi
    sleep 0.05
  done
  wait "$vpid" 2>/dev/null
  local rc=$? tend
  tend=$(now)
  kill "$spid" 2>/dev/null
  wait "$spid" 2>/dev/null
  local said
  # The log's date and time go; what it says stays.
  said=$(grep -v '^\s*$' "$err" | tail -1 | sed 's|^[0-9/]* [0-9:]* ||' | cut -c1-160)
  if [ -z "$verdict" ]; then
    if [ -n "$closed" ]; then
      verdict="exit $(minus "$tend" "$tclose") s after the close (status $rc)"
    else
      verdict="ended by itself after $(minus "$tend" "$t0") s (status $rc): ${said:-nothing said}"
    fi
  fi
  echo "$verdict; VmHWM $((hwm / 1024)) MiB"
}

ROWS=()
for c in "${CASES[@]}"; do
  l=$(load)
  log=$OUT/$c.drive.log
  echo "== $c (load $l)"
  if [ "$c" = kills ]; then
    "$HS" kills "$SECS" --client-cores "$CLIENT_CORES" --server-cores "$SERVER_CORES" --cap-mib "$CAP_MIB" >"$log" 2>&1
    ROWS+=("| $c | $l | $(field "$log" server | sed -n 's/.*(\([0-9]*\) a second).*/\1/p') | - | - | - | $(field "$log" hwm_mib) MiB | - | $(field "$log" kills); ended: $(field "$log" ended) | - |")
    echo "   $(field "$log" kills)"
    continue
  fi
  "$HS" drive "$c" "$SECS" --client-cores "$CLIENT_CORES" --server-cores "$SERVER_CORES" --cap-mib "$CAP_MIB" >"$log" 2>&1
  joined=$(field "$log" join)
  mem=$(field "$log" hwm_mib)
  [ "$mem" = - ] && mem="$(field "$log" rss_sampled_mib) (sampled)"
  if [ "${joined%% after*}" = joined ]; then
    ended=$(field "$log" ended)
  else
    ended="join: $joined"
  fi
  real=$(realClient "$c")
  if [ "${c#trickle_join}" != "$c" ]; then
    # The launcher's join too, as its joining page reads it.
    "$HS" launcher "$c" "$SECS" >"$OUT/$c.launcher.log" 2>&1
    ended="$ended; launcher: $(field "$OUT/$c.launcher.log" launcher)"
  fi
  sent=$(field "$log" server | sed -n 's/.*(\([0-9]*\) a second).*/\1/p')
  row="| $c | $l | ${sent:--} | $(field "$log" updates | sed 's/ / \/ /') | $(field "$log" frames | sed 's/ / \/ /') | $(field "$log" longest_ms) | $mem MiB | $(field "$log" applied) | $ended | $real |"
  ROWS+=("$row")
  echo "   $row"
done

echo
echo "Hostile server, ${SECS} s a case, client on cores $CLIENT_CORES, server on $SERVER_CORES; load average 1/5/15 min at each case's start."
echo "Sent/s: the server's ticks a second (fewer when the client stops reading). Updates and frames a second:"
echo "the slowest second and the median, after the first three (the window opening)."
echo
echo "| case | load | sent/s | updates/s slowest / median | frames/s slowest / median | longest update ms | client RSS peak | applied | client ended | vexal -connect |"
echo "|---|---|---|---|---|---|---|---|---|---|"
printf '%s\n' "${ROWS[@]}"
echo
echo "What each case sends:"
for c in "${CASES[@]}"; do echo "- $(grep -m1 '^hs.case: ' "$OUT/$c.drive.log" | sed 's/^hs.case: //')"; done
echo
echo "Processor time to decode each case's first message here (ms over 20 runs; load $(load)):"
echo
echo "| case | frame bytes | min | median | max | result |"
echo "|---|---|---|---|---|---|"
"$HS" refuse 20 | sed -n 's/^hs.refuse: \(.*\)$/| \1 |/p'
