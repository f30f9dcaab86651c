#!/usr/bin/env bash
# Key press to page latency of the shell beside the floor program, and the
# idle context switches of both and when each settles after the load, printed
# side by side.
#
#   bench/key_latency.sh [build-dir]     (default: build/bench)
#
# Configures an optimised build without sanitizers in the build folder when it
# has none, builds the three programs and runs the driver in a desktop session
# of its own (Xvfb, openbox, private D-Bus). KEVO_BENCH_PRESSES,
# KEVO_BENCH_IDLE_SPANS, KEVO_BENCH_IDLE_RUNS and KEVO_BENCH_BUSY_LOOPS change
# the defaults (500 presses, four 10 s spans of idle from the load, 3 idle
# runs of each program on the page as the frontend serves it, beside the one
# before the presses on the cross-origin isolated page, 2 busy loops during
# the presses);
# KEVO_BENCH_IDLE_DETAIL=N lists the threads that woke in span N of each run,
# KEVO_BENCH_IDLE_SERIES=1 each run's switches second by second,
# KEVO_BENCH_TRACE=1 each press, KEVO_BENCH_CHILD_LOG=DIR keeps each
# program's standard error (its web processes' too) in DIR, time-stamped.
# Latency is timed to the moment the page's method runs, on the page's own
# clock.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
exec "$root/bench/in_session.sh" "${1:-$root/build/bench}" bench/kevo-key-latency \
  kevo-key-latency kevo-desktop-bench kevo-floor
