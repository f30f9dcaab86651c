#!/usr/bin/env bash
# CPU time of the shell's process tree beside the floor's while the demo page
# plays its music, in a desktop session of its own with a sound server whose
# only sink is a null sink that takes samples in real time.
#   bench/playback.sh [build-dir] [runs] [seconds]     (default: build/bench, 3, 60)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(realpath "${1:-$root/build/bench}")
runs=${2:-3}
seconds=${3:-60}
cmake --build "$build" -j2 --target kevo-desktop-bench kevo-floor kevo-playback-bench \
  kevo-demo-server >/dev/null
# The sound server is a bench dependency: installed as the others are.
if ! command -v pulseaudio >/dev/null || ! command -v pactl >/dev/null; then
  make -C "$root" --no-print-directory deps-bench >&2
fi

if [ "${KEVO_PLAYBACK_IN_SESSION:-}" != 1 ]; then
  KEVO_PLAYBACK_IN_SESSION=1 exec "$root/tests/e2e/session.sh" "$0" "$build" "$runs" "$seconds"
fi

runtime=$(mktemp -d)
sound=
finish() {
  [ -n "$sound" ] && kill "$sound" 2>/dev/null && wait "$sound" 2>/dev/null
  rm -rf "$runtime"
}
trap finish EXIT
export XDG_RUNTIME_DIR=$runtime PULSE_SERVER=unix:$runtime/pulse-native NO_AT_BRIDGE=1
# The session's display has no GPU, so WebKit's GL is Mesa's software
# rasteriser. With WebKit's default GPU painting, both programs' web processes
# die a minute or so into playback: a fault inside swrast_dri.so in the
# compositor or a GPU painting thread, or a release assertion in Skia's GPU
# resource allocator on the main thread. Both paint on the CPU instead (the
# compositor still composites with GL), the same for both programs;
# WEBKIT_SKIA_ENABLE_CPU_RENDERING=0 in the caller's environment measures
# WebKit's default painting.
export WEBKIT_SKIA_ENABLE_CPU_RENDERING=${WEBKIT_SKIA_ENABLE_CPU_RENDERING:-1}
pulseaudio -n --daemonize=no --exit-idle-time=-1 --use-pid-file=no --disallow-exit \
  --load="module-native-protocol-unix socket=$runtime/pulse-native auth-anonymous=1" \
  --load="module-null-sink sink_name=bench" >"$runtime/pulse.log" 2>&1 &
sound=$!
for _ in $(seq 1 100); do pactl info >/dev/null 2>&1 && break; sleep 0.05; done
pactl info >/dev/null 2>&1 || { cat "$runtime/pulse.log" >&2; echo "playback: no sound server" >&2; exit 1; }
"$build/bench/kevo-playback-bench" "$build/bench/kevo-desktop-bench" "$build/bench/kevo-floor" \
  "$build/demo/kevo-demo-server" "$root/demo/site" "$runs" "$seconds"
