#!/usr/bin/env bash
# Installs the Debian packages that building and testing need, when any is missing.
# Usage: scripts/install-deps.sh [extra package ...]
set -euo pipefail

packages=(build-essential cmake ninja-build pkg-config qtbase5-dev qtbase5-dev-tools
          libgtest-dev googletest libblkid-dev libsystemd-dev ccache python3-aiosmtpd openssl
          dpkg-dev fakeroot lintian prometheus "$@")

missing=()
for package in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$package")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}"
if [ "$(id -u)" -ne 0 ]; then
  echo "Some packages are missing and installing them needs root: ${missing[*]}" >&2
  exit 1
fi
export DEBIAN_FRONTEND=noninteractive
apt-get update -qq
apt-get install -y -qq --no-install-recommends "${missing[@]}"
