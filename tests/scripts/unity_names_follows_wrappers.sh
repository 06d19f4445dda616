#!/usr/bin/env bash
# scripts/unity-names checks the sources behind the generated wrappers of a
# build folder (the fuzz replay program's: macros around one include of a
# project source), in a unity build and a one-object-per-file build alike: a
# helper two wrapped sources both define is refused, distinct helpers pass.
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT
src="$tmp/src"
build="$tmp/build"
mkdir -p "$src" "$build/replay" "$build/t/CMakeFiles/replay.dir/Unity"

source_file() {  # name, helper it defines in its anonymous namespace
  printf 'namespace {\nint %s(int v) { return v; }\n}  // namespace\nint %s_entry() { return %s(1); }\n' \
    "$2" "$1" "$2" >"$src/$1.cpp"
}
wrapper() {  # name
  printf '#define Entry entry_%s\n#include "%s"\n#undef Entry\n' "$1" "$src/$1.cpp" \
    >"$build/replay/$1.cpp"
}
entry() {  # file, object
  printf '{"directory": "%s", "command": "g++ -o %s -c %s", "file": "%s"}' \
    "$build/t" "$2" "$1" "$1"
}
one_per_file() {
  printf '[%s,\n%s]\n' \
    "$(entry "$build/replay/first.cpp" CMakeFiles/replay.dir/__/replay/first.cpp.o)" \
    "$(entry "$build/replay/second.cpp" CMakeFiles/replay.dir/__/replay/second.cpp.o)" \
    >"$build/compile_commands.json"
}
batched() {
  local unity="$build/t/CMakeFiles/replay.dir/Unity/unity_0_cxx.cxx"
  printf '/* generated */\n#include "%s"\n#include "%s"\n' \
    "$build/replay/first.cpp" "$build/replay/second.cpp" >"$unity"
  printf '[%s]\n' "$(entry "$unity" CMakeFiles/replay.dir/Unity/unity_0_cxx.cxx.o)" \
    >"$build/compile_commands.json"
}
check() {  # layout, helper of the second source, expected status
  source_file first HelperOfFirst
  source_file second "$2"
  wrapper first
  wrapper second
  "$1"
  set +e
  python3 "$root/scripts/unity-names" "$build" >"$tmp/out.txt" 2>&1
  status=$?
  set -e
  if [ "$status" -ne "$3" ]; then
    echo "$1 with $2: exit $status, expected $3"
    cat "$tmp/out.txt"
    exit 1
  fi
  if [ "$3" -eq 1 ] && ! grep -q "replay: HelperOfFirst: .*first.cpp .*second.cpp" "$tmp/out.txt"; then
    echo "$1: the clash is not named after the wrapped sources"
    cat "$tmp/out.txt"
    exit 1
  fi
}
check one_per_file HelperOfFirst 1
check batched HelperOfFirst 1
check one_per_file HelperOfSecond 0
check batched HelperOfSecond 0
echo "unity-names follows the wrappers"
