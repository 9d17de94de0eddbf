#!/usr/bin/env bash
# Installs the Debian 12 packages that a task of the project needs, all in one apt step, when any
# is missing.
# Usage: scripts/install-deps.sh [run|test|fuzz|package|lint ...] [package ...]
#   run      build and run the service (the default)
#   test     everything scripts/test.sh needs: run, tests, fuzzing, the real-kernel drive test,
#            packaging, and the packages of the stages being added
#   fuzz, package, lint   run, plus that group
# Any other word is taken as one more package name.
# To add a package, put it on its own line in the group of the work that needs it.
set -euo pipefail

# Building the programs (the default configuration also builds the tests; the console's
# pictures are rendered from SVG at build time) and running them.
build_packages=(
  build-essential
  ccache
  cmake
  libblkid-dev
  libgtest-dev
  googletest
  librsvg2-bin
  libsystemd-dev
  ninja-build
  pkg-config
  qtbase5-dev
  qtbase5-dev-tools
)

# The unit and process tests and the summary of scripts/test.sh; the mail tests' SMTP server
# and the certificates of its TLS tests.
test_packages=(
  openssl
  python3
  python3-aiosmtpd
)

# Fuzzing (tests/fuzz): clang with libFuzzer and the sanitizer runtimes.
fuzz_packages=(
  clang
  libclang-rt-14-dev
)

# The real-kernel drive test (tests/rig): QEMU, a kernel with its modules, the guest's initramfs.
rig_packages=(
  busybox-static
  cpio
  gzip
  kmod
  linux-image-amd64
  nvme-cli
  python3
  qemu-system-x86
)

# The Debian package and its check (scripts/package.sh).
package_packages=(
  dpkg-dev
  fakeroot
  lintian
)

# Later stages: the metrics and firewall tests.
later_packages=(
  nftables
  prometheus
)

# scripts/lint.sh.
lint_packages=(
  clang-tidy
  git
)

packages=("${build_packages[@]}")
[ $# -gt 0 ] || set -- run
for word in "$@"; do
  case "$word" in
    run) ;;
    test) packages+=("${test_packages[@]}" "${fuzz_packages[@]}" "${rig_packages[@]}"
                     "${package_packages[@]}" "${later_packages[@]}") ;;
    fuzz) packages+=("${fuzz_packages[@]}") ;;
    package) packages+=("${package_packages[@]}") ;;
    lint) packages+=("${lint_packages[@]}") ;;
    *) packages+=("$word") ;;
  esac
done

missing=()
for package in $(printf '%s\n' "${packages[@]}" | sort -u); do
  if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$package")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

if [ "$(id -u)" -ne 0 ]; then
  echo "Missing packages; installing them needs root: ${missing[*]}" >&2
  exit 1
fi
echo "Installing ${#missing[@]} packages: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
lock_wait=300

# Another apt or dpkg (e.g. the daily upgrade) may hold the package manager's locks for a while:
# wait for them rather than fail. apt-get install waits by itself (DPkg::Lock::Timeout); the
# lists lock of apt-get update is waited for here.
deadline=$((SECONDS + lock_wait))
said=0
while ! output=$(apt-get update -qq 2>&1); do
  if grep -q 'Could not get lock' <<<"$output" && [ "$SECONDS" -lt "$deadline" ]; then
    if [ "$said" = 0 ]; then
      echo "Waiting up to $lock_wait s for the package manager's lock: $(grep -m 1 'Could not get lock' <<<"$output" | sed 's/^E: //')"
      said=1
    fi
    sleep 3
    continue
  fi
  echo "$output" >&2
  exit 1
done
[ -z "$output" ] || echo "$output"

if ! apt-get install -y -q --no-install-recommends -o DPkg::Lock::Timeout="$lock_wait" "${missing[@]}"; then
  echo "Installing packages failed: ${missing[*]}" >&2
  exit 1
fi
