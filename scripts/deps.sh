#!/usr/bin/env bash
# Installs the Debian packages that building and testing need (Debian 12). Only what is
# missing is installed, so a machine that has everything is not touched.
set -euo pipefail

packages=(
    # build
    cmake ninja-build g++ python3 googletest
    # Windows program: cross compiler and Wine
    g++-mingw-w64-x86-64-posix wine wine64
    # Linux program
    qt6-base-dev libx11-dev libxtst-dev
    # a CJK font: without one the window's Chinese captions are boxes
    fonts-wqy-microhei
    # fuzz targets (libFuzzer) and the sanitizer build
    clang libclang-rt-14-dev llvm
    # virtual desktop for the integration tests
    xvfb xdotool xclip x11-utils imagemagick trayer
    # StatusNotifier trays: a private session bus, a watcher of the tests' own (the
    # system's Python with its D-Bus modules), a real XFCE panel; a window manager
    dbus dbus-x11 python3-dbus python3-gi xfce4-panel openbox
    # real applications as paste targets: a GTK 3 field, a Qt 5 editor, a browser
    zenity featherpad firefox-esr
    # terminals, which paste on Ctrl+Shift+V (xterm and urxvt on Shift+Insert)
    xfce4-terminal konsole gnome-terminal xterm rxvt-unicode
    # release artifacts (scripts/package.sh) and their checks
    dpkg-dev zip unzip lintian desktop-file-utils appstream
    # Wayland sessions: the client library, protocol compiler and protocols, keymaps
    libwayland-dev wayland-protocols plasma-wayland-protocols libxkbcommon-dev
    # headless compositors for the tests (wlroots, KDE, GNOME), key pressers, clipboard
    # and screenshot tools, the portal service, a scriptable D-Bus backend, GSettings
    sway kwin-wayland mutter wtype wl-clipboard grim xdg-desktop-portal python3-dbusmock
    libglib2.0-bin gsettings-desktop-schemas
    # a native GTK paste target (the tests' own, in Python), access to Xwayland for the tests
    gir1.2-gtk-3.0 x11-xserver-utils
    # GNOME's custom keybindings: GIO's GSettings to write them, the settings daemon's
    # schemas and its media-keys plugin that runs them
    libglib2.0-dev gnome-settings-daemon-common gnome-settings-daemon
    # a root of Debian 13 for the tests on today's desktops (scripts/debian13_root.sh)
    debootstrap
    # GNOME Shell, headless in the tests: its key grabber hands the keybindings' keys to
    # the settings daemon
    gnome-shell
)

missing=()
for package in "${packages[@]}"; do
    status=$(dpkg-query -W -f='${db:Status-Status}' "$package" 2>/dev/null || true)
    [ "$status" = installed ] || missing+=("$package")
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}"
sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
$sudo apt-get update -qq
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "${missing[@]}"
