#!/usr/bin/env bash
# Fails when a build used a system file that the packages of tools/packages.txt do not bring on a
# fresh Debian 12 (minbase) system, even where the machine has that file's package preinstalled.
#   tools/package_check.sh [build folder...]   (default: build build-asan build-fuzz)
# The files: the headers in each build's dependency records, the files its link commands name
# (the compiler driver's own runtime files and libraries included), the libraries its programs
# load, the files its build lines read (embedded fonts) and the CMake package, pkg-config and
# program files its configure step found. Each is mapped to its package (dpkg -S) and must be in
# the closure of the list's packages (Depends and Pre-Depends, as --no-install-recommends installs
# them) or in what a minbase system has (Essential and required packages, apt, and theirs).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
list=tools/packages.txt

dirs=("$@")
[ ${#dirs[@]} -gt 0 ] || dirs=(build build-asan build-fuzz)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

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

# Keeps the files outside the checkout that are files (folders belong to many packages), with
# ".." taken out of their path.
system_files() {
  awk -F'\t' -v root="$root/" 'index($2, root) != 1 && $2 !~ /^\/(proc|sys|dev|tmp)\// && !seen[$2]++' >"$work/raw"
  { cut -f2 "$work/raw" | xargs -r -d '\n' stat -L -c '%F	%n' 2>/dev/null || true; } | awk -F'\t' '$1 == "regular file" {print $2}' >"$work/regular"
  xargs -r -a "$work/regular" -d '\n' realpath -s -m -- | paste "$work/regular" - >"$work/canonical"
  awk -F'\t' -v root="$root/" -v canonical="$work/canonical" '
    BEGIN { while ((getline l < canonical) > 0) { split(l, c, "\t"); to[c[1]] = c[2] } }
    ($2 in to) && index(to[$2], root) != 1 { print $1 "\t" to[$2] }' "$work/raw" | sort -u -t$'\t' -k2,2
}

echo "== package check: the files the builds used against $list"
: >"$work/all"
for dir in "${dirs[@]}"; do
  if [ ! -f "$dir/build.ninja" ]; then
    echo "package_check.sh: $dir/ is not a configured build" >&2
    exit 2
  fi
  files_of "$dir" | system_files >"$work/files-${dir//\//_}"
  awk -F'\t' -v d="$dir" '{n[$1]++} END{printf "   %-11s %5d files: %d headers, %d link, %d loaded, %d build lines, %d configure\n",
    d "/", NR, n["header"], n["link"], n["loaded"], n["build"], n["cmake"]}' "$work/files-${dir//\//_}"
  awk -F'\t' -v d="$dir" '{print d "\t" $2}' "$work/files-${dir//\//_}" >>"$work/all"
done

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

# Every file must have an owner in either closure.
awk -F'\t' -v closure="$work/closure" -v owners="$work/owners" -v spellings="$work/spellings" '
  BEGIN {
    while ((getline l < closure) > 0) { split(l, c, "\t"); ok[c[2]] = c[1] }
    while ((getline l < spellings) > 0) { split(l, s, "\t"); canon[s[1]] = canon[s[1]] " " s[2] }
    while ((getline l < owners) > 0) {
      i = index(l, ": "); path = substr(l, i + 2); n = split(substr(l, 1, i - 1), ps, ", ")
      m = split(canon[path], cs, " ")
      for (k = 1; k <= m; k++) for (j = 1; j <= n; j++) { sub(/:.*/, "", ps[j]); owner[cs[k]] = owner[cs[k]] " " ps[j] }
    }
  }
  {
    dir = $1; path = $2
    if (!(path in owner)) { bad["(no package)"] = bad["(no package)"] "\n      " dir "/: " path; nbad["(no package)"]++; next }
    n = split(owner[path], ps, " "); good = 0; from = ""
    for (j = 1; j <= n; j++) { if (ps[j] in ok) good = 1; else from = ps[j] }
    if (good) { used[owner1(ps[1])]++; next }
    if (nbad[from]++ < 3) bad[from] = bad[from] "\n      " dir "/: " path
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
  echo "package_check.sh: the builds used files that $list does not bring on a fresh system;" >&2
  echo "  add the package that brings them (or the one that depends on it) to $list" >&2
  exit 1
}
echo "   ok: every file comes from a package that $list brings, or from a minbase system"
