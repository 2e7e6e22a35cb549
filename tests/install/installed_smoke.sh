#!/usr/bin/env bash
# Installs the build into a temporary prefix, makes the prefix read-only and runs the smoke run
# on the installed program under a fresh HOME: it must start and open its picture, take its
# shipped data (wizards, skins, starter content) from the prefix, and write only under that HOME.
set -euo pipefail
BUILD="$(realpath "$1")"
SOURCE="$(realpath "$2")"
WORK="$(mktemp -d)"
cleanup() { chmod -R u+w "$WORK" 2>/dev/null || true; rm -rf "$WORK"; }
trap cleanup EXIT
PREFIX="$WORK/prefix"
cmake --install "$BUILD" --prefix "$PREFIX" --strip > "$WORK/install.log"
DATA="$PREFIX/share/kavro-glimmerpane-6"
for f in bin/kavro "lib*/kavro-glimmerpane-6/_ISource50.so" libexec/kavro-glimmerpane-6/kavro-raw-decoder share/applications/kavro-glimmerpane-6.desktop \
         share/mime/packages/kavro-glimmerpane-6.xml share/icons/hicolor/48x48/apps/kavro-glimmerpane-6.png; do
  compgen -G "$PREFIX/$f" > /dev/null || compgen -G "$PREFIX/lib/*/${f#lib\*/}" > /dev/null ||
    { echo "not installed: $f"; exit 1; }
done
if command -v desktop-file-validate > /dev/null; then desktop-file-validate "$PREFIX/share/applications/kavro-glimmerpane-6.desktop"; fi
# A wizard only this installation has: the user's copy shows where the program took its data from.
echo installed > "$DATA/Wizards/installed-only.txt"
chmod -R a-w "$PREFIX"
touch "$WORK/stamp"
sleep 1

# The installed program, its build and its checkout far from it: nothing may lead back there.
KG_SMOKE_HOME="$WORK/run" "$SOURCE/tests/mainwindow/smoke_kavro.sh" "$PREFIX/bin/kavro" "$BUILD/smoke-installed"

HOME_DIR="$WORK/run/home"
fail() { echo "installed run: $*"; exit 1; }
# Its wizards and web-album templates came from the prefix into the user's data folder; the
# skins it read lie beside them.
APP="$HOME_DIR/.local/share/kavro-glimmerpane-6"
[ -f "$APP/Wizards/installed-only.txt" ] && cmp -s "$DATA/Wizards/wiz_clone.jpg" "$APP/Wizards/wiz_clone.jpg" ||
  fail "wizards not taken from the prefix"
[ -d "$APP/Web_Repository" ] || fail "no web-album templates"
[ -s "$DATA/skins/$(ls "$DATA/skins" | head -1)" ] || fail "no skins installed"
[ -s "$DATA/help/index.htm" ] || fail "no help pages installed"
# A new user's starter content.
USER_DATA="$HOME_DIR/Documents/Kavro Glimmerpane 6"
[ "$(find "$USER_DATA/textures" -name '*.png' | wc -l)" -ge 6 ] || fail "no starter textures"
[ "$(find "$USER_DATA/brushes" -name '*.png' | wc -l)" -ge 1 ] || fail "no starter brushes"
# Its settings went under the fresh HOME.
[ -f "$HOME_DIR/.config/Varnhold_software/Kavro_6_0/HKEY_CURRENT_USER.reg" ] || fail "no settings under HOME"
# Nothing written beside the program or anywhere else the test can see.
written=$( (find "$PREFIX" -newer "$WORK/stamp"; find "$WORK" -maxdepth 1 -newer "$WORK/stamp" ! -path "$WORK" \
            ! -path "$WORK/run") 2>/dev/null || true)
[ -z "$written" ] || fail "wrote outside its HOME: $written"
echo "installed program ran from $PREFIX; user files:"
(cd "$HOME_DIR" && find . -type f | sort | head -40)
