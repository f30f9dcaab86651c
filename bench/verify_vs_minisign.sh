#!/usr/bin/env bash
# Prints our verification of a 256 MiB release beside `minisign -V` on the
# same file and signature (target: at most 1.1 times minisign's time), then
# whole streamed updates of that size: peak RSS growth (target <= 16 MiB)
# and last byte -> verified (target <= 10 ms), beside minisign -V.
#
#   bench/verify_vs_minisign.sh [verify_bench options...]
#
# Uses $VERIFY_BENCH if set, else builds the `verify_bench` target in an
# optimised tree without sanitizers ($BENCH_BUILD_DIR, default build/bench).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
command -v minisign >/dev/null || { echo "minisign is not installed" >&2; exit 1; }
if [[ -z "${VERIFY_BENCH:-}" ]]; then
  build=${BENCH_BUILD_DIR:-$root/build/bench}
  cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DKEVO_SANITIZE=OFF \
    -DKEVO_BUILD_BENCH=ON >/dev/null
  cmake --build "$build" --target verify_bench -j2 >/dev/null
  VERIFY_BENCH=$build/bench/verify_bench
fi
exec "$VERIFY_BENCH" "$@"
