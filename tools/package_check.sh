#!/usr/bin/env bash
# Fails when a build or the tests used a system file that the packages of tools/packages.txt do
# not bring on a fresh Debian 12 (minbase) system, even where the machine has that file's package
# preinstalled.
#   tools/package_check.sh [--list FILE] [build folder...]   (default: build build-asan build-fuzz)
#   tools/package_check.sh --self-test [build folder...]
# The files: the headers in each build's dependency records, the files its link commands name
# (the compiler driver's own runtime files and libraries included), the libraries its programs
# load, the files its build lines read (embedded fonts) and the CMake package, pkg-config and
# program files its configure step found. Each is mapped to its package (dpkg -S) and must be in
# the closure of the list's packages (Depends and Pre-Depends, as --no-install-recommends installs
# them) or in what a minbase system has (Essential and required packages, apt, and theirs).
# The programs and files the tests and the game use at run time (tools/runtime.txt) are mapped
# alike, and must come from a package the list names itself, or from a minbase system.
# --self-test checks the checker: run on a copy of the list without packages that the builds and
# the tests are known to use, it must fail and name each of them.
set -euo pipefail
self=$(realpath "$0")
cd "$(dirname "$0")/.."
root=$PWD
list=tools/packages.txt
runtime=tools/runtime.txt

self_test=0
dirs=()
while [ $# -gt 0 ]; do
  case "$1" in
    --list) list=$2; shift 2 ;;
    --self-test) self_test=1; shift ;;
    *) dirs+=("$1"); shift ;;
  esac
