#!/usr/bin/env bash
# How long a second launch takes to hand over to the running shell and end,
# and whether it maps any window, on an optimised build without sanitizers, in
# a desktop session of its own (Xvfb, openbox, private D-Bus).
#
#   bench/handover.sh [build-dir] [launches] [shell]
#     (default: build/bench, 50, the build's kevo-desktop-bench; another
#     build's kevo-desktop-bench gives the figure before a change)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build/bench}
launches=${2:-50}
if [ ! -f "$build/CMakeCache.txt" ]; then
  cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DKEVO_BUILD_BENCH=ON \
    -DKEVO_SANITIZE=OFF >/dev/null
fi
cmake --build "$build" --target kevo-desktop-bench kevo-handover-bench -j2 >/dev/null

if [ "${KEVO_HANDOVER_IN_SESSION:-}" != 1 ]; then
  KEVO_HANDOVER_IN_SESSION=1 exec "$root/tests/e2e/session.sh" "$0" "$build" "$launches" \
    "${3:-$build/bench/kevo-desktop-bench}"
fi

shell=${3:-$build/bench/kevo-desktop-bench}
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

"$build/bench/kevo-handover-bench" "$shell" "$launches" "$first"
