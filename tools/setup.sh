#!/usr/bin/env bash
# Installs what Vexal needs on Debian 12, builds it, then plays or tests.
#   bash tools/setup.sh play   build and start the game on its built-in defaults
#   bash tools/setup.sh test   build the normal (Release) and the sanitizer configuration and run every test
# Safe to run again: installed packages and finished builds are skipped. The packages are those of
# tools/packages.txt; the output of apt, the compilers and the tests goes to logs under build-logs/.
# VEXAL_JOBS=n runs n compiles (and tests) at a time instead of one per core.
set -euo pipefail
cd "$(dirname "$0")/.."

mode=${1:-play}
# VEXAL_JOBS caps the parallel compiles (and test runs): each compile takes about 0.65 GB.
jobs=${VEXAL_JOBS:-$(nproc 2>/dev/null || echo 2)}

# The one package list, shared with tools/package_check.sh.
packages=()
while read -r name only; do
  case "$name" in "" | "#"*) continue ;; esac
  if [ -z "$only" ] || [ "$only" = "$mode" ]; then
    packages+=("$name")
  fi
done <tools/packages.txt

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  # apt's progress and warnings go to a log: a fresh system prints thousands of lines.
  mkdir -p build-logs
  log=$PWD/build-logs/setup-apt.log
  echo "== installing ${#missing[@]} packages (and what they need; apt's output: $log):"
  echo "   ${missing[*]}"
  sudo=""
  if [ "$(id -u)" -ne 0 ]; then
    sudo=sudo
    sudo -v  # asks for the password here, not behind the log
  fi
  if ! { $sudo apt-get update &&
    $sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends "${missing[@]}"; } >"$log" 2>&1; then
    tail -n 30 "$log" >&2
    echo "setup.sh: installing failed; apt's output is in $log" >&2
    exit 1
  fi
  echo "== installed: $(grep -c '^Setting up ' "$log") packages"
fi

# The compilers' and the tests' own output goes to logs under build-logs/; the terminal gets
# one line a step, and the tail of the log when a step fails.
logged() { # name, command...
  local log=build-logs/$1.log
  shift
  if ! "$@" >"$log" 2>&1; then
    # Without the progress lines: the failures' own output and the summary.
    grep -v -e '^\[[0-9]*/[0-9]*\] ' -e ' Passed  *[0-9.]* sec$' -e '^ *Start  *[0-9]*: ' "$log" | tail -n 200 >&2
    echo "setup.sh: failed: $*; the whole output is in $log" >&2
    return 1
  fi
}

configure() { # dir, build type, extra cmake args...
  local dir=$1 type=$2
  shift 2
  # A folder configured before with another build type is switched over, not skipped.
  if [ -f "$dir/build.ninja" ] && grep -qx "CMAKE_BUILD_TYPE:STRING=$type" "$dir/CMakeCache.txt" 2>/dev/null; then
    return
  fi
  logged "configure-$dir" cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE="$type" "$@"
}

build() { # dir, what, cmake --build args...
  local dir=$1 what=$2 started=$SECONDS
  shift 2
  echo "== build: $what ($dir/; log: build-logs/build-$dir.log)"
  logged "build-$dir" cmake --build "$dir" -j "$jobs" "$@" || return
  if grep -q '^ninja: no work to do' "build-logs/build-$dir.log"; then
    echo "   up to date"
  else
    echo "   $(grep -c '^\[[0-9]*/[0-9]*\] ' "build-logs/build-$dir.log") steps in $((SECONDS - started)) s"
  fi
}

tests() { # dir, what
  local dir=$1 what=$2
  echo "== tests: $what ($dir/; log: build-logs/test-$dir.log)"
  logged "test-$dir" headless ctest --test-dir "$dir" -j "$jobs" --output-on-failure --timeout 900 "${@:3}" || return
  grep -E '^[0-9]+% tests passed|^Total Test time' "build-logs/test-$dir.log" | sed 's/^/   /'
}

# The sanitizer pass's rerun and the skip check (no_skips, sanitizer_tests), which CI checks on
# made-up logs.
. tools/test_passes.sh

# The tests' temporary files, the shader cache included, go to a folder of this run's own,
# removed when it ends.
scratch() {
  TMPDIR=$(mktemp -d "${TMPDIR:-/tmp}/vexal-test-XXXXXX")
  trap 'rm -rf "$TMPDIR"' EXIT
  export TMPDIR TEST_TMPDIR=$TMPDIR MESA_SHADER_CACHE_DIR=$TMPDIR/mesa-shader-cache
}

headless() { # runs a command on a virtual display, never on the user's own screen
  SDL_AUDIODRIVER=${SDL_AUDIODRIVER:-dummy} xvfb-run -a -s '-screen 0 1280x720x24 -noreset' "$@"
}

mkdir -p build-logs
case "$mode" in
  play)
    # The optimised program: what players get is what the tests run. `test` builds no such
    # copy (its Release build carries the tests and benchmarks), so the first `play` builds one.
    configure build-play Release -DVEXAL_TESTS=OFF -DVEXAL_BENCH=OFF
    build build-play "the game" --target vexal
    shift || true
    if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
      echo "setup.sh: the game is built (build-play/vexal) but needs a display, and there is none" >&2
      echo "  (DISPLAY and WAYLAND_DISPLAY are unset): run this command again from a desktop session." >&2
      exit 1
    fi
    exec ./build-play/vexal "$@"
    ;;
  test)
    configure build Release
    # Line tables are all a sanitizer report needs, and full debug information is a sixth of
    # this build's compile time.
    configure build-asan Debug -DVEXAL_SANITIZE=ON -DVEXAL_BENCH=OFF -DCMAKE_CXX_FLAGS_DEBUG=-g1
    build build "Release, with tests and benchmarks"
    build build-asan "sanitizers (address, undefined)"
    scratch
    if [ -x tools/fuzz.sh ]; then
      echo "== fuzz (build-fuzz/; log: build-logs/fuzz.log)"
      logged fuzz tools/fuzz.sh
      echo "   $(grep -c '^== fuzz ' build-logs/fuzz.log) targets, no findings"
    fi
    export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}
    export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
    sanitizer_tests
    tests build "Release"
    no_skips build-logs/test-build.log
    ;;
  *)
    echo "usage: bash tools/setup.sh play|test" >&2
    exit 2
    ;;
esac
