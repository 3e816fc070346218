#!/bin/sh
# Copies Debian's CA bundle (package ca-certificates) into the built-in resources, with its licence.
# The analytics sender trusts exactly these authorities. Run by hand after a bundle update; the
# build never runs it and its output is committed.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
out="$here/../../../src/resources/ca"
bundle=/etc/ssl/certs/ca-certificates.crt
licence=/usr/share/doc/ca-certificates/copyright
for f in "$bundle" "$licence"; do
  [ -r "$f" ] || { echo "missing $f (apt-get install ca-certificates)" >&2; exit 1; }
done
mkdir -p "$out"
cp "$bundle" "$out/cacert.pem"
cp "$licence" "$here/ca-certificates.copyright"
version=$(dpkg-query -W -f='${Version}' ca-certificates 2>/dev/null || echo unknown)
printf '%s\n' "$version" > "$here/ca-certificates.version"
echo "copied ca-certificates $version: $(grep -c 'BEGIN CERTIFICATE' "$out/cacert.pem") certificates"
