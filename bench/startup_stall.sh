#!/usr/bin/env bash
# Start-up stalls on a loaded machine: STARTS starts of the shell and of the
# floor program, each given DEADLINE seconds for its page to report its load
# and show its window, while busy loops (twice the core count) starve the
# CPUs. Prints each program's stall count beside the other's. Not part of
# `make test`.
#
#   bench/startup_stall.sh [build-dir] [starts] [deadline-s] [other-shell...]
#
# Each other shell (a kevo-desktop-bench built from another commit, say) is
# started as often and reported on a line of its own. As root, every program
# runs at the same time in a session and network namespace of its own, so
# they all meet the same load; otherwise one after another.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build/bench}
starts=${2:-300}
deadline=${3:-30}
shift $(($# < 3 ? $# : 3))
others=("$@")

cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DKEVO_SANITIZE=OFF \
  -DKEVO_BUILD_TESTS=OFF -DKEVO_BUILD_BENCH=ON >/dev/null
cmake --build "$build" -j"${JOBS:-$(nproc)}" --target kevo-stall-bench kevo-desktop-bench kevo-floor \
  kevo-demo-server >/dev/null

# Each program's log (a line per start) is kept in KEVO_STALL_LOGS when set.
work=${KEVO_STALL_LOGS:-$(mktemp -d /tmp/kevo-stall.XXXXXX)}
mkdir -p "$work"
loops=()
stop() {
  for pid in "${loops[@]}"; do kill "$pid" 2>/dev/null; done
  wait 2>/dev/null
  [ -n "${KEVO_STALL_LOGS:-}" ] || rm -rf "$work"
}
trap stop EXIT
for _ in $(seq 1 $(($(nproc) * 2))); do
  # Bounded: a loop left behind by a killed script ends by itself.
  timeout $((starts * deadline + 600)) sh -c 'while :; do :; done' &
  loops+=($!)
done

run() {  # name kind program
  "$root/tests/e2e/session.sh" "$build/bench/kevo-stall-bench" "$2" "$3" \
    "$build/demo/kevo-demo-server" "$root/demo/site" "$starts" "$deadline" >"$work/$1" 2>&1
}
jobs_=("shell shell $build/bench/kevo-desktop-bench" "floor floor $build/bench/kevo-floor")
for i in "${!others[@]}"; do jobs_+=("other$i shell ${others[$i]}"); done
if [ "$(id -u)" = 0 ]; then
  pids=()
  for job in "${jobs_[@]}"; do
    # shellcheck disable=SC2086
    run $job &
    pids+=($!)
  done
  for pid in "${pids[@]}"; do wait "$pid"; done
else
  # shellcheck disable=SC2086
  for job in "${jobs_[@]}"; do run $job; done
fi

echo "$starts starts each, ${deadline} s deadline, $(($(nproc) * 2)) busy loops on $(nproc) cores"
for job in "${jobs_[@]}"; do
  read -r name _ program <<<"$job"
  printf '%-7s %s\n' "$name" "$(tail -n1 "$work/$name" | sed 's/^[a-z]* *//')"
  [ "$name" = "${name#other}" ] || echo "        ($program)"
done
