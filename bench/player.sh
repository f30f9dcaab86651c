#!/usr/bin/env bash
# The shell's media player beside the web engine's own on the same page: the
# PropertiesChanged signals of ten calls, and PlayPause to the page (p50, p99
# over KEVO_BENCH_CALLS calls, default 200), printed side by side. The call
# is timed to the moment the page's handler runs, on the page's own clock.
# KEVO_BENCH_TRACE=1 lists each call's CLOCK_MONOTONIC start (ns) and time
# (ms) on stderr, to line up with a scheduler trace (perf record -k mono).
#
#   bench/player.sh [build-dir]     (default: build/bench)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
exec "$root/bench/in_session.sh" "${1:-$root/build/bench}" bench/kevo-player-bench \
  kevo-player-bench kevo-desktop-bench kevo-floor