done
[ ${#dirs[@]} -gt 0 ] || dirs=(build build-asan build-fuzz)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

if [ "$self_test" = 1 ]; then
  # One a build reads (the test framework's headers) and each that only the tests' run needs.
  dropped=(libgtest-dev xvfb xauth xdotool google-perftools ca-certificates libgl1-mesa-dri)
  printf '%s\n' "${dropped[@]}" >"$work/dropped"
  awk -v dropped="$work/dropped" 'BEGIN { while ((getline p < dropped) > 0) out[p] = 1 } !($1 in out)' "$list" >"$work/cut"
  echo "== package check, self-test: a list without ${dropped[*]} must fail"
  status=0
  bash "$self" --list "$work/cut" "${dirs[0]}" >"$work/self-test.log" 2>&1 || status=$?
  unnamed=()
  for p in "${dropped[@]}"; do
    grep -q "^MISSING $p: " "$work/self-test.log" || unnamed+=("$p")
  done
  if [ "$status" -ne 1 ] || [ ${#unnamed[@]} -gt 0 ]; then
    cat "$work/self-test.log" >&2
    echo "package_check.sh: broken: on a list without ${dropped[*]} it exited $status (want 1)${unnamed[*]:+ and did not name ${unnamed[*]}}" >&2
    exit 1
  fi
  echo "   ok: it failed (exit 1) and named all ${#dropped[@]}"
  exit 0
fi

# Prints the system files one build folder used, one a line, as "kind<TAB>path".
files_of() { # dir
  local dir=$1
  # Headers: every object's recorded dependencies.
  ninja -C "$dir" -t deps 2>/dev/null | awk '/^ +\//{print "header\t" $1}' || true
  # Files the build lines name: libraries on link lines, embedded fonts, the compilers.
  ninja -C "$dir" -t commands 2>/dev/null >"$work/commands"
  # (Not the files CMake itself read to configure, which list what it merely looked at: an
  # optional include or a quiet find that a fresh system skips.)
  awk '/\$$/ {line = line substr($0, 1, length($0) - 1); next} {print line $0; line = ""}' "$dir/build.ninja" |
    grep -v -e ': RERUN_CMAKE ' -e ': phony' | cat - "$work/commands" | grep -o '/[^ "$:;]*' | awk '{print "build\t" $0}' || true
  # The compiler driver's implicit link files (C runtime, libstdc++, sanitizer and fuzzer
  # runtimes), once per distinct set of driver options that change them.
  sed 's/^: && //' "$work/commands" | awk '/ -o [^ ]*/ && !/ -c /' >"$work/links"
  while read -r cxx rest; do
    opts=$(grep -oE -- '-fsanitize=[^ ]+|-fuse-ld=[^ ]+|-pthread|-static[^ ]*|-shared' <<<"$rest" | sort -u | tr '\n' ' ')
    echo "$cxx $opts"
  done <"$work/links" | sort -u | while read -r cxx opts; do
    cxx=$(cd "$dir" && command -v "$cxx" || echo "$cxx")
    # shellcheck disable=SC2086
    "$cxx" $opts -### -x c++ /dev/null -o /dev/null 2>&1 | grep '^ ' | tail -n 1 | tr -s ' ' '\n' | tr -d '"' | sed '/^$/d' >"$work/driver"
    grep '^/' "$work/driver" | awk '{print "link\t" $0}'
    # The linker that -fuse-ld picks.
    for ld in $(grep -o -- '-fuse-ld=[^ ]*' <<<"$opts" | cut -d= -f2); do
      echo "link	$(command -v "ld.$ld" || echo "ld.$ld")"
    done
    # -l libraries, found as the linker would: shared first, in the -L folders.
    mapfile -t libdirs < <(sed -n 's/^-L//p' "$work/driver")
    for l in $({ sed -n 's/^-l//p' "$work/driver"; grep -o -- ' -l[A-Za-z0-9_+.-]*' "$work/links" | cut -c4-; } | sort -u); do
      for d in "${libdirs[@]}" /usr/lib/x86_64-linux-gnu /lib/x86_64-linux-gnu /usr/lib /lib; do
        if [ -e "$d/lib$l.so" ]; then echo "link	$d/lib$l.so"; break; fi
        if [ -e "$d/lib$l.a" ]; then echo "link	$d/lib$l.a"; break; fi
      done
    done
  done
  # Shared libraries the built programs load.
  find "$dir" -type f -perm -u+x -size +8k 2>/dev/null |
    xargs -r readelf -d 2>/dev/null | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p' | sort -u >"$work/needed"
  ldconfig -p | awk -v f="$work/needed" 'BEGIN{while((getline n<f)>0) want[n]=1}
    $1 in want && /x86-64/ && !seen[$1]++ {print "loaded\t" $NF}'
  # What configure found: the programs it runs, the CMake packages' config files and the
  # pkg-config modules' .pc files. (Other find results need not be used: the libraries the
  # build links are on its link lines.)
  sed -nE 's/^(CMAKE_(C|CXX|ASM)_COMPILER|CMAKE_MAKE_PROGRAM|CMAKE_AR|CMAKE_RANLIB|PKG_CONFIG_EXECUTABLE):[A-Z]+=(\/.*)/\3/p' \
    "$dir/CMakeCache.txt" | awk '{print "cmake\t" $0}'
  sed -n 's/^[A-Za-z0-9_]*_DIR:PATH=\(\/.*\)/\1/p' "$dir/CMakeCache.txt" | while read -r p; do
    if [ -d "$p" ]; then
      find "$p" -maxdepth 1 \( -name '*[Cc]onfig.cmake' -o -name '*-config.cmake' \) | awk '{print "cmake\t" $0}'
    fi
  done
  # The pkg-config modules looked up as REQUIRED (a quiet look-up inside a CMake module may
  # find nothing on a fresh system, and nothing is lost).
  sed -n 's/^__pkg_config_arguments_\([A-Za-z0-9_]*\):INTERNAL=\(.*;\)*REQUIRED;.*/\1/p' "$dir/CMakeCache.txt" | while read -r prefix; do
    sed -n "s/^__pkg_config_arguments_$prefix:INTERNAL=//p" "$dir/CMakeCache.txt" | tr ';' '\n' |
      grep -vx 'REQUIRED\|QUIET\|IMPORTED_TARGET\|GLOBAL\|NO_CMAKE_PATH\|NO_CMAKE_ENVIRONMENT_PATH' |
      sed 's/[<>=].*//' | xargs -r pkg-config --path 2>/dev/null | awk '{print "cmake\t" $0}' || true
  done
}

# Keeps the files outside the checkout (and outside the one a build folder was configured from) that
# are files (folders belong to many packages), with ".." taken out of their path.
system_files() { # [source tree]
  local src=${1:-$root}
  awk -F'\t' -v root="$root/" -v src="$src/" 'index($2, root) != 1 && index($2, src) != 1 && $2 !~ /^\/(proc|sys|dev|tmp)\// && !seen[$2]++' >"$work/raw"
  { cut -f2 "$work/raw" | xargs -r -d '\n' stat -L -c '%F	%n' 2>/dev/null || true; } | awk -F'\t' '$1 == "regular file" {print $2}' >"$work/regular"
  xargs -r -a "$work/regular" -d '\n' realpath -s -m -- | paste "$work/regular" - >"$work/canonical"
  awk -F'\t' -v root="$root/" -v src="$src/" -v canonical="$work/canonical" '
    BEGIN { while ((getline l < canonical) > 0) { split(l, c, "\t"); to[c[1]] = c[2] } }
    ($2 in to) && index(to[$2], root) != 1 && index(to[$2], src) != 1 { print $1 "\t" to[$2] }' "$work/raw" | sort -u -t$'\t' -k2,2
}

echo "== package check: the files the builds and the tests used against $list"
: >"$work/all"
for dir in "${dirs[@]}"; do
  if [ ! -f "$dir/build.ninja" ]; then
    echo "package_check.sh: $dir/ is not a configured build" >&2
    exit 2
  fi
  files=$work/files-${dir//\//_}
  files_of "$dir" >"$work/found"
  system_files "$(sed -n 's/^CMAKE_HOME_DIRECTORY:INTERNAL=//p' "$dir/CMakeCache.txt")" <"$work/found" >"$files"
  awk -F'\t' -v d="$dir" '{n[$1]++} END{printf "   %-11s %5d files: %d headers, %d link, %d loaded, %d build lines, %d configure\n",
    d "/", NR, n["header"], n["link"], n["loaded"], n["build"], n["cmake"]}' "$files"
  # A folder that was configured but never built, or whose dependency records are gone, would
  # pass with nothing checked.
  if ! grep -q $'^header\t/usr/include/c++/' "$files" || ! grep -q $'^link\t' "$files" || ! grep -q $'^loaded\t' "$files"; then
    echo "package_check.sh: $dir/ has no dependency records of the standard headers (ninja -t deps), link files" >&2
    echo "  or built programs, so there is nothing to check: build it first" >&2
    exit 1
  fi
  awk -F'\t' -v d="$dir" '{print d "\t" $2}' "$files" >>"$work/all"
done

# The run-time needs: programs as the tests find them on PATH, files by path.
: >"$work/found"
while read -r entry _; do
  case "$entry" in "" | "#"*) continue ;; esac
  if [[ $entry == /* ]]; then
    found=$(compgen -G "$entry" | head -n 1 || true)
  else
    found=$(command -v "$entry" || true)
  fi
  if [[ $found != /* ]] || [ ! -e "$found" ]; then
    echo "package_check.sh: the tests need $entry ($runtime), and this machine has none" >&2
    exit 1
  fi
  printf 'runtime\t%s\n' "$found" >>"$work/found"
done <"$runtime"
system_files <"$work/found" >"$work/files-runtime"
printf '   %-11s %5d files: programs and files the tests and the game use at run time (%s)\n' \
  "run time" "$(wc -l <"$work/files-runtime")" "$runtime"
awk -F'\t' '{print "(run time)\t" $2}' "$work/files-runtime" >>"$work/all"

# Each file's owners. The /usr merge keeps some files listed under /lib while they are read
# through /usr/lib (and the other way), and alternatives reach them through symlinks: both
# spellings and the resolved path are asked.
cut -f2 "$work/all" | sort -u >"$work/paths"
xargs -r -a "$work/paths" -d '\n' realpath -m -- | paste "$work/paths" - >"$work/resolved"
# Each spelling asked with the path it stands for, so an answer for either counts.
awk -F'\t' '{
    n = split($1 "\t" $2, q, "\t")
    for (i = 1; i <= n; i++) {
      print q[i] "\t" $1
      if (q[i] ~ /^\/usr\/(lib|bin|sbin)\//) print substr(q[i], 5) "\t" $1
      else if (q[i] ~ /^\/(lib|lib64|bin|sbin)\//) print "/usr" q[i] "\t" $1
    }
  }' "$work/resolved" | sort -u >"$work/spellings"
cut -f1 "$work/spellings" | sort -u >"$work/asked"
xargs -a "$work/asked" -d '\n' dpkg -S 2>/dev/null | grep -v '^diversion by' >"$work/owners" || true

# The closure of the list and of a minbase system, over the installed packages' records.
awk -v mode=test '$1 !~ /^#/ && NF && ($2 == "" || $2 == mode) {print $1}' "$list" >"$work/listed"
dpkg-query -W -f='${Package}\t${db:Status-Abbrev}\t${Priority}\t${Essential}\t${Provides}\t${Pre-Depends}, ${Depends}\n' >"$work/status"
awk -F'\t' -v listed="$work/listed" -v out="$work/closure" '
  function strip(s) { gsub(/\([^)]*\)|\[[^]]*\]|<[^>]*>|:[a-z0-9]+/, "", s); gsub(/[ \t]/, "", s); return s }
  function real(p) { return (p in installed) ? p : ((p in provider) ? provider[p] : "") }
  function add(p, set,   groups, n, i, alts, m, j, pick, q) {
    if (p == "" || (set SUBSEP p) in in_set) return
    in_set[set, p] = 1
    n = split(deps[p], groups, ",")
    for (i = 1; i <= n; i++) {
      if (strip(groups[i]) == "") continue
      m = split(groups[i], alts, "|")
      # apt takes the first alternative it can; one already taken stands for the group.
      pick = ""
      for (j = 1; j <= m; j++) { q = real(strip(alts[j])); if (q != "" && (set SUBSEP q) in in_set) { pick = q; break } }
      for (j = 1; j <= m && pick == ""; j++) pick = real(strip(alts[j]))
      add(pick, set)
    }
  }
  $2 ~ /^.i/ {
    installed[$1] = 1; deps[$1] = $6
    if ($3 == "required" || $4 == "yes") base[$1] = 1
    n = split($5, pr, ",")
    for (i = 1; i <= n; i++) { v = strip(pr[i]); if (v != "" && !(v in provider)) provider[v] = $1 }
  }
  END {
    while ((getline p < listed) > 0) {
      if (!(p in installed)) { print "not installed\t" p > out; continue }
      add(p, "list")
    }
    add("apt", "base")
    for (p in base) add(p, "base")
    for (k in in_set) { split(k, s, SUBSEP); print s[1] "\t" s[2] > out }
  }' "$work/status"
not_installed=$(awk -F'\t' '$1 == "not installed" {print $2}' "$work/closure" | tr '\n' ' ')
if [ -n "$not_installed" ]; then
  echo "package_check.sh: listed but not installed, so the builds did not run as set up: $not_installed" >&2
  exit 1
fi
echo "   closure: $(grep -c '^list' "$work/closure") packages from the $(wc -l <"$work/listed") listed; a minbase system: $(grep -c '^base' "$work/closure")"

# Every file must have an owner in either closure; a run-time need, one the list names itself or
# a minbase system has.
awk -F'\t' -v closure="$work/closure" -v owners="$work/owners" -v spellings="$work/spellings" -v listed="$work/listed" '
  BEGIN {
    while ((getline l < closure) > 0) { split(l, c, "\t"); ok[c[2]] = 1; if (c[1] == "base") base[c[2]] = 1 }
    while ((getline l < listed) > 0) named[l] = 1
    while ((getline l < spellings) > 0) { split(l, s, "\t"); canon[s[1]] = canon[s[1]] " " s[2] }
    while ((getline l < owners) > 0) {
      i = index(l, ": "); path = substr(l, i + 2); n = split(substr(l, 1, i - 1), ps, ", ")
      m = split(canon[path], cs, " ")
      for (k = 1; k <= m; k++) for (j = 1; j <= n; j++) { sub(/:.*/, "", ps[j]); owner[cs[k]] = owner[cs[k]] " " ps[j] }
    }
  }
  {
    dir = $1; path = $2; where = (dir == "(run time)" ? dir ": " : dir "/: ")
    if (!(path in owner)) { bad["(no package)"] = bad["(no package)"] "\n      " where path; nbad["(no package)"]++; next }
    n = split(owner[path], ps, " "); good = 0; from = ""
    for (j = 1; j <= n; j++) {
      if (dir == "(run time)" ? ((ps[j] in named) || (ps[j] in base)) : (ps[j] in ok)) good = 1; else from = ps[j]
    }
    if (good) { used[owner1(ps[1])]++; next }
    if (nbad[from]++ < 3) bad[from] = bad[from] "\n      " where path
  }
  function owner1(p) { return p }
  END {
    for (p in used) npk++
    printf "   the files come from %d packages\n", npk
    for (p in bad) {
      printf "MISSING %s: %d file%s%s%s\n", p, nbad[p], (nbad[p] == 1 ? "" : "s"), bad[p],
        (nbad[p] > 3 && p != "(no package)" ? "\n      ..." : "")
      missing = 1
    }
    exit missing
  }' "$work/all" || {
  echo "package_check.sh: the builds or the tests used files that $list does not bring on a fresh system;" >&2
  echo "  add the package that brings them (or the one that depends on it) to $list; for a run-time" >&2
  echo "  need ($runtime), the package that brings it" >&2
  exit 1
}
echo "   ok: every file comes from a package that $list brings, or from a minbase system"
