#!/usr/bin/env bash
# Random fuzzing for a while: each target starts from its committed corpus
# and keeps what it learns in the build tree, so a second session goes on
# from the first. Not part of `make test`, whose fuzz case is check.sh.
#
#   tests/fuzz/run.sh SECONDS-PER-TARGET [target...]
#
# A finding is written to <build>/findings/. Minimise it
# (<build>/<target> -minimize_crash=1 -runs=10000 <input>), add it to
# tests/fuzz/corpus/<target>/ with a name that says what it holds, and fix
# the fault in the same commit.
set -euo pipefail

seconds="${1:?usage: tests/fuzz/run.sh SECONDS-PER-TARGET [target...]}"
shift
# shellcheck source=SCRIPTDIR/build.sh
source "$(dirname "${BASH_SOURCE[0]}")/build.sh"
[ "$#" -gt 0 ] && targets=("$@")
# Whole allocation stacks: the fast unwinder stops at the first library
# built without frame pointers (GLib), which hides who allocated a leak.
export ASAN_OPTIONS="${ASAN_OPTIONS:-fast_unwind_on_malloc=0:malloc_context_size=40}"

mkdir -p "$build/findings"
status=0
for target in "${targets[@]}"; do
  corpus="$build/corpus/$target"
  mkdir -p "$corpus"
  log="$build/$target.log"
  # shellcheck disable=SC2046 # no dictionary gives no argument
  if "$build/$target" $(fuzz_options "$target") -max_total_time="$seconds" -timeout=10 \
      -rss_limit_mb=2048 -artifact_prefix="$build/findings/$target-" \
      "$corpus" "$root/tests/fuzz/corpus/$target" >"$log" 2>&1; then
    runs="$(grep -o 'Done [0-9]* runs' "$log" | tail -1 | grep -o '[0-9]*' || echo '?')"
    echo "fuzz: $target ran ${seconds}s, ${runs} inputs, no finding"
  else
    echo "fuzz: $target FOUND A PROBLEM (log: $log, input in $build/findings/)" >&2
    tail -40 "$log" >&2
    status=1
  fi
done
exit "$status"
