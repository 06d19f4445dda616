#!/usr/bin/env bash
# scripts/fuzz fails when a target found something and counts each target's
# runs once. The script runs in a copy of its tree with stand-in targets that
# print libFuzzer's final statistics: "found" twice (once at its finding, once
# at exit) and leaves a crash file, "clean" once and finds nothing.
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT
mkdir -p "$tmp/tree/scripts" "$tmp/tree/build/fuzz/fuzz" "$tmp/tree/tests/fuzz/corpus" "$tmp/bin"
cp "$root/scripts/fuzz" "$tmp/tree/scripts/fuzz"
# A clang++ that is there (the campaign does not build: FUZZ_NO_BUILD).
printf '#!/bin/sh\nexit 0\n' >"$tmp/bin/clang++"
chmod +x "$tmp/bin/clang++"
stand_in() {  # name, runs, how many times the statistics are printed, finds
  cat >"$tmp/tree/build/fuzz/fuzz/fuzz_$1" <<STUB
#!/usr/bin/env bash
for arg in "\$@"; do
  case "\$arg" in -artifact_prefix=*) prefix="\${arg#-artifact_prefix=}" ;; esac
done
echo "#2 INITED cov: 17 ft: 20 corp: 1/1b"
if [ "$4" = yes ]; then printf 'x' >"\${prefix}crash-0001"; fi
for k in \$(seq $3); do echo "stat::number_of_executed_units: $2"; done
STUB
  chmod +x "$tmp/tree/build/fuzz/fuzz/fuzz_$1"
}
stand_in found 4321 2 yes
stand_in clean 765 1 no

run() {
  set +e
  (cd "$tmp" && PATH="$tmp/bin:$PATH" FUZZ_NO_BUILD=1 tree/scripts/fuzz 1 "$@" >"$tmp/out.txt" 2>&1)
  status=$?
  set -e
}
# A target's row: its runs, when the row holds the five columns.
row() { awk -v t="$1" '$1 == t && NF == 5 { print $2 }' "$tmp/tree/build/fuzz/summary.txt"; }

run clean
[ "$status" -eq 0 ] || { echo "a campaign that found nothing exits $status"; cat "$tmp/out.txt"; exit 1; }
[ "$(row clean)" = 765 ] || { echo "runs of clean: '$(row clean)', expected 765"; exit 1; }

run found clean
[ "$status" -ne 0 ] || { echo "a campaign with a finding exits 0:"; cat "$tmp/out.txt"; exit 1; }
[ "$(row found)" = 4321 ] || { echo "runs of found: '$(row found)', expected 4321"; cat "$tmp/tree/build/fuzz/summary.txt"; exit 1; }
[ "$(row clean)" = 765 ] || { echo "runs of clean: '$(row clean)', expected 765"; exit 1; }
grep -q '^found .* 1$' "$tmp/tree/build/fuzz/summary.txt" || { echo "the finding is not in the table"; cat "$tmp/tree/build/fuzz/summary.txt"; exit 1; }
echo "a finding fails the campaign; runs counted once"
