#!/usr/bin/env bash
# Installs what is missing, builds, and runs the monitoring service with its service directory
# and registry under your home. It watches the simulated machine named by TARNWATCH_DEVICES when
# you set one; else this machine's own drives when at least one of them answers IDENTIFY (which
# needs root); else a simulated healthy desktop.
# With a display ($DISPLAY or $WAYLAND_DISPLAY) the service runs in the background and the
# console in the foreground, already watching "My Computer" on the service's port; closing the
# console for good (File > Exit, or close in its tray menu) stops both. Without a display the
# service runs in the foreground and the script prints the tarnwatch-status command to look at it.
# Usage: scripts/run.sh [--port N]   (--port stores N as the service's port before it starts)
set -euo pipefail
repo=$(cd "$(dirname "$0")/.." && pwd)

port=
case "${1:-}" in
  '') ;;
  --port)
    port=${2:-}
    case "$port" in '' | *[!0-9]*) echo "usage: $0 [--port N]" >&2; exit 2 ;; esac
    if [ "$port" -lt 1 ] || [ "$port" -gt 65535 ]; then echo "$0: port $port is not 1 to 65535" >&2; exit 2; fi ;;
  *) echo "usage: $0 [--port N]" >&2; exit 2 ;;
esac

"$repo/scripts/install-deps.sh" run
build=$("$repo/scripts/build.sh" release TarnwatchService tw-drive-probe TarnwatchAdmin tarnwatch-status)

state="$HOME/.local/state/tarnwatch"
export TARNWATCH_HOME=${TARNWATCH_HOME:-$state/home/}
export TARNWATCH_ETC=${TARNWATCH_ETC:-$state/etc/}
export TARNWATCH_RUN=${TARNWATCH_RUN:-$state/run/}
mkdir -p "$TARNWATCH_HOME" "$TARNWATCH_ETC"
hive="${TARNWATCH_ETC%/}/registry.reg"
key='System\CurrentControlSet\Services\Orvex Disk Monitor Service'

# The service's port is the "Port" value of its key in the machine hive (docs/configuration-files.md).
store_port() {
  line=$(printf '"Port"=dword:%08x' "$port")
  if [ -f "$hive" ] && grep -qxF "[$key]" "$hive"; then
    # awk -v would read the backslashes of the key as escapes; the environment passes it as is.
    section="[$key]" line=$line awk '
      BEGIN { section = ENVIRON["section"]; line = ENVIRON["line"] }
      function flush() { if (inside && !done) print line; done = done || inside }
      /^\[/ { flush(); inside = ($0 == section) }
      inside && /^"Port"=/ { if (!done) print line; done = 1; next }
      { print }
      END { flush() }' "$hive" >"$hive.new"
    mv "$hive.new" "$hive"
  else
    printf '[%s]\n%s\n' "$key" "$line" >>"$hive"
  fi
}
# Writers of a hive hold the lock file beside it, as the service does.
if [ -n "$port" ]; then
  exec 9>"$hive.lock"
  flock 9
  store_port
  exec 9>&-
fi
listening=5000
if [ -f "$hive" ]; then
  stored=$(section="[$key]" awk 'BEGIN { section = ENVIRON["section"] }
    /^\[/ { inside = ($0 == section) }
    inside && /^"Port"=dword:/ { sub(/^"Port"=dword:/, ""); print; exit }' "$hive")
  [ -n "$stored" ] && listening=$((16#$stored))
fi

if [ -n "${TARNWATCH_DEVICES:-}" ]; then
  [ -f "$TARNWATCH_DEVICES" ] || { echo "TARNWATCH_DEVICES names no file: $TARNWATCH_DEVICES" >&2; exit 1; }
  echo "Using the simulated machine you chose (TARNWATCH_DEVICES): $TARNWATCH_DEVICES"
elif probe=$("$build/bin/tw-drive-probe" 2>&1); then
  echo "Using this machine's drives:"
  echo "$probe"
else
  echo "Using the simulated healthy desktop: $probe"
  export TARNWATCH_DEVICES="$repo/machines/healthy-desktop.json"
fi
echo "Service directory: $TARNWATCH_HOME   registry hive: $hive"
echo "The service listens on TCP port $listening on every address; change it with"
echo "  bash scripts/run.sh --port N   (stored as \"Port\" in the registry hive)"
# The metrics page for Prometheus; another port with TARNWATCH_METRICS_PORT=N, none with 0.
export TARNWATCH_METRICS_PORT="${TARNWATCH_METRICS_PORT:-9464}"
if [ "$TARNWATCH_METRICS_PORT" != 0 ]; then
  echo "Metrics for Prometheus: http://localhost:$TARNWATCH_METRICS_PORT/metrics"
fi

if [ -z "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  echo "No display for the console; look at the service from another terminal with"
  echo "  $build/bin/tarnwatch-status 127.0.0.1:$listening"
  echo "Stop with Ctrl+C."
  exec "$build/bin/TarnwatchService" -e
fi

# The console's settings live in a user hive of their own for this run, holding one host line:
# this computer (kind 1, 127.0.0.1) on the service's port, polled every minute. Your own
# console settings under ~/.config stay untouched.
console_config=$(mktemp -d)
service=
console=
# shellcheck disable=SC2317  # run by the EXIT trap
stop_all() {
  for pid in $console $service; do
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  done
  rm -rf "$console_config"
}
trap stop_all EXIT
trap 'exit 130' INT TERM

"$build/bin/TarnwatchService" -e &
service=$!
# Wait until the service accepts connections, so the console's first poll finds it.
for _ in $(seq 100); do
  kill -0 "$service" 2>/dev/null || { echo "The service ended before it listened on port $listening." >&2; exit 1; }
  if (exec 3<>"/dev/tcp/127.0.0.1/$listening") 2>/dev/null; then break; fi
  sleep 0.1
done

mkdir -p "$console_config/tarnwatch"
sets='show_temp=2\r\ntemp_celsius=0\r\nid_host_tray=0\r\nid_device_tray=0\r\nStyleType=7\r\nLanguageType=0\r\n'
sets+='color_N=4\r\ncolor_W=12\r\ncolor_C=2\r\nstartup=0\r\n'
sets+="host=1]![2130706433]![60000]![$listening]![1\\r\\n"
printf '[%s]\n"sets"=multi:"%s"\n' 'SOFTWARE\Kelmar Technologies Inc\Orvex Hard Disk Monitor' "$sets" \
  >"$console_config/tarnwatch/registry.reg"

echo "The console watches \"My Computer\" on port $listening. Closing its window keeps it in the tray;"
echo "File > Exit (or close in the tray menu) ends the console and the service, as does Ctrl+C here."
# In the background, so that Ctrl+C or a TERM reaches this script's trap at once.
XDG_CONFIG_HOME="$console_config" "$build/bin/TarnwatchAdmin" &
console=$!
status=0
wait "$console" || status=$?
console=
if [ "$status" -eq 1 ]; then
  echo "A console was already running for this user; it was asked to show itself." >&2
fi
exit "$status"
