#!/usr/bin/env bash
# Installs what Vexal needs on Debian 12, builds it, then plays or tests.
#   bash tools/setup.sh play   build and start the game on its built-in defaults
#   bash tools/setup.sh test   build the normal (Release) and the sanitizer configuration and run every test
# Safe to run again: installed packages and finished builds are skipped.
set -euo pipefail
cd "$(dirname "$0")/.."

mode=${1:-play}
jobs=$(nproc 2>/dev/null || echo 2)

packages=(g++ cmake ninja-build pkg-config lld
  libglfw3-dev libepoxy-dev libgl1-mesa-dri libfreetype-dev libpng-dev zlib1g-dev libstb-dev
  libdeflate-dev libsdl2-dev libtomlplusplus-dev nlohmann-json3-dev libcurl4-openssl-dev ca-certificates
  libgoogle-perftools-dev google-perftools libgtest-dev libbenchmark-dev
  xvfb xauth xdotool fonts-go xfonts-base)
if [ "$mode" = test ]; then
  packages+=(clang-14 libfuzzer-14-dev libclang-rt-14-dev)
fi

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "installing: ${missing[*]}"
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo=sudo
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

configure() { # dir, build type, extra cmake args...
  local dir=$1 type=$2
  shift 2
  # A folder configured before with another build type is switched over, not skipped.
  if [ -f "$dir/build.ninja" ] && grep -qx "CMAKE_BUILD_TYPE:STRING=$type" "$dir/CMakeCache.txt" 2>/dev/null; then
    return
  fi
  cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE="$type" "$@"
}

headless() { # runs a command with a virtual display when there is none
  export MESA_SHADER_CACHE_DIR=${MESA_SHADER_CACHE_DIR:-$(mktemp -d)}
  export SDL_AUDIODRIVER=${SDL_AUDIODRIVER:-dummy}
  if [ -n "${DISPLAY:-}" ] && [ -z "${CI:-}" ]; then
    "$@"
  else
    xvfb-run -a -s '-screen 0 1280x720x24 -noreset' "$@"
  fi
}

case "$mode" in
  play)
    # The optimised program: what players get is what the tests run.
    configure build-play Release -DVEXAL_TESTS=OFF -DVEXAL_BENCH=OFF
    cmake --build build-play --target vexal -j "$jobs"
    shift || true
    exec ./build-play/vexal "$@"
    ;;
  test)
    configure build Release
    # Line tables are all a sanitizer report needs, and full debug information is a sixth of
    # this build's compile time.
    configure build-asan Debug -DVEXAL_SANITIZE=ON -DVEXAL_BENCH=OFF -DCMAKE_CXX_FLAGS_DEBUG=-g1
    cmake --build build -j "$jobs"
    cmake --build build-asan -j "$jobs"
    if [ -x tools/fuzz.sh ]; then
      tools/fuzz.sh
    fi
    export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}
    export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
    echo "== tests (sanitizers: address, undefined)"
    if ! headless ctest --test-dir build-asan -j "$jobs" --output-on-failure --timeout 900; then
      # A test that passed and then met a fault of the leak checker's own tracer runs once more;
      # any other failure stands.
      awk -f tools/leak_checker_faults.awk build-asan/Testing/Temporary/LastTest.log || exit 1
      echo "== the leak checker itself failed after passing tests: those run again"
      headless ctest --test-dir build-asan --rerun-failed --output-on-failure --timeout 900
    fi
    echo "== tests"
    headless ctest --test-dir build -j "$jobs" --output-on-failure --timeout 900
    ;;
  *)
    echo "usage: bash tools/setup.sh play|test" >&2
    exit 2
    ;;
esac
