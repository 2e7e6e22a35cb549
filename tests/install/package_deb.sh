#!/usr/bin/env bash
# Builds the Debian package in a scratch folder (from the build's install rules, dependencies by
# dpkg-shlibdeps) and checks that it holds the program, the engine, the desktop entry, the icons
# and the file types.
set -euo pipefail
BUILD="$(realpath "$1")"
WORK="$(mktemp -d)"
trap 'rm -rf "$WORK"' EXIT
cd "$BUILD"
cpack -G DEB -B "$WORK" > "$WORK/cpack.log" 2>&1 || { cat "$WORK/cpack.log"; exit 1; }
DEB=$(ls "$WORK"/kavro-glimmerpane-6_*.deb)
dpkg-deb --contents "$DEB" > "$WORK/contents"
for f in ./usr/bin/kavro '/_ISource50.so$' ./usr/libexec/kavro-glimmerpane-6/kavro-raw-decoder ./usr/share/applications/kavro-glimmerpane-6.desktop \
         ./usr/share/icons/hicolor/256x256/apps/kavro-glimmerpane-6.png ./usr/share/icons/hicolor/16x16/apps/kavro-glimmerpane-6.png \
         ./usr/share/mime/packages/kavro-glimmerpane-6.xml ./usr/share/kavro-glimmerpane-6/skins/ \
         ./usr/share/kavro-glimmerpane-6/starter/textures/ ./usr/share/kavro-glimmerpane-6/help/index.htm; do
  grep -q -- "$f" "$WORK/contents" || { echo "package lacks $f"; cat "$WORK/contents"; exit 1; }
done
depends=$(dpkg-deb --field "$DEB" Depends)
echo "$(basename "$DEB"): Depends: $depends"
# The libraries the program and its raw decoder link come from dpkg-shlibdeps.
for lib in libqt6widgets6 libqt6dbus6 libraw20 libc6; do
  echo "$depends" | grep -q "$lib" || { echo "Depends lacks $lib"; exit 1; }
done
# One version: the package's is the one the program shows in its title.
version=$(dpkg-deb --field "$DEB" Version)
dpkg-deb --fsys-tarfile "$DEB" | tar -xO ./usr/bin/kavro > "$WORK/kavro"
grep -aqF "Kavro Glimmerpane v. $version " "$WORK/kavro" ||
  { echo "the program does not show the package's version $version"; exit 1; }
# Debian's policy: no error or warning from lintian (overrides, each with its reason, ship in the package).
if command -v lintian > /dev/null; then
  lintian --fail-on error,warning --tag-display-limit 0 "$DEB" || { echo "lintian found faults in the package"; exit 1; }
fi
