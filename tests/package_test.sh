#!/usr/bin/env bash
# Builds the Debian package from the install rules and checks what it holds.
#   package_test.sh BUILD_DIR
set -euo pipefail
build=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cpack --config "$build/CPackConfig.cmake" -B "$work" -G DEB >/dev/null
deb=$(ls "$work"/*.deb)
dpkg-deb -c "$deb" | awk '{print $6}' | sed 's|^\./|/|' >"$work/files"
status=0
for f in /usr/bin/quorvane /usr/bin/quorvane-font /usr/bin/quorvane-pcx /usr/bin/quorvane-check \
         /usr/share/quorvane/FONTS/basic9.fnt /usr/share/quorvane/misc/stryline \
         /usr/share/quorvane/graphics/title.pcx /usr/share/man/man6/quorvane.6 \
         /usr/share/man/man1/quorvane-font.1 /usr/share/man/man1/quorvane-pcx.1 \
         /usr/share/man/man1/quorvane-check.1 \
         /usr/share/applications/quorvane.desktop \
         /usr/share/icons/hicolor/256x256/apps/quorvane.png /usr/share/doc/quorvane/copyright; do
  grep -qx "$f" "$work/files" || { echo "missing from the package: $f"; status=1; }
done
dpkg-deb -f "$deb" Package Version Depends
exit $status
