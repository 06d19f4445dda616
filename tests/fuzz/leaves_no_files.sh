#!/usr/bin/env bash
# A fuzz target's replay leaves its scratch files nowhere: run with a private
# TMPDIR, which must be empty again when the program has ended.
#   leaves_no_files.sh <replay program> <its arguments: reader and corpus folder>
set -euo pipefail
tmp="$(mktemp -d)"
# Qt's runtime folder is Qt's own: elsewhere.
runtime="$(mktemp -d)"
chmod 700 "$runtime"
trap 'rm -rf "$tmp" "$runtime"' EXIT
export XDG_RUNTIME_DIR="$runtime"
TMPDIR="$tmp" "$@"
left=$(find "$tmp" -mindepth 1 | head -20)
if [ -n "$left" ]; then
  echo "$(basename "$1") $2 left behind in TMPDIR:"
  echo "$left"
  exit 1
fi
echo "nothing left in TMPDIR"
