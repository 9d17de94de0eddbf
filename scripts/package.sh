#!/usr/bin/env bash
# Builds the Debian package of the service (build/package/tarnwatch_*.deb), then checks that it
# holds its files in their places, names its dependencies and its unit, and that lintian finds
# no error in it.
# Usage: scripts/package.sh
set -euo pipefail
repo=$(cd "$(dirname "$0")/.." && pwd)

"$repo/scripts/install-deps.sh" package

options=(-DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr -DTARNWATCH_TESTS=OFF -DTARNWATCH_BENCH=OFF)
if command -v ccache >/dev/null; then
  options+=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
  export CCACHE_BASEDIR="$repo" CCACHE_NOHASHDIR=1
fi
build="$repo/build/package"
cmake -S "$repo" -B "$build" -G Ninja "${options[@]}" >/dev/null
ninja -C "$build"
rm -f "$build"/tarnwatch_*.deb
(cd "$build" && fakeroot cpack -G DEB >/dev/null)
deb=$(ls "$build"/tarnwatch_*.deb)

"$repo/tests/package/check_package.sh" "$deb"
echo "$deb"
