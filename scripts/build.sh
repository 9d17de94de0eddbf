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

# A compiler cache, when there is one, makes rebuilds in other clones of the project cheap:
# paths are taken relative to the clone, so two clones share their objects.
if command -v ccache >/dev/null; then
  options+=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
  export CCACHE_BASEDIR="$repo" CCACHE_NOHASHDIR=1
fi

build="$repo/build/$flavour"
cmake -S "$repo" -B "$build" -G Ninja "${options[@]}" >/dev/null
ninja -C "$build" "$@"
echo "$build"
