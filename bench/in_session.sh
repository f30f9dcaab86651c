#!/usr/bin/env bash
# Builds the given targets in the optimised benchmark build (configured when
# the folder has none: Release, no sanitizers) and runs one of them in a
# desktop session of its own (Xvfb, openbox, private D-Bus).
#
#   bench/in_session.sh BUILD-DIR PROGRAM TARGET...   (PROGRAM relative to BUILD-DIR)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$1
program=$2
shift 2
if [ ! -f "$build/CMakeCache.txt" ]; then
  cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DKEVO_BUILD_BENCH=ON \
    -DKEVO_SANITIZE=OFF >/dev/null
fi
log=$(mktemp)
if ! cmake --build "$build" --target "$@" -j2 >"$log" 2>&1; then
  cat "$log" >&2
  exit 1
fi
rm -f "$log"
exec "$root/tests/e2e/session.sh" "$build/$program"
