#!/usr/bin/env bash
# Installs the Debian packages that building and testing need (Debian 12). Only what is
# missing is installed, so a machine that has everything is not touched. The tests'
# packages come without the packages they only recommend (whole desktops: Plasma, GDM,
# VLC...): the tests need what is named here, and that is half the download and unpacking.
#   scripts/deps.sh                 everything
#   scripts/deps.sh GROUP...        only these groups: build, wine, package, root, test
# Another apt that holds the package lock (a run of this script in the background) is
# waited for.
set -euo pipefail

build=(
    # build
    cmake ninja-build g++ python3 googletest
    # Windows program: cross compiler
    g++-mingw-w64-x86-64-posix
    # Linux program
    qt6-base-dev libx11-dev libxtst-dev
    # Wayland sessions: the client library, protocol compiler and protocols, keymaps;
    # GIO's GSettings for GNOME's custom keybindings
    libwayland-dev wayland-protocols plasma-wayland-protocols libxkbcommon-dev libglib2.0-dev
    # a CJK font: without one the window's Chinese captions are boxes
    fonts-wqy-microhei
    # fuzz targets (libFuzzer) and the sanitizer build
    clang libclang-rt-14-dev llvm
)
wine=(
    # the Windows program, run
    wine wine64
)
package=(
    # release artifacts (scripts/package.sh) and their checks
    dpkg-dev zip unzip lintian desktop-file-utils appstream
)
root=(
    # a root of Debian 13 for the tests on today's desktops (scripts/debian13_root.sh)
    debootstrap
)
test=(
    # virtual desktop for the integration tests
    xvfb xdotool xclip x11-utils imagemagick trayer
    # StatusNotifier trays: a private session bus, a watcher of the tests' own (the
    # system's Python with its D-Bus modules), a real XFCE panel; a window manager
    dbus dbus-x11 python3-dbus python3-gi xfce4-panel openbox
    # real applications as paste targets: a GTK 3 field, a Qt 5 editor, a browser
    zenity featherpad firefox-esr
    # terminals, which paste on Ctrl+Shift+V (xterm and urxvt on Shift+Insert); GNOME and
    # MATE Terminal read the clipboard as soon as it changes, the others do not; sakura and
    # st known by their desktop entries only
    xfce4-terminal konsole gnome-terminal gnome-console mate-terminal tilix kitty xterm rxvt-unicode sakura stterm
    # headless compositors for the tests (wlroots, KDE, GNOME), key pressers, clipboard
    # and screenshot tools, the portal service, a scriptable D-Bus backend, GSettings
    sway kwin-wayland mutter wtype wl-clipboard grim xdg-desktop-portal python3-dbusmock
    # a native Wayland terminal (the sway and KWin suites paste into it); Qt 5's Wayland
    # platform, for Konsole as a native window in the KWin suite
    foot qtwayland5
    libglib2.0-bin gsettings-desktop-schemas
    # a native GTK paste target (the tests' own, in Python), access to Xwayland for the tests
    gir1.2-gtk-3.0 x11-xserver-utils
    # GNOME's custom keybindings: the settings daemon's schemas and its media-keys plugin
    # that runs them
    gnome-settings-daemon-common gnome-settings-daemon
    # GNOME Shell, headless in the tests: its key grabber hands the keybindings' keys to
    # the settings daemon
    gnome-shell
)

groups=("$@")
[ ${#groups[@]} -gt 0 ] || groups=(build wine package root test)
packages=()       # with what they recommend
bare_packages=()  # without it
for group in "${groups[@]}"; do
    case $group in
        build) packages+=("${build[@]}") ;;
        wine) packages+=("${wine[@]}") ;;
        package) packages+=("${package[@]}") ;;
        root) packages+=("${root[@]}") ;;
        test) bare_packages+=("${test[@]}") ;;
        *) echo "deps.sh: no group $group (build, wine, package, root, test)" >&2; exit 2 ;;
    esac
done

not_installed() {
    local package status
    for package in "$@"; do
        status=$(dpkg-query -W -f='${db:Status-Status}' "$package" 2>/dev/null || true)
        [ "$status" = installed ] || echo "$package"
    done
}
mapfile -t missing < <(not_installed "${packages[@]}")
mapfile -t bare_missing < <(not_installed "${bare_packages[@]}")
[ ${#missing[@]} -eq 0 ] && [ ${#bare_missing[@]} -eq 0 ] && exit 0

sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
apt=($sudo env DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=1800)
"${apt[@]}" update -qq
if [ ${#missing[@]} -gt 0 ]; then
    echo "Installing: ${missing[*]}"
    "${apt[@]}" install -y -qq "${missing[@]}"
fi
if [ ${#bare_missing[@]} -gt 0 ]; then
    echo "Installing, without what they recommend: ${bare_missing[*]}"
    "${apt[@]}" install -y -qq --no-install-recommends "${bare_missing[@]}"
fi
