#!/usr/bin/env bash
# Installs the build to a temporary prefix, runs the installed program headless from an
# unrelated directory (a home folder, say, with empty Graphics, misc and Fonts folders of its
# own), and checks the whole run against the build tree's: the same banner, the same exit
# status, the same frames.
#   install_test.sh BUILD_DIR BUILT_PROGRAM
set -euo pipefail
build=$1
built=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

cmake --install "$build" --prefix "$work/prefix" >/dev/null
for f in bin/quorvane bin/quorvane-font bin/quorvane-pcx bin/quorvane-check share/quorvane/FONTS/basic9.fnt \
         share/quorvane/misc/stryline share/quorvane/graphics/title.pcx \
         share/man/man6/quorvane.6 share/applications/quorvane.desktop; do
  [ -e "$work/prefix/$f" ] || { echo "not installed: $f"; exit 1; }
done
# The manual page names this prefix's data folder, and the README has its pictures beside it.
grep -qxF ".IR $work/prefix/share/quorvane ." "$work/prefix/share/man/man6/quorvane.6" ||
  { echo "quorvane(6) does not name $work/prefix/share/quorvane"; exit 1; }
for f in docs/title.png docs/basic9.png docs/opening/banner.png; do
  [ -f "$work/prefix/share/doc/quorvane/$f" ] || { echo "not installed beside the README: $f"; exit 1; }
done

mkdir -p "$work/elsewhere/Graphics" "$work/elsewhere/misc" "$work/elsewhere/Fonts"
cd "$work/elsewhere"
"$work/prefix/bin/quorvane" --headless --frames "$work/installed" >"$work/installed.out"
(cd "$work" && "$built" --headless --frames "$work/built" >"$work/built.out")

expected='Quorvane  - engine version Pre-Alpha .01'
[ "$(cat "$work/installed.out")" = "$expected" ] || { echo "installed run printed:"; cat "$work/installed.out"; exit 1; }
cmp -s "$work/installed.out" "$work/built.out" || { echo "outputs differ"; exit 1; }
n=$(ls "$work/installed" | wc -l)
[ "$n" -gt 128 ] || { echo "installed run showed only $n frames"; exit 1; }
diff -r "$work/installed" "$work/built" >/dev/null || { echo "the installed run's frames differ from the build's"; exit 1; }
echo "installed run: $n frames, identical to the build tree's"

# The installed check finds the installed data as the installed program does, and finds it clean.
check=$("$work/prefix/bin/quorvane-check") || { echo "the installed check failed:"; echo "$check"; exit 1; }
[ "$(echo "$check" | head -1)" = "$work/prefix/share/quorvane: note: the data directory that a run from here reads" ] ||
  { echo "the installed check read another data directory:"; echo "$check"; exit 1; }
echo "installed check: clean"
