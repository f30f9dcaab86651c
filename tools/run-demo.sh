#!/usr/bin/env bash
# Starts the demo frontend on loopback and the shell built against it; stops
# the server when the shell ends.
set -euo pipefail
build=${1:?usage: run-demo.sh <build-dir> <port> [shell arguments...]}
port=${2:?usage: run-demo.sh <build-dir> <port> [shell arguments...]}
# What follows the two is for the shell itself.
shift 2
root=$(cd "$(dirname "$0")/.." && pwd)

"$build/demo/kevo-demo-server" --port "$port" --root "$root/demo/site" &
server=$!
trap 'kill $server 2>/dev/null' EXIT
for _ in $(seq 1 100); do
  (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null && break
  sleep 0.05
done
"$build/src/kevo-desktop" "$@"
