#!/usr/bin/env bash
# Builds the libFuzzer programs of tests/fuzz with Clang (AddressSanitizer + UBSan) in build/fuzz
# and runs each for a bounded time; fails when any program finds a crash, leak or broken invariant.
# Usage: scripts/fuzz.sh [seconds per program, default 20]
set -euo pipefail
repo=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-20}
case "$seconds" in
  '' | *[!0-9]*) echo "usage: $0 [seconds per program]" >&2; exit 2 ;;
esac

"$repo/scripts/install-deps.sh" fuzz

build="$repo/build/fuzz"
cmake_options=()
if command -v ccache >/dev/null; then
  cmake_options+=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
  export CCACHE_BASEDIR="$repo" CCACHE_NOHASHDIR=1
fi
echo "== building the fuzz programs in $build" >&2
CC=clang CXX=clang++ cmake -S "$repo" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug \
  -DTARNWATCH_FUZZ=ON -DTARNWATCH_TESTS=OFF -DTARNWATCH_BENCH=OFF "${cmake_options[@]}" >/dev/null
ninja -C "$build" fuzz_targets >&2 || { echo "building the fuzz programs failed (the compiler's errors are above)" >&2; exit 1; }

seeds="$repo/tests/fuzz/corpus"
# The corpora grow inside the build directory from run to run; the seeds are copied in each time.
mkdir -p "$build/corpus" "$build/artifacts" "$build/logs"

passed=0
failed=0
for source in "$repo"/tests/fuzz/*_fuzz.cpp; do
  name=$(basename "$source" _fuzz.cpp)
  program="$build/bin/${name}_fuzz"
  corpus="$build/corpus/$name"
  log="$build/logs/$name.log"
  mkdir -p "$corpus"
  [ -d "$seeds/$name" ] && cp -n "$seeds/$name"/* "$corpus"/ 2>/dev/null || true

  options=(-max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048
           -artifact_prefix="$build/artifacts/$name-")
  asan_options=detect_leaks=1
  case "$name" in
    dispatcher) options+=(-dict="$repo/tests/fuzz/dispatcher.dict") ;;
    machine_description)
      cp -n "$repo"/machines/*.json "$corpus"/ 2>/dev/null || true
      # Qt's own JSON leak is suppressed by a frame inside Qt, which only full stacks show.
      asan_options+=:fast_unwind_on_malloc=0 ;;
  esac

  rc=0
  ASAN_OPTIONS=$asan_options UBSAN_OPTIONS=print_stacktrace=1 \
    LSAN_OPTIONS=suppressions="$repo/tests/fuzz/lsan.supp" \
    "$program" "${options[@]}" "$corpus" >"$log" 2>&1 || rc=$?

  runs=$(sed -n 's/^Done \([0-9]*\) runs.*/\1/p' "$log" | tail -n 1)
  coverage=$(grep -o 'cov: [0-9]*' "$log" | tail -n 1 | cut -d' ' -f2 || true)
  if [ "$rc" -eq 0 ]; then
    passed=$((passed + 1))
    echo "fuzz $name: ok, ${runs:-0} runs in ${seconds} s, coverage ${coverage:-0}, corpus $(ls "$corpus" | wc -l) inputs"
  else
    failed=$((failed + 1))
    artifact=$(sed -n 's/.*Test unit written to \(.*\)$/\1/p' "$log" | tail -n 1)
    reason=$(grep -m 1 -E 'invariant broken|ERROR: |runtime error|set-up failed' "$log" || true)
    echo "fuzz $name: FAILED (exit $rc) ${reason:-see log}; input ${artifact:-none}; log $log"
  fi
done

echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
