#!/usr/bin/env bash
# The configure step refuses build-time settings that would make a broken or
# unsafe shell, each with a message that names the problem; good values pass
# the settings check.
set -uo pipefail
source_dir=$(cd "$(dirname "$0")/../.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
passed=0 failed=0

# setting value expected-outcome [message-fragment]
check() {
  local name=$1 value=$2 outcome=$3 message=${4:-}
  local out
  # CMake wraps long messages; compare them as one line.
  out=$(cmake -S "$source_dir" -B "$work/b" "-D$name=$value" 2>&1 | tr "\n" " " | tr -s " ")
  local ok=0
  if [ "$outcome" = refused ]; then
    grep -q "CMake Error" <<<"$out" && grep -qF -- "$message" <<<"$out" && ok=1
  else
    # Accepted values get past the settings check (configure may go on).
    ! grep -q "$name=.*\(is not\|must\)" <<<"$out" && ok=1
  fi
  rm -rf "$work/b"
  if [ $ok = 1 ]; then
    passed=$((passed + 1)); echo "ok   $name=$value ($outcome)"
  else
    failed=$((failed + 1)); echo "FAIL $name=$value (expected $outcome)"; echo "${out:0:400}"
  fi
}

check KEVO_SHELL_URL "http://kevomusic.example" refused "is not an https origin"
check KEVO_SHELL_URL "https://kevomusic.example/" refused "without path or trailing slash"
check KEVO_SHELL_URL "https://kevomusic.example/app" refused "without path or trailing slash"
check KEVO_SHELL_URL "kevomusic.example" refused "is not an https origin"
check KEVO_SHELL_URL "http://127.0.0.1" refused "is not an https origin"
check KEVO_SHELL_URL "https://kevomusic.example:8443" accepted
check KEVO_SHELL_URL "http://localhost:47300" accepted
check KEVO_UPDATE_ENDPOINT "http://updates.kevomusic.example/latest.json" refused "must be an https URL"
check KEVO_UPDATE_ENDPOINT "ftp://updates.kevomusic.example/latest.json" refused "must be an https URL"
check KEVO_IDENTIFIER "app.kevomusic" refused "ending in .desktop"
check KEVO_VERSION "1.55" refused "is not a semantic version"
check KEVO_UPDATE_PUBKEY "not base64!" refused "is not base64"
check KEVO_UPDATE_MAX_BYTES "0" refused "must be a positive number of bytes"
check KEVO_UPDATE_MAX_BYTES "512MiB" refused "must be a positive number of bytes"
check KEVO_UPDATE_MAX_BYTES "2199023255552" refused "at most 1 TiB"
check KEVO_UPDATE_MAX_BYTES "1073741824" accepted

echo "$passed passed, $failed failed"
[ "$failed" = 0 ]
