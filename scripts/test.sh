#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test: the unit and process tests in a
# normal build and again under AddressSanitizer + UBSan, a short run of every fuzz target, then
# the real-kernel drive test.
set -euo pipefail
repo=$(cd "$(dirname "$0")/.." && pwd)
jobs=$(nproc)

"$repo/scripts/install-deps.sh"

for flavour in debug sanitize; do
  build=$("$repo/scripts/build.sh" "$flavour" | tail -n 1)
  echo "== tests ($flavour build)"
  (cd "$build" && ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
     ctest --output-on-failure -j "$jobs")
done

echo "== fuzzing the code that meets untrusted bytes"
"$repo/scripts/fuzz.sh" 20

echo "== real-kernel drive test"
"$repo/tests/rig/run_rig_test.sh" "$repo/build/debug/bin/TarnwatchService"
