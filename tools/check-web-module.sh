#!/usr/bin/env bash
# Checks a shell program against the web module it loads:
#   tools/check-web-module.sh PROGRAM MODULE HOST_LIBRARY...
# - the module shows its entry and nothing else of ours, and needs nothing of
#   ours from the program: it reaches the program only through the calls
#   handed to its entry (its link already refuses symbols nothing defines;
#   this finds one that only the program would);
# - the program shows nothing of ours: none of its code can stand in for a
#   library's, or be bound by the module instead of the module's own;
# - no code of the host's libraries (HOST_LIBRARY, the static archives the
#   program links) is in the module: state such as the main-thread queue would
#   exist twice, the module's copy never run by the loop.
set -euo pipefail
if [ $# -lt 3 ]; then
  echo "usage: check-web-module.sh PROGRAM MODULE HOST_LIBRARY..." >&2
  exit 2
fi
program=$1
module=$2
shift 2
# Names of ours: our namespace (`code`), and the hand-off wrappers that the
# ThreadSanitizer build links into every program and module. Each of the two
# has its own copy of the wrappers and may show it. The module's entry is
# extern "C", outside our namespace, and is checked by name.
code='4kevo'
ours="$code|^__wrap_"
entry=kevo_web_layer

dynamic() {  # dynamic FILE nm-options...: the names, versions dropped
  local file=$1
  shift
  nm -D --format=posix "$@" "$file" | awk '{sub(/@.*/, "", $1); print $1}' | sort -u
}
of_ours() { grep -E "$ours" || true; }
of_code() { grep -E "$code" || true; }

status=0
report() {  # report TEXT NAMES
  if [ -n "$2" ]; then
    echo "$1" >&2
    printf '%s\n' "$2" | c++filt | sed 's/^/  /' >&2
    status=1
  fi
}

module_name=$(basename "$module")
program_name=$(basename "$program")
if ! nm -D --defined-only --format=posix "$module" |
  awk -v entry="$entry" '$1 == entry && $2 == "T" {found = 1} END {exit !found}'; then
  echo "$module_name has no entry $entry" >&2
  status=1
fi
report "$module_name shows more of ours than its entry:" \
  "$(dynamic "$module" --defined-only | of_code)"
report "$module_name needs from the program:" "$(dynamic "$module" --undefined-only | of_ours)"
report "$program_name shows code of ours:" "$(dynamic "$program" --defined-only | of_code)"

# The archives' own functions and variables: not inline, not templates.
host_code=$(nm --defined-only --format=posix "$@" |
  awk '$2 ~ /^[BDRT]$/ {print $1}' | of_code | sort -u)
# Every name the module defines, shown or hidden.
module_code=$(nm --defined-only --format=posix "$module" | awk '{print $1}' | sort -u)
report "$module_name holds code of the host's libraries:" \
  "$(comm -12 <(printf '%s\n' "$host_code") <(printf '%s\n' "$module_code") | sed '/^$/d')"
exit $status
