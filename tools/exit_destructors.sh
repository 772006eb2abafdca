#!/usr/bin/env bash
# Fails when an object of the given static libraries registers a destructor to run at exit: a
# static or global whose type has a non-trivial destructor (a table, string, map or shared
# pointer). Threads that outlive main (a connection's writers and readers, the poller, the
# closer) keep running while the process ends, and would read such a static after exit freed it;
# what they may reach is made once and never destroyed (`static const T& t = *new T(...)`), or is
# trivially destructible. The compiler registers those destructors with __cxa_atexit, so an object
# that calls it holds one: this reads the objects the build made, whatever the compiler and flags.
#   tools/exit_destructors.sh lib.a...
#   tools/exit_destructors.sh --expect NAME lib.a...   (passes only when it fails and names NAME)
set -euo pipefail

if [ "${1:-}" = "--expect" ]; then
  [ $# -gt 2 ] || { echo "usage: $0 --expect NAME lib.a..." >&2; exit 2; }
  name=$2
  shift 2
  status=0
  out=$("$0" "$@" 2>&1) || status=$?
  if [ "$status" -eq 1 ] && grep -qF "$name" <<<"$out"; then
    echo "exit_destructors: found $name, as it should"
    exit 0
  fi
  echo "$out"
  echo "exit_destructors: status $status, and $name not named: the check finds nothing" >&2
  exit 1
fi

[ $# -gt 0 ] || { echo "usage: $0 lib.a..." >&2; exit 2; }
for tool in nm objdump; do
  command -v "$tool" >/dev/null || { echo "exit_destructors: $tool not found (binutils)" >&2; exit 2; }
done

failed=0
objects=0
for lib in "$@"; do
  [ -f "$lib" ] || { echo "exit_destructors: no library $lib" >&2; exit 2; }
  members=$(ar t "$lib" | grep -c '\.o$' || true)
  objects=$((objects + members))
  # "lib:member: U __cxa_atexit" for each object that registers one.
  flagged=$(nm -A "$lib" 2>/dev/null | sed -n 's/^[^:]*:\([^:]*\): *U __cxa_atexit$/\1/p' | sort -u)
  [ -n "$flagged" ] || continue
  # Name each registration by the relocations just before its call: the static's own symbol
  # ("f()::t", or a section for a file's global) and the destructor it registers. <iostream>'s
  # own initializer (GCC before 13) is no table of ours.
  found=$(objdump -r -C "$lib" | awk -v want="$(echo "$flagged" | tr '\n' ' ')" '
    BEGIN { n = split(want, w, " "); for (i = 1; i <= n; i++) keep[w[i]] = 1 }
    /^[^ \t].*:[ \t]+file format / { member = $1; sub(/:$/, "", member); nrel = 0; next }
    /^RELOCATION RECORDS/ { nrel = 0; next }
    / R_X86_64_/ {
      sym = $0; sub(/^[0-9a-f]+ +R_X86_64_[A-Z0-9_]+ +/, "", sym); sub(/[-+]0x[0-9a-f]+$/, "", sym)
      if (sym == "__cxa_atexit") {
        if (!(member in keep)) next
        dtor = ""; obj = ""
        for (i = nrel - 1; i >= 0 && i >= nrel - 4; i--) {
          if (rel[i] ~ /~/) { if (dtor == "") dtor = rel[i] } else if (obj == "") obj = rel[i]
        }
        if (dtor ~ /ios_base::Init::~Init/) next
        if (obj ~ /^\./) obj = "a static of the file (global, or local to a function)"
        print "  " member ": " obj " (" (dtor == "" ? "a destructor" : dtor) ")"
      } else if (sym != "__dso_handle") {
        rel[nrel++] = sym
      }
    }' | sort -u)
  if [ -n "$found" ]; then
    echo "$lib: statics destroyed at exit:"
    echo "$found"
    failed=1
  fi
done

if [ "$failed" -ne 0 ]; then
  echo "exit_destructors: make them once and never destroy them (static const T& t = *new T(...))," \
    "or make them trivially destructible" >&2
  exit 1
fi
[ "$objects" -gt 0 ] || { echo "exit_destructors: no objects in $*" >&2; exit 1; }
echo "exit_destructors: $# libraries, $objects objects, no static destroyed at exit"
