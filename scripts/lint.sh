#!/usr/bin/env bash
# Runs clang-tidy (rules in .clang-tidy) over the service's sources, or over the files given.
# Usage: scripts/lint.sh [file ...]
set -euo pipefail
repo=$(cd "$(dirname "$0")/.." && pwd)
"$repo/scripts/install-deps.sh" lint
build=$("$repo/scripts/build.sh" debug TarnwatchService)
cd "$repo"
if [ $# -eq 0 ]; then
  set -- $(git ls-files 'common/*.cpp' 'platform/*.cpp' 'service/*.cpp')
fi
clang-tidy -p "$build" --quiet "$@"
