#!/usr/bin/env bash
# How long a second launch takes to hand over to the running shell and end
# (target: under one second), on an optimised build without sanitizers, in a
# desktop session of its own (Xvfb, openbox, private D-Bus).
#
#   bench/handover.sh [build-dir] [launches]     (default: build/bench, 20)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build/bench}
launches=${2:-20}
if [ ! -f "$build/CMakeCache.txt" ]; then
  cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DKEVO_BUILD_BENCH=ON \
    -DKEVO_SANITIZE=OFF >/dev/null
fi
cmake --build "$build" --target kevo-desktop-bench -j2 >/dev/null

if [ "${KEVO_HANDOVER_IN_SESSION:-}" != 1 ]; then
  KEVO_HANDOVER_IN_SESSION=1 exec "$root/tests/e2e/session.sh" "$0" "$build" "$launches"
fi

shell="$build/bench/kevo-desktop-bench"
name=app.kevomusic.bench.desktop.SingleInstance
home=$(mktemp -d)
first=
finish() {
  [ -n "$first" ] || { rm -rf "$home"; return; }
  kill -- -"$first" 2>/dev/null || true
  while kill -0 -- -"$first" 2>/dev/null; do sleep 0.05; done
  rm -rf "$home"
}
trap finish EXIT
export HOME=$home XDG_CONFIG_HOME=$home/.config XDG_DATA_HOME=$home/.local/share \
  XDG_CACHE_HOME=$home/.cache XDG_RUNTIME_DIR=$home NO_AT_BRIDGE=1
setsid "$shell" >/dev/null 2>&1 &
first=$!
owned() {
  dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
    org.freedesktop.DBus.NameHasOwner "string:$name" 2>/dev/null | grep -q true
}
for _ in $(seq 1 600); do owned && break; sleep 0.05; done
owned || { echo "handover: the first instance never took $name" >&2; exit 1; }

times=()
for _ in $(seq 1 "$launches"); do
  start=$(date +%s%N)
  "$shell" --bench-argument >/dev/null 2>&1 || { echo "handover: a launch failed" >&2; exit 1; }
  times+=($(( ($(date +%s%N) - start) / 1000000 )))
done
sorted=$(printf '%s\n' "${times[@]}" | sort -n)
median=$(echo "$sorted" | sed -n "$(( (launches + 1) / 2 ))p")
worst=$(echo "$sorted" | tail -n1)
best=$(echo "$sorted" | head -n1)
echo "second launch hand-over, $launches launches: best ${best} ms, median ${median} ms, worst ${worst} ms (target < 1000 ms)"
