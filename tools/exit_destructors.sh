#!/usr/bin/env bash
# Fails when an object of the given static libraries registers a destructor to run at exit: a
# static or global whose type has a non-trivial destructor (a table, string, map or shared
# pointer). Threads that outlive main (a connection's writers and readers, the poller, the
# closer) keep running while the process ends, and would read such a static after exit freed it;
# what they may reach is made once and never destroyed (`static const T& t = *new T(...)`), or is
# trivially destructible. The compiler registers those destructors with __cxa_atexit, so an object
# that calls it holds one: this reads the objects the build made, whatever the compiler and flags.
#   tools/exit_destructors.sh lib.a...
set -euo pipefail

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
  # Name each registration by the function that makes it (a function-local static's own function,
  # or the file's initializer for a global), the destructor it registers and, with debug
  # information, the source line. <iostream>'s own initializer (GCC before 13) is no table of ours.
  found=$(objdump -dlr --no-show-raw-insn -C "$lib" | awk -v want="$(echo "$flagged" | tr '\n' ' ')" '
    BEGIN { n = split(want, w, " "); for (i = 1; i <= n; i++) keep[w[i]] = 1 }
    /^[^ \t].*:[ \t]+file format / { member = $1; sub(/:$/, "", member); next }
    /^[0-9a-f]+ <.*>:$/ { fn = $0; sub(/^[0-9a-f]+ /, "", fn); dtor = ""; line = ""; next }
    /^\/.*:[0-9]+/ { line = $1; next }
    /R_X86_64_/ && /~/ { dtor = $0; sub(/^.*R_X86_64_[A-Z0-9_]+[ \t]+/, "", dtor); sub(/[-+]0x[0-9a-f]+$/, "", dtor); next }
    /call.*__cxa_atexit|R_X86_64_.*__cxa_atexit/ && (member in keep) && !seen[member, fn, dtor, line]++ {
      if (dtor ~ /ios_base::Init::~Init/) next
      print "  " member ": " fn " registers " (dtor == "" ? "a destructor" : dtor) (line == "" ? "" : " at " line)
    }')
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
