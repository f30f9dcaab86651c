#!/usr/bin/env bash
# Prints exec -> splash/first window, exec -> load finished and total PSS of
# the shell beside the floor program, in a desktop session of its own.
#   bench/startup.sh [build-dir] [runs]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build/bench}
runs=${2:-5}
exec "$root/tests/e2e/session.sh" "$build/bench/kevo-startup-bench" \
  "$build/bench/kevo-desktop-bench" "$build/bench/kevo-floor" \
  "$build/demo/kevo-demo-server" "$root/demo/site" "$runs"
