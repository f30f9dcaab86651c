#!/usr/bin/env bash
# Rebuilds what the matching tests run, then runs them. ctest alone runs
# whatever the last build left, so after an edit it would test the old code.
#
#   tests/run-one.sh <build-dir> <ctest regex>     (make check T=<regex>)
#
# A case's program is the target of the same name in the build tree that
# holds it (the ThreadSanitizer tree for tsan.<case>); a case given a whole
# tree builds all of it; the fuzz and packaging scripts build what they use
# themselves. A regex that matches no case yet (a test just written) builds
# the whole tree first, which registers it.
set -euo pipefail
usage="usage: run-one.sh <build-dir> <ctest regex>"
build=$(cd "${1:?$usage}" && pwd)
regex=${2:?$usage}
jobs=${JOBS:-$(nproc)}
step="$(dirname "${BASH_SOURCE[0]}")/../tools/logged-step.sh"

# The matching cases as ctest lists them: "N: Test command: ..." and
# "  Test #N: name".
listing() { ctest --test-dir "$build" -N -V -R "$regex"; }

# tree_of PATH: the CMake build tree that holds PATH.
tree_of() {
  local dir=$1
  while [ "$dir" != / ] && [ ! -f "$dir/CMakeCache.txt" ]; do dir=$(dirname "$dir"); done
  echo "$dir"
}

cases=$(listing)
if ! grep -q '^ *Test #' <<<"$cases"; then
  "$step" "$build/check.log" "No case matches '$regex' yet: building all of $build" \
    cmake --build "$build" -j"$jobs"
  cases=$(listing)
  if ! grep -q '^ *Test #' <<<"$cases"; then
    echo "No test matches '$regex' (ctest --test-dir $build -N lists them)" >&2
    exit 1
  fi
fi

# "tree|target" for each program to build; "tree|" for a whole tree.
declare -A wanted=()
while read -r word; do
  word=${word//\"/}
  case $word in "$build" | "$build"/*) ;; *) continue ;; esac
  tree=$(tree_of "$word")
  if [ "$word" = "$tree" ]; then
    wanted["$tree|"]=1
  elif [ -f "$word" ] && [ -x "$word" ]; then
    wanted["$tree|$(basename "$word")"]=1
  fi
done < <(sed -n 's/^[0-9]*: Test command: //p' <<<"$cases" | tr ' ' '\n')
# A program that was never built stands in the list as <target>_NOT_BUILT
# until its cases are known; with a prefix (tsan.<target>_NOT_BUILT) it
# belongs to a nested tree, which building the whole tree builds too.
unbuilt=()
while read -r target; do
  case $target in
    *.*) wanted["$build|"]=1 ;;
    *)
      wanted["$build|$target"]=1
      unbuilt+=("$target")
      ;;
  esac
done < <(sed -n 's/^ *Test *#[0-9]*: \(.*\)_NOT_BUILT$/\1/p' <<<"$cases")

declare -A targets=()
for key in "${!wanted[@]}"; do
  tree=${key%%|*}
  target=${key#*|}
  if [ -z "$target" ]; then
    targets[$tree]=all
  elif [ "${targets[$tree]:-}" != all ]; then
    targets[$tree]="${targets[$tree]:-} $target"
  fi
done
for tree in "${!targets[@]}"; do
  if [ "${targets[$tree]}" = all ]; then
    "$step" "$tree/check.log" "Building all of $tree" cmake --build "$tree" -j"$jobs"
  else
    # shellcheck disable=SC2086 # one word per target
    "$step" "$tree/check.log" "Building${targets[$tree]} in $tree" \
      cmake --build "$tree" -j"$jobs" --target ${targets[$tree]}
  fi
done

# The cases of a program built just now are known only now: they run too,
# by their exact names.
if [ "${#unbuilt[@]}" -gt 0 ]; then
  names=$(ctest --test-dir "$build" -N -V | awk -v programs=" ${unbuilt[*]} " '
    match($0, /^[0-9]+: Test command: /) {
      split(substr($0, RLENGTH + 1), words, " ")
      for (i in words) {
        gsub(/"/, "", words[i])
        n = split(words[i], parts, "/")
        if (index(programs, " " parts[n] " ")) wanted[$1 + 0] = 1
      }
    }
    match($0, /^ *Test +#[0-9]+: /) {
      number = $2; sub(/^#/, "", number); sub(/:$/, "", number)
      if (wanted[number + 0]) print substr($0, RLENGTH + 1)
    }')
  while read -r name; do
    [ -n "$name" ] && regex="$regex|^$(sed 's/[][\.*^$+?(){}|/]/\\&/g' <<<"$name")\$"
  done <<<"$names"
fi

exec ctest --test-dir "$build" -R "$regex" --output-on-failure --no-tests=error
