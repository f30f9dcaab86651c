#!/usr/bin/env bash
# Runs a command inside a desktop session of its own: a fresh Xvfb display,
# the openbox window manager and a private D-Bus session bus. Everything is
# torn down when the command ends. Test listing needs no session.
set -uo pipefail

for arg in "$@"; do
  if [ "$arg" = "--gtest_list_tests" ]; then exec "$@"; fi
done

# The shell under test talks to fixed loopback ports (its addresses are
# compiled in). As root, each session gets a network namespace of its own, so
# sessions never meet on those ports, whoever else runs tests at the time.
if [ "${KEVO_SESSION_NETNS:-}" != 1 ] && [ "$(id -u)" = 0 ] && command -v unshare >/dev/null &&
  command -v ip >/dev/null; then
  export KEVO_SESSION_NETNS=1
  exec unshare --net -- "$0" "$@"
fi
if [ "${KEVO_SESSION_NETNS:-}" = 1 ]; then
  ip link set lo up
  # glibc's getaddrinfo with AI_ADDRCONFIG, as libdbus calls it, counts no IPv4
  # address but 127.0.0.1 as configured: in a namespace with only that one,
  # GTK's accessibility bridge could not resolve a tcp session bus on
  # 127.0.0.1. A second loopback address makes it a machine with a network.
  ip addr add 127.0.0.2/8 dev lo 2>/dev/null
fi

# GTK, fontconfig and WebKit keep allocations for the life of a process;
# leak reports at exit would list only theirs.
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=0}

work=$(mktemp -d /tmp/kevo-session.XXXXXX)
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null; done
  [ -n "${DBUS_SESSION_BUS_PID:-}" ] && kill "$DBUS_SESSION_BUS_PID" 2>/dev/null
  wait 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

# Xvfb picks a free display number and writes it to the descriptor.
exec 3>"$work/display"
Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp -noreset >"$work/xvfb.log" 2>&1 &
pids+=($!)
exec 3>&-
for _ in $(seq 1 100); do [ -s "$work/display" ] && break; sleep 0.05; done
if [ ! -s "$work/display" ]; then echo "session: Xvfb did not start" >&2; cat "$work/xvfb.log" >&2; exit 1; fi
export DISPLAY=":$(head -n1 "$work/display")"

eval "$(dbus-daemon --session --fork --print-address=1 --print-pid=1 |
  { read -r address; read -r pid; echo "export DBUS_SESSION_BUS_ADDRESS='$address' DBUS_SESSION_BUS_PID=$pid"; })"

openbox --sm-disable >"$work/openbox.log" 2>&1 &
pids+=($!)
# The window manager is ready once it owns the WM selection of screen 0.
for _ in $(seq 1 100); do
  xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break
  sleep 0.05
done

"$@"
