#!/usr/bin/env bash
# The shell's media player beside the web engine's own on the same page: the
# PropertiesChanged signals of ten calls, and PlayPause to the page (p50, p99
# over KEVO_BENCH_CALLS calls, default 200), printed side by side.
#
#   bench/player.sh [build-dir]     (default: build/bench)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
exec "$root/bench/in_session.sh" "${1:-$root/build/bench}" bench/kevo-player-bench \
  kevo-player-bench kevo-desktop-bench kevo-floor
