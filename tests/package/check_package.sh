#!/usr/bin/env bash
# Checks a built tarnwatch .deb: its files in their places, its dependencies on Debian's own
# packages, its unit running the service as a system service, and no lintian error.
# Usage: tests/package/check_package.sh path/to/tarnwatch_VERSION_ARCH.deb
set -euo pipefail
deb=$1
failures=0
fail() { echo "FAIL package: $*" >&2; failures=$((failures + 1)); }

contents=$(dpkg-deb -c "$deb")
for path in ./usr/sbin/TarnwatchService ./lib/systemd/system/tarnwatch.service \
            ./usr/bin/TarnwatchAdmin ./usr/bin/tarnwatch-status ./usr/bin/TwServConfig \
            ./usr/share/doc/tarnwatch/README.md ./usr/share/doc/tarnwatch/copyright \
            ./usr/share/doc/tarnwatch/changelog.gz ./usr/share/doc/tarnwatch/docs/protocol.md \
            ./usr/share/doc/tarnwatch/docs/control-socket.md; do
  grep -q " $path\$" <<<"$contents" || fail "$path is missing"
done
grep -q ' root/root .* ./usr/sbin/TarnwatchService$' <<<"$contents" || fail "the program is not owned by root"

info=$(dpkg-deb -I "$deb")
depends=$(sed -n 's/^ Depends: //p' <<<"$info")
for package in libqt5core5a libqt5network5 libsystemd0 libblkid1 libc6 adduser init-system-helpers; do
  grep -q "\\b$package\\b" <<<"$depends" || fail "no dependency on $package (Depends: $depends)"
done
for script in postinst prerm postrm; do
  grep -q " $script\$\| $script " <<<"$info" || fail "no $script script"
done

unit=$(dpkg-deb --fsys-tarfile "$deb" | tar -xO ./lib/systemd/system/tarnwatch.service)
for line in 'Type=notify' 'ExecStart=/usr/sbin/TarnwatchService' 'WantedBy=multi-user.target' 'Restart=on-failure'; do
  grep -qx "$line" <<<"$unit" || fail "the unit has no line $line"
done
if grep -q '^User=' <<<"$unit"; then fail "the packaged unit must run as root to read the drives"; fi

if ! lintian --fail-on error --suppress-tags-from-file /dev/null "$deb" >"${deb%.deb}.lintian" 2>&1; then
  fail "lintian reports errors:"
  grep '^E:' "${deb%.deb}.lintian" >&2 || cat "${deb%.deb}.lintian" >&2
fi

if [ "$failures" -ne 0 ]; then
  exit 1
fi
echo "package: files, dependencies, unit and lintian check passed ($(grep -c '^[WI]:' "${deb%.deb}.lintian" || true) lintian warnings and notes in ${deb%.deb}.lintian)"
