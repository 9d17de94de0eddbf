#!/usr/bin/env bash
# Real-kernel drive test: boots the rig guest of guest/ (emulated AHCI, legacy IDE and NVMe
# drives under a real Linux kernel), runs TarnwatchService -e in it on the machine's own drives,
# and checks over the forwarded TCP port what the service reports for every drive.
#
# Usage: tests/rig/run_rig_test.sh [TarnwatchService binary]
#   Without an argument the release build is made with scripts/build.sh. When tw-drive-probe
#   lies beside the binary, the guest also checks which access method answers each drive; when
#   tw_unit_tests does, its real-drive backend test runs inside the guest too.
# Environment: TW_RIG_DIR (default: guest/ beside this script), TW_RIG_TIMEOUT (seconds for the
#   whole guest run, default 300), TW_RIG_KEEP=1 keeps the work directory.
# Prints one PASS or FAIL line per check and ends with "N passed, M failed"; exit status 0 only
# when nothing failed. When the host lacks what the guest needs (the packages of the
# "real-kernel drive test" group of scripts/install-deps.sh) it prints "SKIP rig: <reason>" and
# exits with status 77.
set -uo pipefail

repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
rig=${TW_RIG_DIR:-$repo/tests/rig/guest}
timeout=${TW_RIG_TIMEOUT:-300}
started=$(date +%s)

fail_setup() {
  echo "FAIL rig setup: $*"
  echo "0 passed, 1 failed"
  exit 1
}
skip() {
  echo "SKIP rig: $*"
  exit 77
}

[ -x "$rig/run-guest.sh" ] || fail_setup "no rig at $rig (set TW_RIG_DIR)"

# What the guest needs on the host; scripts/install-deps.sh test installs all of it.
export PATH=$PATH:/usr/sbin:/sbin
for tool in qemu-system-x86_64 busybox cpio gzip python3 modinfo; do
  command -v "$tool" >/dev/null || skip "$tool is not installed (run scripts/install-deps.sh test as root)"
done
kernel=$(ls -1 /boot/vmlinuz-* 2>/dev/null | sort -V | tail -n 1)
[ -r "$kernel" ] || skip "no kernel image in /boot (package linux-image-amd64)"
[ -d "/lib/modules/${kernel##*/vmlinuz-}" ] || skip "no modules for the kernel $kernel in /lib/modules"

