#!/usr/bin/env bash
# Builds both programs in release mode and writes the release artifacts into dist/:
#   vostrel_<version>_<arch>.deb   the Linux program as a Debian package
#   vostrel-<version>-win64.zip    the Windows program (vostrel.exe) and its read-me
# The version is the product's, set once in CMakeLists.txt (VOSTREL_VERSION). What goes where is in the
# install rules (packaging/CMakeLists.txt); this script adds the package's control data.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh build package
umask 022

for preset in linux win32; do
    echo "=== $preset: configure and build (release)"
    cmake --preset "$preset" >/dev/null
done
# The Linux program that a package installs keeps its settings in each user's folder.
cmake --build --preset linux -j2 --target vostrel_packaged vostrel_desktop_data
cmake --build --preset win32 -j2 --target vostrel

cache_value() { sed -n "s/^$2:[A-Z]*=//p" "build/$1/CMakeCache.txt"; }

root=$PWD
work=$root/build/package
rm -rf "$work"
mkdir -p "$work" dist

# ---- the Debian package -------------------------------------------------------------
version=$(cache_value linux VOSTREL_VERSION)
arch=$(dpkg --print-architecture)
deb=dist/vostrel_${version}_${arch}.deb
# Staged as debian/vostrel, where dpkg-shlibdeps expects a package's files.
stage=$work/debian/vostrel
DESTDIR=$stage cmake --install build/linux --component vostrel --prefix /usr --strip >/dev/null
find "$stage" -type d -exec chmod 0755 {} +
find "$stage" -type f -exec chmod 0644 {} +
chmod 0755 "$stage/usr/bin/vostrel"
mkdir -p "$stage/DEBIAN"

# Run-time dependencies from the libraries the binary links (dpkg-shlibdeps reads the
# package's name from a debian/control).
printf 'Source: vostrel\n\nPackage: vostrel\nArchitecture: any\n' > "$work/debian/control"
depends=$(cd "$work" && dpkg-shlibdeps -O debian/vostrel/usr/bin/vostrel | sed -n 's/^shlibs:Depends=//p')
[ -n "$depends" ] || { echo "package.sh: no dependencies found for the binary" >&2; exit 1; }

(cd "$stage" && find usr -type f -print0 | sort -z | xargs -0 md5sum) > "$stage/DEBIAN/md5sums"
cat > "$stage/DEBIAN/control" <<CONTROL
Package: vostrel
Version: $version
Architecture: $arch
Maintainer: $(cache_value linux VOSTREL_PACKAGE_MAINTAINER)
Installed-Size: $(du -sk --apparent-size "$stage/usr" | cut -f1)
Depends: $depends
Recommends: fonts-wqy-microhei | fonts-noto-cjk
Section: utils
Priority: optional
Description: paste prepared texts into any application with a hotkey
 Vostrel has five slots, each a global hotkey and a one-line text. Pressing
 a slot's hotkey anywhere puts its text on the clipboard and pastes it into
 the application that has the focus.
 .
 Its window is in Simplified Chinese; a Chinese font is recommended. It keeps
 an icon in the notification area and runs once per user session. It runs on
 X11 desktops and in the Wayland sessions of sway, KDE Plasma and GNOME: its
 window through Xwayland, its hotkeys, clipboard and paste keystroke through
 what each desktop offers.
CONTROL
chmod 0644 "$stage/DEBIAN/control" "$stage/DEBIAN/md5sums"
rm -f dist/vostrel_*_"$arch".deb
dpkg-deb --root-owner-group -Zxz --build "$stage" "$deb" >/dev/null
echo "$deb"

# ---- the Windows zip ----------------------------------------------------------------
version=$(cache_value win32 VOSTREL_VERSION)
zip=dist/vostrel-$version-win64.zip
stage=$work/zip
cmake --install build/win32 --component vostrel --prefix "$stage" >/dev/null
# With a byte-order mark, every Notepad reads the read-me as UTF-8.
{ printf '\357\273\277'; cat "$stage/README.txt"; } > "$work/README.txt"
mv "$work/README.txt" "$stage/README.txt"
rm -f dist/vostrel-*-win64.zip
(cd "$stage" && zip -X -q -9 "$root/$zip" vostrel.exe README.txt)
echo "$zip"
