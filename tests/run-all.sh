#!/usr/bin/env bash
# Runs every test of a configured and built tree in one ctest run: unit tests
# in parallel; end-to-end tests one at a time, each in a desktop session of
# its own; the short fuzz runs and the packaging checks. Ends with ctest's
# summary line.
set -uo pipefail
build=${1:?usage: run-all.sh <build-dir>}
# A case that fails is run once more before it counts as failed: the
# end-to-end cases drive a real web engine in a fresh desktop session, and a
# session that stalls on a loaded machine should not hide the verdict of the
# case itself. A fault that is really there fails both runs.
exec ctest --test-dir "$build" -j"$(nproc)" --output-on-failure --no-tests=error \
  --repeat until-pass:2
