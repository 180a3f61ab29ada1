#!/usr/bin/env bash
# The .deb, as a player would get it: CPack makes it from this build, it is
# unpacked into a scratch root (no dpkg database touched) and moved
# elsewhere, and the game is run from there. It has to find its own assets
# (a scene that only the package holds) and print its version.
#   deb.sh BUILD_DIR SCENE_FIXTURE
set -euo pipefail
build=$1 fixture=$2
command -v dpkg-deb >/dev/null || { echo "dpkg-deb is not installed"; exit 77; }
command -v dpkg-shlibdeps >/dev/null || { echo "dpkg-shlibdeps (dpkg-dev) is not installed"; exit 77; }
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

(cd "$build" && cpack -G DEB -B "$scratch/out" >"$scratch/cpack.log" 2>&1) || { cat "$scratch/cpack.log"; exit 1; }
deb=$(ls "$scratch"/out/gazeflight_*.deb)
info=$(dpkg-deb --info "$deb")
[[ "$info" == *"Depends:"*"libsdl2"* ]] || { echo "the package names no libraries it needs"; echo "$info"; exit 1; }
dpkg-deb -x "$deb" "$scratch/root"
for f in usr/bin/gazeflight usr/share/gazeflight/assets/scenes/main.json usr/share/gazeflight/fonts/DejaVuSans.ttf \
         usr/share/applications/org.gazeflight.Gazeflight.desktop \
         usr/share/icons/hicolor/scalable/apps/org.gazeflight.Gazeflight.svg \
         usr/share/metainfo/org.gazeflight.Gazeflight.metainfo.xml; do
  [ -e "$scratch/root/$f" ] || { echo "the package lacks $f"; exit 1; }
done

# A moved prefix still finds what it carries.
mv "$scratch/root/usr" "$scratch/moved"
cp "$fixture" "$scratch/moved/share/gazeflight/assets/scenes/packaged_probe.json"
bin="$scratch/moved/bin/gazeflight"
version=$("$bin" --version)
[[ "$version" =~ ^gazeflight\ [0-9]+\.[0-9]+\.[0-9]+$ ]] || { echo "--version printed: $version"; exit 1; }
env -u GAZEFLIGHT_ASSETS "$bin" --headless --frames 5 --scene packaged_probe --prefs "$scratch/r.sqlite3" \
  --settings "$scratch/s.json" || { echo "the moved game cannot open a scene of its own"; exit 1; }
env -u GAZEFLIGHT_ASSETS "$bin" --headless --frames 5 --prefs "$scratch/r.sqlite3" --settings "$scratch/s.json"
echo "package runs from a moved prefix: $version"
