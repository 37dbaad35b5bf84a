#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Checks a built nimbus-evm .deb: its contents, its computed dependencies,
# the desktop entry and metainfo, and that the unpacked program runs and
# reports the version the package carries. Usage: check-package.sh DEB
set -euo pipefail
deb=$1
fail=0
complain() { echo "check-package: $*" >&2; fail=1; }

contents=$(dpkg-deb -c "$deb" | awk '{print $NF}' | sed 's|^\./|/|')
for path in \
  /usr/bin/nimbus-evm /usr/bin/nimbus-evm-sim /usr/bin/nimbus-evm-record \
  /usr/lib/udev/rules.d/70-nimbus-evm.rules \
  /usr/share/applications/org.nimbusevm.NimbusEvm.desktop \
  /usr/share/metainfo/org.nimbusevm.NimbusEvm.metainfo.xml \
  /usr/share/icons/hicolor/48x48/apps/nimbus-evm.png \
  /usr/share/icons/hicolor/256x256/apps/nimbus-evm.png \
  /usr/share/man/man1/nimbus-evm.1.gz /usr/share/man/man1/nimbus-evm-sim.1.gz \
  /usr/share/man/man1/nimbus-evm-record.1.gz \
  /usr/share/nimbus-evm/registermaps/nimbus-sim.xml \
  /usr/share/doc/nimbus-evm/copyright; do
  grep -qx "$path" <<<"$contents" || complain "$path is missing from the package"
done

depends=$(dpkg-deb -f "$deb" Depends)
version=$(dpkg-deb -f "$deb" Version)
for library in libqt5core5a libqt5widgets5 libqt5datavisualization5 libqcustomplot libhidapi-hidraw0; do
  grep -q "$library" <<<"$depends" || complain "Depends lacks $library: $depends"
done
if grep -Eq -- '-dev\b|build-essential|cmake|clang' <<<"$depends"; then
  complain "Depends names a build-only package: $depends"
fi

root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
dpkg -x "$deb" "$root"
if command -v desktop-file-validate >/dev/null; then
  desktop-file-validate "$root"/usr/share/applications/*.desktop || complain "desktop entry not valid"
fi
if command -v appstreamcli >/dev/null; then
  appstreamcli validate --no-net --pedantic "$root"/usr/share/metainfo/*.metainfo.xml >/dev/null ||
    complain "metainfo not valid: $(appstreamcli validate --no-net "$root"/usr/share/metainfo/*.metainfo.xml 2>&1 | tail -n 5)"
fi
# A program that ignored --version would open its window: bounded.
shown=$(QT_QPA_PLATFORM=offscreen timeout 30 "$root"/usr/bin/nimbus-evm --version 2>/dev/null || true)
grep -q -- "$version" <<<"$shown" || complain "nimbus-evm --version printed '$shown', the package is $version"
timeout 30 "$root"/usr/bin/nimbus-evm-sim --help >/dev/null || complain "nimbus-evm-sim --help failed"
# The recorder runs where there is no display.
env -u DISPLAY -u WAYLAND_DISPLAY timeout 30 "$root"/usr/bin/nimbus-evm-record --help >/dev/null ||
  complain "nimbus-evm-record --help failed"

if [ $fail -eq 0 ]; then echo "check-package: $deb is complete (version $version; Depends: $depends)"; fi
exit $fail
