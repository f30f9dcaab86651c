#!/usr/bin/env bash
# Builds the fuzz targets with clang-16 (libFuzzer, ASan, UBSan, libc++) and
# runs each one for a while. Short runs are for `make test`; pass a larger
# number for a real fuzzing session.
#
#   tests/fuzz/run.sh [seconds-per-target]     (default 20, or $KEVO_FUZZ_SECONDS)
#
# Needs the Debian packages clang-16, libclang-rt-16-dev, libc++-16-dev and
# libc++abi-16-dev. Findings are written to <build>/findings/.
set -euo pipefail

seconds="${1:-${KEVO_FUZZ_SECONDS:-20}}"
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
build="${KEVO_FUZZ_BUILD_DIR:-$root/build/fuzz}"

for tool in clang-16 clang++-16; do
  if ! command -v "$tool" >/dev/null; then
    echo "fuzz: $tool is missing (apt-get install clang-16 libclang-rt-16-dev libc++-16-dev libc++abi-16-dev)" >&2
    exit 1
  fi
done

cmake -S "$root/tests/fuzz" -B "$build" -DCMAKE_C_COMPILER=clang-16 \
  -DCMAKE_CXX_COMPILER=clang++-16 -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" --target fuzz_all -j2 >/dev/null

mkdir -p "$build/findings"
status=0
while IFS= read -r target; do
  [ -n "$target" ] || continue
  # The seeds stay untouched; what the run learns goes to the build tree.
  corpus="$build/corpus/$target"
  mkdir -p "$corpus"
  seeds=()
  [ -d "$root/tests/fuzz/corpus/$target" ] && seeds=("$root/tests/fuzz/corpus/$target")
  dict=()
  [ -f "$root/tests/fuzz/$target.dict" ] && dict=("-dict=$root/tests/fuzz/$target.dict")
  log="$build/$target.log"
  if "$build/$target" "${dict[@]}" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
      -artifact_prefix="$build/findings/$target-" "$corpus" "${seeds[@]}" >"$log" 2>&1; then
    runs="$(grep -o 'Done [0-9]* runs' "$log" | tail -1 | grep -o '[0-9]*' || echo '?')"
    echo "fuzz: $target ran ${seconds}s, ${runs} inputs, no finding"
  else
    echo "fuzz: $target FOUND A PROBLEM (log: $log, input in $build/findings/)" >&2
    tail -40 "$log" >&2
    status=1
  fi
done <"$build/fuzz_targets.txt"
exit "$status"
