#!/usr/bin/env bash
# How setup.sh test reads its test passes: the sanitizer pass run again where only the leak
# checker's own tracer failed it, and the skip check over every pass's log. Sourced by setup.sh,
# which supplies `tests` (one ctest pass of a build, its output in build-logs/test-DIR.log).
#   bash tools/test_passes.sh --self-test   runs these checks on made-up logs: a skip in either
#                                           sanitizer pass must fail CI, a clean rerun must not
passes_tools=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)

# A test that skipped itself did not run: on a developer's machine that lacks a tool this says so;
# under CI (CI=true) it fails the run, so CI cannot stay green by running fewer tests. Every pass
# of a build's tests counts: a pass run again for the leak checker keeps the first pass's log.
no_skips() { # logs...
  local skipped
  # No skip is grep's failure: not the script's.
  skipped=$({ grep -h ' (Skipped)$' "$@" 2>/dev/null || true; } | sed 's/^[[:space:]]*/      /' | sort -u)
  [ -n "$skipped" ] || return 0
  echo "   skipped: $(wc -l <<<"$skipped") tests:"
  echo "$skipped"
  if [ "${CI:-}" = true ]; then
    echo "setup.sh: tests skipped themselves under CI=true; the whole output is in $*" >&2
    exit 1
  fi
}

# The sanitizer build's tests. A test that passed and then met a fault of the leak checker's own
# tracer runs once more; any other failure stands. The skips of both passes count.
sanitizer_tests() {
  local logs=(build-logs/test-build-asan.log)
  rm -f build-logs/test-build-asan-first.log
  if ! tests build-asan "sanitizers (address, undefined)"; then
    awk -f "$passes_tools/leak_checker_faults.awk" build-asan/Testing/Temporary/LastTest.log || exit 1
    echo "== the leak checker itself failed after passing tests: those run again"
    cp build-logs/test-build-asan.log build-logs/test-build-asan-first.log
    logs+=(build-logs/test-build-asan-first.log)
    tests build-asan "sanitizers, the tests the leak checker failed" --rerun-failed || exit 1
  fi
  no_skips "${logs[@]}"
}

# Made-up passes for the self-test: each pass writes its log (with a skip when asked) and, when
# it fails, a ctest LastTest.log whose one failed test met the leak checker's fault after passing
# (or failed for its own reasons).
fake_passes() { # first pass: ok|checker|own; skip in: none|first|rerun
  fake_first=$1 fake_skip=$2
  tests() { # dir, what, ctest args...
    local rerun=0 log=build-logs/test-$1.log
    [ "${3:-}" = --rerun-failed ] && rerun=1
    echo "100% tests passed, 0 tests failed out of 2" >"$log"
    if { [ "$fake_skip" = first ] && [ $rerun = 0 ]; } || { [ "$fake_skip" = rerun ] && [ $rerun = 1 ]; }; then
      printf 'The following tests did not run:\n\t  7 - app_test.CommandLine.Screenshot (Skipped)\n' >>"$log"
    fi
    [ $rerun = 0 ] && [ "$fake_first" != ok ] || return 0
    local tail='[  PASSED  ] 1 test.
==1==LeakSanitizer has encountered a fatal error.'
    [ "$fake_first" = own ] && tail='[  FAILED  ] 1 test.'
    cat >"$1/Testing/Temporary/LastTest.log" <<EOF
1/2 Testing: server_test.Arena.Joins
1/2 Test: server_test.Arena.Joins
Output:
----------------------------------------------------------
$tail
<end of output>
Test time =   1.00 sec
----------------------------------------------------------
Test Failed.
EOF
    return 1
  }
}

passes_self_test() {
  local work status fails=0
  work=$(mktemp -d)
  # One case a line: the first pass, where a test skips, and the exit status CI must see.
  while read -r first skip want; do
    rm -rf "$work/run"
    mkdir -p "$work/run/build-logs" "$work/run/build-asan/Testing/Temporary"
    status=0
    (cd "$work/run" && fake_passes "$first" "$skip" && CI=true sanitizer_tests) >"$work/out" 2>&1 || status=$?
    if [ "$status" != "$want" ]; then
      cat "$work/out" >&2
      echo "test_passes.sh: broken: first pass $first, a skip in the $skip pass: exit $status (want $want)" >&2
      fails=1
    elif [ "$skip" != none ] && ! grep -q 'app_test.CommandLine.Screenshot (Skipped)' "$work/out"; then
      cat "$work/out" >&2
      echo "test_passes.sh: broken: first pass $first, a skip in the $skip pass is not named" >&2
      fails=1
    fi
  done <<'EOF'
ok none 0
ok first 1
checker none 0
checker first 1
checker rerun 1
own none 1
EOF
  rm -rf "$work"
  [ $fails = 0 ] || exit 1
  echo "   ok: a skip in either sanitizer pass fails CI, the leak checker's own fault is run again, and any other failure stands"
}

if [ "${BASH_SOURCE[0]}" = "$0" ]; then
  set -euo pipefail
  case "${1:-}" in
    --self-test)
      echo "== test passes, self-test: made-up sanitizer passes"
      passes_self_test
      ;;
    *)
      echo "usage: bash tools/test_passes.sh --self-test" >&2
      exit 2
      ;;
  esac
fi
