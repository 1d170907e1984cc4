#!/bin/sh
# Fetches the axe-core that the page's accessibility test runs, the version
# tests/axe-core.pin names, from the npm registry, checks the tarball
# against the pinned integrity and keeps only its axe.min.js:
#
#   sh tests/fetch-axe-core.sh [FOLDER]
#
# writes FOLDER/axe-core-VERSION/axe.min.js, FOLDER being
# /usr/local/share/zalto-tests unless given, where the tests look for it
# (the CMake setting ZALTO_AXE_CORE names another file), replacing any
# file there. Needs curl, tar with gzip, sha512sum, base64 and od; nothing
# of axe-core is kept in the repository.
set -eu
here="$(cd "$(dirname "$0")" && pwd)"
pin="$here/axe-core.pin"
version="$(sed -n 's/^version=//p' "$pin")"
integrity="$(sed -n 's/^integrity=//p' "$pin")"
case "$integrity" in
  sha512-*) ;;
  *) echo "fetch-axe-core: $pin names no sha512 integrity" >&2; exit 1 ;;
esac
folder="${1:-/usr/local/share/zalto-tests}/axe-core-$version"
url="https://registry.npmjs.org/axe-core/-/axe-core-$version.tgz"
# The registry gives the tarball's SHA-512 in base64; sha512sum writes it
# in hexadecimal.
wanted="$(printf '%s' "${integrity#sha512-}" | base64 -d | od -An -v -tx1 | tr -d ' \n')"

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
curl -fsSL --proto '=https' --retry 3 -o "$work/axe-core.tgz" "$url"
got="$(sha512sum "$work/axe-core.tgz" | cut -d ' ' -f 1)"
if [ "$got" != "$wanted" ]; then
  echo "fetch-axe-core: $url is not the tarball tests/axe-core.pin names:" >&2
  echo "  its SHA-512 is $got" >&2
  echo "  the pin's is   $wanted" >&2
  exit 1
fi
tar -xzf "$work/axe-core.tgz" -C "$work" package/axe.min.js
mkdir -p "$folder"
# Put in place in one step, so that a test never reads half of it.
cp "$work/package/axe.min.js" "$folder/.axe.min.js.new"
chmod 0644 "$folder/.axe.min.js.new"
mv -f "$folder/.axe.min.js.new" "$folder/axe.min.js"
echo "axe-core $version: $folder/axe.min.js"
