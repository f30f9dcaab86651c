#!/usr/bin/env bash
# Signs a release image and writes the release manifest that the update host
# serves for it:
#
#   packaging/sign-release.sh IMAGE VERSION URL SECRET_KEY MANIFEST
#
# IMAGE.minisig is written beside the image (minisign, prehashed signature;
# minisign asks for the key's password when it has one). Its trusted comment
# is minisign's own fields plus the version, which the updater requires to
# equal the version the manifest offers:
#
#   timestamp:<unix time>\tfile:<image file name>\thashed\tversion:VERSION
#
# MANIFEST gets
#
#   {"version": VERSION, "pub_date": <now, RFC 3339 UTC>,
#    "platforms": {"linux-x86_64-appimage": {"url": URL, "signature": <base64 of IMAGE.minisig>}}}
#
# The secret key stays where it is: it is read by minisign, never copied.
# Both outputs are written under temporary names and renamed into place.
set -euo pipefail

if [ $# -ne 5 ]; then
  echo "usage: sign-release.sh IMAGE VERSION URL SECRET_KEY MANIFEST" >&2
  exit 2
fi
image=$1
version=$2
url=$3
key=$4
manifest=$5

fail() {
  echo "sign-release: $*" >&2
  exit 1
}

[ -f "$image" ] || fail "'$image' is not a file"
[ -f "$key" ] || fail "no secret key at '$key'"
command -v minisign >/dev/null || fail "minisign is missing (apt-get install minisign)"
[[ "$version" =~ ^[0-9]+\.[0-9]+\.[0-9]+([-+][0-9A-Za-z.+-]+)?$ ]] ||
  fail "'$version' is not a semantic version"
# The URL goes into JSON as it is, so it must need no escaping; the shell
# downloads releases over https only (plain http is for loopback tests).
[[ "$url" =~ ^https://[^[:space:]\"\\]+$ || "$url" =~ ^http://(127\.0\.0\.1|localhost)[:/][^[:space:]\"\\]*$ ]] ||
  fail "'$url' is not an https URL without spaces, quotes or backslashes"

signature="$image.minisig"
trap 'rm -f "$signature.part" "$manifest.part"' EXIT
# The file name goes into a tab-separated line: it must hold no tab or space.
name=$(basename "$image")
[[ "$name" =~ ^[^[:space:]]+$ ]] || fail "'$name' has white space, which the trusted comment cannot hold"
trusted=$(printf 'timestamp:%s\tfile:%s\thashed\tversion:%s' "$(date +%s)" "$name" "$version")
minisign -S -s "$key" -m "$image" -x "$signature.part" -t "$trusted" >/dev/null ||
  fail "minisign could not sign '$image'"
mv "$signature.part" "$signature"

pub_date=$(date -u +%Y-%m-%dT%H:%M:%SZ)
encoded=$(base64 -w0 "$signature")
cat >"$manifest.part" <<EOF
{
  "version": "$version",
  "pub_date": "$pub_date",
  "platforms": {
    "linux-x86_64-appimage": {
      "url": "$url",
      "signature": "$encoded"
    }
  }
}
EOF
mv "$manifest.part" "$manifest"
