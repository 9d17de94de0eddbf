#!/usr/bin/env bash
# Builds the Release flavour and runs every benchmark program under bench/.
# Usage: scripts/bench.sh [benchmark options ...]   (the options go to every benchmark)
# Without options the poll-exchange benchmark runs twice: on a machine without drives and on the
# shipped eight-drive server. The surface-scan benchmark needs real block devices: it runs inside
# the test rig's guest (TW_RIG_DIR, default tests/rig/guest) on its good AHCI and NVMe disks, and
# is skipped with a note when the rig's tools are missing (scripts/install-deps.sh test). TW_SCAN_BENCH_MIB (default 512) and
# TW_SCAN_BENCH_ROUNDS (default 3) size it.
set -euo pipefail
repo=$(cd "$(dirname "$0")/.." && pwd)

"$repo/scripts/install-deps.sh" run
benchmarks=()
for source in "$repo"/bench/*.cpp; do
  name=$(basename "$source" .cpp)
  [ "$name" = scan_throughput_bench ] || benchmarks+=("$name")
done
build=$("$repo/scripts/build.sh" release TarnwatchService scan_throughput_bench "${benchmarks[@]}")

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

# This machine's own disk cannot be opened for direct reads; the rig's guest has real kernel
# block devices.
echo "== scan_throughput_bench (in the test rig's guest)"
rig=${TW_RIG_DIR:-$repo/tests/rig/guest}
export PATH=$PATH:/usr/sbin:/sbin
for tool in "$rig/run-guest.sh" qemu-system-x86_64 busybox cpio python3; do
  if ! command -v "$tool" >/dev/null; then
    echo "skipped: $tool is missing (scripts/install-deps.sh test installs the rig's tools)"
    exit 0
  fi
done
work=$(mktemp -d /tmp/tw-scan-bench.XXXXXX)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/extra/bin"
objcopy --strip-debug "$build/bin/scan_throughput_bench" "$work/extra/bin/scan_throughput_bench"
mib=${TW_SCAN_BENCH_MIB:-512}
rounds=${TW_SCAN_BENCH_ROUNDS:-3}
port=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
mkdir -p "$repo/build/rig-cache"
RIG_CACHE="${RIG_CACHE:-$repo/build/rig-cache}" RIG_TIMEOUT="${RIG_TIMEOUT:-900}" RIG_HOSTFWD="tcp:127.0.0.1:$port-:5000" \
  "$rig/run-guest.sh" "$work/extra" "
for device in /dev/sda /dev/nvme0n1; do
  echo \"-- \$device\"
  /extra/bin/scan_throughput_bench --device \$device --mib $mib --rounds $rounds
done"
