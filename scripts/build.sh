#!/usr/bin/env bash
# Configures and builds one flavour under build/<flavour>: release, debug, sanitize
# (AddressSanitizer + UBSan) or thread (ThreadSanitizer).
# Usage: scripts/build.sh [release|debug|sanitize|thread] [ninja target ...]
# The build's own output (the compiler's errors, Ninja's progress) goes to stderr; the only line
# on stdout is the build directory, so callers write build=$(scripts/build.sh debug).
set -euo pipefail
repo=$(cd "$(dirname "$0")/.." && pwd)
flavour=${1:-release}
shift || true

case "$flavour" in
  release) options=(-DCMAKE_BUILD_TYPE=Release) ;;
  debug) options=(-DCMAKE_BUILD_TYPE=Debug) ;;
  sanitize) options=(-DCMAKE_BUILD_TYPE=Debug -DTARNWATCH_SANITIZE=ON -DTARNWATCH_BENCH=OFF) ;;
  thread) options=(-DCMAKE_BUILD_TYPE=Debug -DTARNWATCH_TSAN=ON -DTARNWATCH_BENCH=OFF) ;;
  *) echo "unknown flavour: $flavour (release, debug, sanitize or thread)" >&2; exit 2 ;;
esac

# A compiler cache, when there is one, makes rebuilds in other clones of the project cheap:
# paths are taken relative to the clone, so two clones share their objects.
if command -v ccache >/dev/null; then
  options+=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
  export CCACHE_BASEDIR="$repo" CCACHE_NOHASHDIR=1
fi

build="$repo/build/$flavour"
echo "== building $flavour in $build" >&2
# CMake's warnings and errors always show, its chatter only when configuring fails.
if ! configure_log=$(cmake -S "$repo" -B "$build" -G Ninja "${options[@]}"); then
  echo "$configure_log" >&2
  echo "configuring the $flavour build failed" >&2
  exit 1
fi
if ! ninja -C "$build" "$@" >&2; then
  echo "building $flavour failed (the compiler's errors are above)" >&2
  exit 1
fi
echo "$build"
