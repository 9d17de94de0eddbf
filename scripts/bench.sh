#!/usr/bin/env bash
# Builds the Release flavour and runs every benchmark program under bench/.
# Usage: scripts/bench.sh [benchmark options ...]   (the options go to every benchmark)
# Without options the poll-exchange benchmark runs twice: on a machine without drives and on the
# shipped eight-drive server.
set -euo pipefail
repo=$(cd "$(dirname "$0")/.." && pwd)

"$repo/scripts/install-deps.sh" run
benchmarks=()
for source in "$repo"/bench/*.cpp; do
  benchmarks+=("$(basename "$source" .cpp)")
done
build=$("$repo/scripts/build.sh" release TarnwatchService "${benchmarks[@]}")

for benchmark in "${benchmarks[@]}"; do
  if [ $# -eq 0 ] && [ "$benchmark" = poll_exchange_bench ]; then
    echo "== $benchmark (machine without drives)"
    "$build/bin/$benchmark"
    if [ -f "$repo/machines/server.json" ]; then
      echo "== $benchmark (machines/server.json)"
      "$build/bin/$benchmark" --machine "$repo/machines/server.json"
    fi
  else
    echo "== $benchmark $*"
    "$build/bin/$benchmark" "$@"
  fi
done
