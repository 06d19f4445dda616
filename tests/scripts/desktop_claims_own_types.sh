#!/usr/bin/env bash
# The desktop entry claims only the types its MIME file defines, so that
# installing the program does not make it the handler of every text file.
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
entry="$root/app/desktop/lunavex.desktop"
mime="$root/app/desktop/lunavex-mime.xml"
line=$(grep '^MimeType=' "$entry")
types=${line#MimeType=}
[ -n "$types" ] || { echo "no MimeType line"; exit 1; }
IFS=';' read -ra list <<< "$types"
for t in "${list[@]}"; do
  [ -z "$t" ] && continue
  if ! grep -q "<mime-type type=\"$t\"" "$mime"; then
    echo "the desktop entry claims $t, which lunavex-mime.xml does not define"
    exit 1
  fi
done
echo "claims: ${types}"
