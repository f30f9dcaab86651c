#!/usr/bin/env bash
# One step of a make command, told in one line: its output goes to a log,
# and only when it fails are the errors shown, with the log's path.
#
#   tools/logged-step.sh LOG "what is done" COMMAND [ARGUMENT...]
set -uo pipefail
log=${1:?usage: logged-step.sh LOG DESCRIPTION COMMAND...}
what=${2:?usage: logged-step.sh LOG DESCRIPTION COMMAND...}
shift 2

mkdir -p "$(dirname "$log")"
echo "$what (log: $log)"
"$@" >"$log" 2>&1
status=$?
[ "$status" = 0 ] && exit 0

echo "$what failed:" >&2
# Compiler, linker and CMake errors with the lines that place them; when
# none is recognised, the end of the log.
errors=$(grep -E -A3 ': (fatal )?error:|^CMake Error|undefined reference|^collect2:' "$log" | head -60)
if [ -n "$errors" ]; then
  echo "$errors" >&2
else
  tail -30 "$log" >&2
fi
echo "(the whole output is in $log)" >&2
exit "$status"
