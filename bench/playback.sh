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
command -v pulseaudio >/dev/null || { echo "playback: pulseaudio is missing (make bench installs it)" >&2; exit 1; }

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
pulseaudio -n --daemonize=no --exit-idle-time=-1 --use-pid-file=no --disallow-exit \
  --load="module-native-protocol-unix socket=$runtime/pulse-native auth-anonymous=1" \
  --load="module-null-sink sink_name=bench" >"$runtime/pulse.log" 2>&1 &
sound=$!
for _ in $(seq 1 100); do pactl info >/dev/null 2>&1 && break; sleep 0.05; done
pactl info >/dev/null 2>&1 || { cat "$runtime/pulse.log" >&2; echo "playback: no sound server" >&2; exit 1; }
"$build/bench/kevo-playback-bench" "$build/bench/kevo-desktop-bench" "$build/bench/kevo-floor" \
  "$build/demo/kevo-demo-server" "$root/demo/site" "$runs" "$seconds"
