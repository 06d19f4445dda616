#!/usr/bin/env bash
# scripts/setup must do nothing when every package is there: no package
# manager, no root. Stand-ins for sudo and apt-get record any call.
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT
for tool in sudo apt-get; do
  printf '#!/bin/sh\necho "%s $*" >> "%s/calls"\nexit 1\n' "$tool" "$tmp" > "$tmp/$tool"
  chmod +x "$tmp/$tool"
done
# Every name in the list must be a real package that is installed here.
names=$(sed -n '/^PACKAGES=(/,/^)/p' "$root/scripts/setup" | sed '1d;$d')
for p in $names; do
  status=$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null || true)
  if [ "$status" != "install ok installed" ]; then
    echo "setup lists $p, which is not an installed package (status: ${status:-unknown})"
    exit 1
  fi
done
PATH="$tmp:$PATH" "$root/scripts/setup"
if [ -e "$tmp/calls" ]; then
  echo "setup called the package manager although nothing was missing:"
  cat "$tmp/calls"
  exit 1
fi
echo "setup is a no-op"
