#!/usr/bin/env bash
# The demo launcher hands the shell only the arguments meant for it, never its
# own build directory and port.
set -uo pipefail
source_dir=$(cd "$(dirname "$0")/../.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failed=0

# Stand-ins for the demo server and the shell, recording what they were given.
mkdir -p "$work/build/demo" "$work/build/src"
cat >"$work/build/demo/kevo-demo-server" <<STUB
#!/usr/bin/env bash
printf '%s\n' "\$@" >"$work/server-args"
exec sleep 30
STUB
cat >"$work/build/src/kevo-desktop" <<STUB
#!/usr/bin/env bash
printf '%s\n' "\$@" >"$work/shell-args"
STUB
chmod +x "$work/build/demo/kevo-demo-server" "$work/build/src/kevo-desktop"

# launcher-arguments (after build dir and port) | the shell's expected arguments
check() {
  local name=$1 expected=$2
  shift 2
  rm -f "$work/shell-args"
  "$source_dir/tools/run-demo.sh" "$work/build" 1 "$@" >/dev/null 2>&1
  local got
  got=$(cat "$work/shell-args" 2>/dev/null || echo "<shell not started>")
  if [ "$got" = "$expected" ]; then
    echo "ok   $name"
  else
    failed=1
    echo "FAIL $name: the shell got [$got], expected [$expected]"
  fi
}

check "no arguments" ""
check "shell arguments pass through" "$(printf '%s\n' --show 'two words')" --show 'two words'

if ! grep -qx -- "--port" "$work/server-args" || ! grep -qx 1 "$work/server-args"; then
  failed=1
  echo "FAIL the demo server was not given its port"
fi
exit $failed
