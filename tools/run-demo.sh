#!/usr/bin/env bash
# Starts the demo frontend on loopback and the shell built against it; stops
# the server when the shell ends. With KEVO_DEMO_REFUSE_FIRST=SECONDS the
# server refuses connections for that long first, so the shell starts on its
# offline page and comes back by itself; SIGUSR1 to the server (its pid is
# printed) refuses connections for 30 s at any time.
set -euo pipefail
build=${1:?usage: run-demo.sh <build-dir> <port> [shell arguments...]}
port=${2:?usage: run-demo.sh <build-dir> <port> [shell arguments...]}
# What follows the two is for the shell itself.
shift 2
root=$(cd "$(dirname "$0")/.." && pwd)

refuse_first=${KEVO_DEMO_REFUSE_FIRST:-0}
"$build/demo/kevo-demo-server" --port "$port" --root "$root/demo/site" \
  --refuse-first "$refuse_first" &
server=$!
trap 'kill $server 2>/dev/null' EXIT
echo "demo server: pid $server; kill -USR1 $server refuses connections for 30 s"
if [ "$refuse_first" = 0 ]; then
  for _ in $(seq 1 100); do
    (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null && break
    sleep 0.05
  done
fi
"$build/src/kevo-desktop" "$@"
