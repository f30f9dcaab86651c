#!/usr/bin/env bash
# Checks a shell program against the web module it loads:
#   tools/check-web-module.sh PROGRAM MODULE
# - every symbol of ours that the module needs, the program exports (the module
#   is linked without the program, so only this finds a missing object before
#   a user does);
# - no function or variable of ours is defined in both: the module would call
#   its own copy, and state such as the main-thread queue would exist twice.
set -euo pipefail
if [ $# -ne 2 ]; then
  echo "usage: check-web-module.sh PROGRAM MODULE" >&2
  exit 2
fi
program=$1
module=$2
ours='4kevo|^__wrap_'

symbols() {  # symbols FILE nm-options...: "name type" lines, versions dropped
  local file=$1
  shift
  nm -D --format=posix "$@" "$file" | awk '{sub(/@.*/, "", $1); print $1, $2}'
}
needed=$(symbols "$module" --undefined-only | awk '{print $1}' | grep -E "$ours" | sort -u || true)
exported=$(symbols "$program" --defined-only | awk '{print $1}' | sort -u)
missing=$(comm -23 <(printf '%s\n' "$needed" | sed '/^$/d') <(printf '%s\n' "$exported"))
# Strong definitions only: inline functions and templates are weak in both
# and the loader picks one of them.
strong() { symbols "$1" --defined-only | awk '$2 ~ /^[BDRT]$/ {print $1}' | grep -E "$ours" | sort -u || true; }
twice=$(comm -12 <(strong "$program") <(strong "$module"))

status=0
if [ -n "$missing" ]; then
  echo "$(basename "$program") does not export what $(basename "$module") needs:" >&2
  printf '%s\n' "$missing" | c++filt | sed 's/^/  /' >&2
  status=1
fi
if [ -n "$twice" ]; then
  echo "$(basename "$program") and $(basename "$module") both define:" >&2
  printf '%s\n' "$twice" | c++filt | sed 's/^/  /' >&2
  status=1
fi
exit $status
