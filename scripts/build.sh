#!/usr/bin/env bash
# Configures and builds one flavour: release, debug or sanitize (AddressSanitizer + UBSan).
# Usage: scripts/build.sh [release|debug|sanitize] [ninja target ...]
set -euo pipefail
repo=$(cd "$(dirname "$0")/.." && pwd)
flavour=${1:-release}
shift || true

case "$flavour" in
  release) options=(-DCMAKE_BUILD_TYPE=Release) ;;
  debug) options=(-DCMAKE_BUILD_TYPE=Debug) ;;
  sanitize) options=(-DCMAKE_BUILD_TYPE=Debug -DTARNWATCH_SANITIZE=ON -DTARNWATCH_BENCH=OFF) ;;
  *) echo "unknown flavour: $flavour (release, debug or sanitize)" >&2; exit 2 ;;
esac

build="$repo/build/$flavour"
cmake -S "$repo" -B "$build" -G Ninja "${options[@]}" >/dev/null
ninja -C "$build" "$@"
echo "$build"
