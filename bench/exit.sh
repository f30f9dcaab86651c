#!/usr/bin/env bash
# From the quit to the end of the process, for the exits that used to hang:
# a plain quit, a quit while the session bus does not answer (the bus name
# release), and Ctrl+Alt+V pressed while such an exit runs. Beside it, the
# floor program ending on the same signal. Target: under one second each.
# Optimised build without sanitizers, in a desktop session of its own.
#
#   bench/exit.sh [build-dir] [runs]     (default: build/bench, 10)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build/bench}
runs=${2:-10}
if [ ! -f "$build/CMakeCache.txt" ]; then
  cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DKEVO_BUILD_BENCH=ON \
    -DKEVO_SANITIZE=OFF >/dev/null
fi
cmake --build "$build" --target kevo-desktop-bench kevo-floor -j2 >/dev/null

if [ "${KEVO_EXIT_IN_SESSION:-}" != 1 ]; then
  KEVO_EXIT_IN_SESSION=1 exec "$root/tests/e2e/session.sh" "$0" "$build" "$runs"
fi

shell="$build/bench/kevo-desktop-bench"
floor="$build/bench/kevo-floor"
name=app.kevomusic.bench.desktop.SingleInstance
home=$(mktemp -d)
child=
finish() {
  kill -CONT "$DBUS_SESSION_BUS_PID" 2>/dev/null || true
  [ -n "$child" ] && kill -KILL "$child" 2>/dev/null || true
  rm -rf "$home"
}
trap finish EXIT
export HOME=$home XDG_CONFIG_HOME=$home/.config XDG_DATA_HOME=$home/.local/share \
  XDG_CACHE_HOME=$home/.cache XDG_RUNTIME_DIR=$home NO_AT_BRIDGE=1

owned() {
  dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
    org.freedesktop.DBus.NameHasOwner "string:$name" 2>/dev/null | grep -q true
}
# A window of the process on screen: the shell's main, or the floor's window.
# The shell's splash is up long before its start-up is done, so only the main
# window (its X role is the label) counts: a quit timed from the splash would
# also time start-up steps that wait on the stopped bus.
shown() {
  local window
  for window in $(xdotool search --onlyvisible --pid "$1" 2>/dev/null); do
    [ "$2" = floor ] && return 0
    xprop -id "$window" WM_WINDOW_ROLE 2>/dev/null | grep -q '"main"' && return 0
  done
  return 1
}
wait_for() {
  for _ in $(seq 1 600); do "$@" && return 0; sleep 0.05; done
  echo "exit: gave up waiting for: $*" >&2
  exit 1
}

# One quit: SIGTERM (the exit path of the tray's quit entry), then the
# milliseconds until the process has ended.
quit_time() {
  local how=$1
  [ "$how" = floor ] && { "$floor" "data:text/html,floor" >/dev/null 2>&1 & } ||
    { "$shell" >/dev/null 2>&1 & }
  child=$!
  [ "$how" = floor ] || wait_for owned
  wait_for shown "$child" "$how"
  [ "$how" = bus_stopped ] || [ "$how" = key_during_exit ] && kill -STOP "$DBUS_SESSION_BUS_PID"
  local start
  start=$(date +%s%N)
  kill -TERM "$child"
  [ "$how" = key_during_exit ] && xdotool key ctrl+alt+v
  wait "$child" 2>/dev/null || true
  echo $(( ($(date +%s%N) - start) / 1000000 ))
  child=
  kill -CONT "$DBUS_SESSION_BUS_PID"
  wait_for eval '! owned'
}

report() {
  local label=$1 how=$2 times=()
  for _ in $(seq 1 "$runs"); do times+=("$(quit_time "$how")"); done
  local sorted
  sorted=$(printf '%s\n' "${times[@]}" | sort -n)
  printf '%-40s n=%s  best %5s ms  median %5s ms  worst %5s ms\n' "$label" "$runs" \
    "$(echo "$sorted" | head -n1)" "$(echo "$sorted" | sed -n "$(((runs + 1) / 2))p")" \
    "$(echo "$sorted" | tail -n1)"
}

report "floor program, SIGTERM" floor
report "shell, quit" plain
report "shell, quit, bus not answering" bus_stopped
report "shell, quit + Ctrl+Alt+V, bus stopped" key_during_exit
echo "(target: every case under 1000 ms)"
