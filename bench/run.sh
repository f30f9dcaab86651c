#!/usr/bin/env bash
# Every benchmark, each printing its figures beside its peer: start-up and
# memory beside the floor program, key latency and idle wake-ups beside the
# floor, signature verification beside minisign, and the application image
# beside the plain binary. Not part of `make test`.
#
#   bench/run.sh [build-dir]     (default: build/bench, Release, no sanitizers)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build/bench}
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DKEVO_SANITIZE=OFF \
  -DKEVO_BUILD_TESTS=OFF -DKEVO_BUILD_BENCH=ON >/dev/null
cmake --build "$build" -j"$(nproc)" >/dev/null

echo "== start-up and memory"
"$root/bench/startup.sh" "$build"
echo "== second launch"
"$root/bench/handover.sh" "$build"
echo "== key latency and idle wake-ups"
"$root/bench/key_latency.sh" "$build"
echo "== playback"
"$root/bench/playback.sh" "$build"
echo "== release verification"
BENCH_BUILD_DIR=$build "$root/bench/verify_vs_minisign.sh"
echo "== quit to process end"
"$root/bench/exit.sh" "$build"
echo "== application image"
"$root/bench/image.sh" "$build"
echo "== media player"
"$root/bench/player.sh" "$build"
