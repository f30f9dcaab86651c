#!/usr/bin/env bash
# The fuzz case of `make test`: every target replays its committed corpus
# (tests/fuzz/corpus/<target>/, each input once, in a run whose log stands
# apart), then explores from it (which runs those inputs first again) for
# a fixed number of inputs with a fixed seed. Counted inputs rather than
# seconds, and no state kept between runs, so the same tree gives the same
# verdict on a fast machine and a slow one. Random fuzzing for longer is
# run.sh.
#
#   tests/fuzz/check.sh [inputs-per-target]     (default 300000)
set -euo pipefail

inputs="${1:-300000}"
seed=1
# shellcheck source=SCRIPTDIR/build.sh
source "$(dirname "${BASH_SOURCE[0]}")/build.sh"

# The seed alone does not fix the walk, which also follows:
# - compared values, addresses among them, which the mutations copy in: not
#   used here (-use_cmp=0), as the addresses in a binary depend on where the
#   tree was built; longer sessions (run.sh) use them;
# - the depth of the stack, which counts as coverage and moves with the
#   stack's alignment: address randomisation is off, and the targets run in
#   a fixed environment with the same relative paths wherever the tree lies;
# - work done on a timer: re-reading the corpus, purging the allocator, and
#   the memory watcher thread, whose timing the leak checks see; a single
#   allocation is still held to the limit (-malloc_limit_mb).
# KEVO_FUZZ_WHOLE_STACKS=1 gives whole allocation stacks (slower) on the same
# walk: the sanitizer options keep their length.
fast_unwind=1
[ "${KEVO_FUZZ_WHOLE_STACKS:-0}" = 1 ] && fast_unwind=0
work="$build/check"
rm -rf "$work"
mkdir -p "$work/findings" "$work/seeds" "$work/explore"
cd "$work"
[ -n "${ASAN_SYMBOLIZER_PATH:-}" ] && ln -s "$ASAN_SYMBOLIZER_PATH" llvm-symbolizer
fixed=(env -i PATH=/usr/bin:/bin ASAN_SYMBOLIZER_PATH=./llvm-symbolizer
  ASAN_OPTIONS="fast_unwind_on_malloc=$fast_unwind:malloc_context_size=40" setarch -R)
if ! "${fixed[@]}" true 2>/dev/null; then
  echo "fuzz: address randomisation cannot be turned off here (setarch -R); only the corpus is replayed" >&2
  fixed=()
  inputs=0
fi

status=0
# found TARGET LOG: says what went wrong, with the end of the run's log.
found() {
  echo "fuzz: $1 FOUND A PROBLEM (log: $work/$2, input in $work/findings/)" >&2
  tail -40 "$2" >&2
  if grep -q LeakSanitizer "$2"; then
    # A leak seen at the end was built up by many inputs; the saved one
    # alone may not show it.
    echo "fuzz: KEVO_FUZZ_WHOLE_STACKS=1 tests/fuzz/check.sh repeats the walk with whole allocation stacks" >&2
  fi
  status=1
}

for target in "${targets[@]}"; do
  if [ -z "$(ls -A "$root/tests/fuzz/corpus/$target" 2>/dev/null)" ]; then
    echo "fuzz: $target has no committed corpus in tests/fuzz/corpus/$target/" >&2
    status=1
    continue
  fi
  cp -r "$root/tests/fuzz/corpus/$target" seeds/
  mkdir -p "explore/$target"
  dict=()
  if [ -f "$root/tests/fuzz/$target.dict" ]; then
    cp "$root/tests/fuzz/$target.dict" .
    dict=("-dict=$target.dict")
  fi
  common=(-timeout=10 -rss_limit_mb=0 -malloc_limit_mb=2048 -artifact_prefix="findings/$target-")
  if ! "${fixed[@]}" "../$target" "${common[@]}" -runs=0 "seeds/$target" >"$target-replay.log" 2>&1; then
    found "$target" "$target-replay.log"
    continue
  fi
  if [ "$inputs" -gt 0 ] && ! "${fixed[@]}" "../$target" "${dict[@]}" "${common[@]}" -seed="$seed" \
    -runs="$inputs" -use_cmp=0 -reload=0 -purge_allocator_interval=-1 "explore/$target" "seeds/$target" \
    >"$target-explore.log" 2>&1; then
    found "$target" "$target-explore.log"
    continue
  fi
  replayed="$(find "seeds/$target" -type f | wc -l)"
  if [ "$inputs" -gt 0 ]; then
    reached="$(grep -o 'DONE *cov: [0-9]* ft: [0-9]* corp: [0-9]*' "$target-explore.log" | sed 's/DONE *//')"
    echo "fuzz: $target replayed $replayed inputs, explored $inputs (seed $seed; $reached), no finding"
  else
    echo "fuzz: $target replayed $replayed inputs, no finding"
  fi
done
exit "$status"
