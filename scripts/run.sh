#!/usr/bin/env bash
# Installs what is missing, builds, and runs the monitoring service in the foreground with its
# service directory and registry under your home. It watches this machine's own drives when at
# least one of them answers IDENTIFY (which needs root), else a simulated healthy desktop.
set -euo pipefail
repo=$(cd "$(dirname "$0")/.." && pwd)

"$repo/scripts/install-deps.sh"
build=$("$repo/scripts/build.sh" release TarnwatchService tw-drive-probe | tail -n 1)

state="$HOME/.local/state/tarnwatch"
mkdir -p "$state/home" "$state/etc"
export TARNWATCH_HOME="$state/home/"
export TARNWATCH_ETC="$state/etc/"
export TARNWATCH_RUN="$state/run/"

if probe=$("$build/bin/tw-drive-probe" 2>&1); then
  echo "Using this machine's drives:"
  echo "$probe"
  unset TARNWATCH_DEVICES
else
  echo "Using the simulated healthy desktop: $probe"
  export TARNWATCH_DEVICES="$repo/machines/healthy-desktop.json"
fi
echo "Service directory: $TARNWATCH_HOME   registry hive: ${TARNWATCH_ETC}registry.reg"
# The metrics page for Prometheus; another port with TARNWATCH_METRICS_PORT=N, none with 0.
export TARNWATCH_METRICS_PORT="${TARNWATCH_METRICS_PORT:-9464}"
if [ "$TARNWATCH_METRICS_PORT" != 0 ]; then
  echo "Metrics: http://localhost:$TARNWATCH_METRICS_PORT/metrics"
fi
echo "Stop with Ctrl+C."
exec "$build/bin/TarnwatchService" -e
