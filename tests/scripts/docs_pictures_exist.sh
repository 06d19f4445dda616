#!/usr/bin/env bash
# Every picture README.md and docs/ name exists in the tree, every page they
# link to exists, and every road picture of scripts/screenshots is named by a
# page (the pictures themselves are made by scripts/screenshots).
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
cd "$root"
status=0
for page in README.md docs/*.md docs/guide/*.md; do
  [ -f "$page" ] || continue
  dir="$(dirname "$page")"
  # Markdown links and pictures with a relative target: ](target) or ](target#part).
  while IFS= read -r target; do
    case "$target" in http*|mailto:*|\#*) continue ;; esac
    # Only targets that name a file or folder ("[V,Q](H)" is a formula).
    case "$target" in */*|*.*) ;; *) continue ;; esac
    path="${target%%#*}"
    if [ ! -e "$dir/$path" ]; then
      echo "$page names $target, which does not exist"
      status=1
    fi
  done < <(grep -oE '\]\([^) ]+\)' "$page" | sed -E 's/^\]\(//; s/\)$//')
done
for name in $(sed -n 's/^  "\([a-z_]*\):.*/\1/p' scripts/screenshots); do
  if ! grep -q "images/$name.png" README.md docs/guide/*.md; then
    echo "scripts/screenshots makes $name.png, which no page shows"
    status=1
  fi
  if [ ! -f "docs/images/$name.png" ]; then
    echo "docs/images/$name.png is missing: run scripts/screenshots"
    status=1
  fi
done
exit "$status"
