#!/usr/bin/env bash
# Runs every test of a configured and built tree in one ctest run: unit tests
# in parallel; end-to-end tests one at a time, each in a desktop session of
# its own; the fuzz targets' corpus and fixed exploration (tests/fuzz/check.sh)
# and the packaging checks. Ends with ctest's summary line. A case that fails
# counts on its first run. JOBS sets how many run at once (default: the cores).
set -uo pipefail
build=${1:?usage: run-all.sh <build-dir>}
exec ctest --test-dir "$build" -j"${JOBS:-$(nproc)}" --output-on-failure --no-tests=error
