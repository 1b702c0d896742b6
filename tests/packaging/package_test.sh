#!/usr/bin/env bash
# Builds the Debian package from the install rules, checks what it holds and how, and runs
# lintian on it: an error or a warning fails the test.
#   package_test.sh BUILD_DIR CHANGELOG
set -euo pipefail
build=$1
changelog=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# Packed as a user whose umask is 002 packs a clone of theirs: the changelog (and every file the
# checkout has) mode 0664, folders made 0775. The package has Debian's modes all the same.
umask 002
cp "$changelog" "$work/changelog"
chmod 0664 "$work/changelog"
if ! cpack --config "$build/CPackConfig.cmake" -B "$work" -G DEB -D CPACK_QUORVANE_CHANGELOG="$work/changelog" \
     >"$work/cpack.log" 2>&1; then
  cat "$work/cpack.log"; exit 1
fi
deb=$(ls "$work"/*.deb)
dpkg-deb -c "$deb" | awk '{print $6}' | sed 's|^\./|/|' >"$work/files"
mkdir "$work/root"
dpkg-deb -x "$deb" "$work/root"
status=0
fail() { echo "$*"; status=1; }

# A game's layout: programs in /usr/games, compressed manual pages, a changelog, and the
# pictures the installed README shows beside it.
for f in /usr/games/quorvane /usr/games/quorvane-font /usr/games/quorvane-pcx \
         /usr/games/quorvane-check \
         /usr/share/quorvane/FONTS/basic9.fnt /usr/share/quorvane/misc/stryline \
         /usr/share/quorvane/graphics/title.pcx /usr/share/man/man6/quorvane.6.gz \
         /usr/share/man/man1/quorvane-font.1.gz /usr/share/man/man1/quorvane-pcx.1.gz \
         /usr/share/man/man1/quorvane-check.1.gz \
         /usr/share/applications/quorvane.desktop \
         /usr/share/icons/hicolor/256x256/apps/quorvane.png /usr/share/doc/quorvane/copyright \
         /usr/share/doc/quorvane/changelog.gz /usr/share/doc/quorvane/README.md; do
  grep -qx "$f" "$work/files" || fail "missing from the package: $f"
done
grep -q '^/usr/bin/' "$work/files" && fail "programs in /usr/bin: $(grep '^/usr/bin/' "$work/files" | tr '\n' ' ')"
for picture in $(grep -o '(docs/[^)]*\.png)\|src="docs/[^"]*\.png"' "$work/root/usr/share/doc/quorvane/README.md" |
                 grep -o 'docs/[^)"]*\.png'); do
  [ -f "$work/root/usr/share/doc/quorvane/$picture" ] || fail "README's picture $picture is not beside it"
done
# The video's encoder is a module of the program's own, in its folder of the multiarch library
# folder; the program links none of FFmpeg's libraries (nor libvips), and finds the module there
# when a video is asked for.
module=/usr/lib/$(dpkg-architecture -qDEB_HOST_MULTIARCH)/quorvane/video.so
grep -qx "$module" "$work/files" || fail "missing from the package: $module"
for program in "$work"/root/usr/games/* "$work/root$module"; do
  [ -e "$program" ] || continue
  file -b "$program" | grep -q ', stripped' || fail "not stripped: ${program#"$work/root"}"
done
linked=$(readelf -d "$work/root/usr/games/quorvane" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p' |
         grep -E '^lib(av|sw|vips)' | tr '\n' ' ' || true)
[ -z "$linked" ] || fail "quorvane links $linked"
if [ -e "$work/root$module" ]; then
  "$work/root/usr/games/quorvane" --headless --from title --video "$work/title.mp4" >/dev/null 2>"$work/video.err" &&
    [ -s "$work/title.mp4" ] || fail "the packaged program made no video: $(cat "$work/video.err")"
fi
# Debian's modes, whatever the checkout's and the umask: programs and folders 0755, the rest 0644.
dpkg-deb -c "$deb" | awk '{ path = $6; sub(/^\./, "", path)
    want = ($1 ~ /^d/ || path ~ /^\/usr\/games\/[^\/]+$/) ? "rwxr-xr-x" : "rw-r--r--"
    if (substr($1, 2) != want) print "mode " $1 " of " path ", not " want }' >"$work/modes"
[ -s "$work/modes" ] && fail "$(cat "$work/modes")"
# The manual page names the data folder the installed program reads.
zcat "$work/root/usr/share/man/man6/quorvane.6.gz" | grep -qx '\.IR /usr/share/quorvane \.' ||
  fail "quorvane(6) does not name /usr/share/quorvane"
[ "$(dpkg-deb -f "$deb" Section)" = games ] || fail "section $(dpkg-deb -f "$deb" Section), not games"
dpkg-deb -f "$deb" Package Version Maintainer Depends

# The description names every kind of recording the package makes.
for kind in 'PNG' 'GIF' 'video'; do
  dpkg-deb -f "$deb" Description | grep -q "$kind" || fail "the package's description leaves out $kind"
done
# lintian, as root too (it only reads the package).
lintian --fail-on error,warning --allow-root --display-info "$deb" || fail "lintian reports errors or warnings"
exit $status
