#!/usr/bin/env bash
# The cost of reaching the session bus through the relay (a bus on an
# abstract socket, as dbus-launch makes them), and of the second start when
# the session names its bus only through the runtime directory; on an
# optimised build without sanitizers.
#
#   bench/bus_relay.sh [build-dir] [calls] [starts]   (default: build/bench, 2000, 50)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build/bench}
if [ ! -f "$build/CMakeCache.txt" ]; then
  cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DKEVO_BUILD_BENCH=ON \
    -DKEVO_SANITIZE=OFF >/dev/null
fi
cmake --build "$build" --target kevo-desktop-bench kevo-bus-relay-bench -j2 >/dev/null

read -r address pid < <(dbus-daemon --session --address="unix:abstract=kevo-bench-$$" --fork \
  --print-address=1 --print-pid=1 | paste -sd' ')
trap 'kill "$pid" 2>/dev/null || true' EXIT
"$build/bench/kevo-bus-relay-bench" "$address" "${2:-2000}" "${3:-50}"