if [ $# -ge 1 ]; then
  service=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
else
  build=$("$repo/scripts/build.sh" release TarnwatchService tw-drive-probe) || fail_setup "build failed"
  service=$build/bin/TarnwatchService
fi
[ -x "$service" ] || fail_setup "no TarnwatchService at $service"
unit_tests=$(dirname "$service")/tw_unit_tests
drive_probe=$(dirname "$service")/tw-drive-probe

work=$(mktemp -d /tmp/tw-rig.XXXXXX)
rig_pid=
cleanup() {
  [ -n "$rig_pid" ] && kill "$rig_pid" 2>/dev/null
  if [ "${TW_RIG_KEEP:-0}" = 1 ]; then echo "work directory kept: $work" >&2; else rm -rf "$work"; fi
}
trap cleanup EXIT
mkdir -p "$work/extra/bin" "$work/out"

# Debug sections only make the guest's initramfs bigger and its boot slower.
stage() { objcopy --strip-debug "$1" "$work/extra/bin/$(basename "$1")" 2>/dev/null || cp "$1" "$work/extra/bin/"; }
stage "$service"
[ -x "$unit_tests" ] && stage "$unit_tests"
[ -x "$drive_probe" ] && stage "$drive_probe"

port=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
guest_wait=$((timeout - 60))

# Runs in the guest (busybox ash) as root; its PASS and FAIL lines come back on stdout.
read -r -d '' guest_command <<GUEST
t=/tmp/tw
mkdir -p \$t/home \$t/etc \$t/run \$t/config \$t/systemd
export TARNWATCH_HOME=\$t/home/ TARNWATCH_ETC=\$t/etc/ TARNWATCH_RUN=\$t/run/ XDG_CONFIG_HOME=\$t/config
export TARNWATCH_SYSTEMD_DIR=\$t/systemd/ TARNWATCH_LOCAL_CHANNEL=\$t/run/local.sock
unset TARNWATCH_DEVICES
if [ -x /extra/bin/tw-drive-probe ]; then
  /extra/bin/tw-drive-probe >\$t/probe.log 2>&1
  for expected in nvme0n1:3 nvme1n1:3 sda:0 sdb:0 sdc:0; do
    name=\${expected%:*}; method=\${expected#*:}
    if grep -q "^  /dev/\$name: .*(method \$method)\$" \$t/probe.log; then
      echo "PASS guest: /dev/\$name answers through access method \$method"
    else
      echo "FAIL guest: /dev/\$name answers through access method \$method: \$(grep "/dev/\$name:" \$t/probe.log)"
    fi
  done
fi
if [ -x /extra/bin/tw_unit_tests ]; then
  /extra/bin/tw_unit_tests --gtest_filter='LinuxDriveBackend.ReadsTheRealDrives' >\$t/unit.log 2>&1
  if grep -q '^\[       OK \] LinuxDriveBackend.ReadsTheRealDrives' \$t/unit.log; then
    echo "PASS guest: real-drive backend unit test"
  else
    echo "FAIL guest: real-drive backend unit test"; cat \$t/unit.log >&2
  fi
fi
/extra/bin/TarnwatchService -e >\$t/service.log 2>&1 &
pid=\$!
i=0
while [ ! -e /out/done ] && [ \$i -lt $guest_wait ] && kill -0 \$pid 2>/dev/null; do sleep 1; i=\$((i+1)); done
if kill -0 \$pid 2>/dev/null; then
  echo "PASS guest: service ran until the host had finished"
  kill -TERM \$pid
  i=0
  while kill -0 \$pid 2>/dev/null && [ \$i -lt 30 ]; do sleep 1; i=\$((i+1)); done
  if kill -0 \$pid 2>/dev/null; then echo "FAIL guest: service stops on SIGTERM"; kill -KILL \$pid; else echo "PASS guest: service stops on SIGTERM"; fi
else
  wait \$pid
  echo "FAIL guest: service exited early with status \$?"
fi
echo "--- service output" >&2
cat \$t/service.log >&2
exit 0
GUEST

# The guest's base image and unpacked kernel are cached in the build tree.
mkdir -p "$repo/build/rig-cache"
RIG_CACHE="${RIG_CACHE:-$repo/build/rig-cache}" RIG_HOSTFWD="tcp:127.0.0.1:$port-:5000" RIG_OUT_DIR="$work/out" RIG_TIMEOUT="$timeout" \
  "$rig/run-guest.sh" "$work/extra" "$guest_command" >"$work/guest.out" 2>"$work/guest.err" &
rig_pid=$!

python3 "$repo/tests/rig/rig_client.py" --port "$port" --key-source "$repo/common/scramble.cpp" \
  --timeout $((guest_wait - 30)) --guest-pid "$rig_pid" >"$work/host.out" 2>"$work/client.err"
touch "$work/out/done"
wait "$rig_pid"
rig_status=$?
rig_pid=

{
  cat "$work/host.out"
  grep -E '^(PASS|FAIL) ' "$work/guest.out"
  if [ "$rig_status" -eq 0 ]; then
    echo "PASS guest run completed"
  else
    echo "FAIL guest run completed: run-guest.sh exit status $rig_status"
  fi
} >"$work/results"

cat "$work/results"
failed=$(grep -c '^FAIL ' "$work/results")
passed=$(grep -c '^PASS ' "$work/results")
if [ "$failed" -gt 0 ]; then
  echo "--- client errors"; cat "$work/client.err"
  echo "--- guest stderr (service output, rig messages)"; tail -n 60 "$work/guest.err"
fi
echo "rig test took $(($(date +%s) - started)) s"
echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
