#!/usr/bin/env bash
# A root of Debian 13 (trixie) for the tests that run the Linux program on today's
# desktops: sway 1.10, KWin 6, GNOME Shell and mutter 48 with their portals.
#
#   scripts/debian13_root.sh ensure          make the root once (debootstrap, then apt)
#   scripts/debian13_root.sh path            print where the root is
#   scripts/debian13_root.sh run CMD ARG...  run a command inside it (see below)
#
# The root lives outside the clone, under /var/cache/vostrel, in a folder named after a
# digest of this script's package list: a session and the CI run after it make it once,
# and a changed list makes a new one (older ones are removed). Debian 13's packages come
# from the mirror that apt already uses on this machine.
#
# `run` enters a mount and process namespace of its own: /proc, /sys, /dev, /dev/pts,
# /dev/shm and a fresh /tmp are mounted there, the project's folder is bound at the same
# path, and the command runs chrooted with the caller's environment. When the command
# ends, for whatever reason, the kernel ends every process it left and takes every mount
# away with the namespace: nothing stays mounted, also when a test fails or is stopped.
#
# Where the machine cannot do this (not root, no namespaces, no root made), `run` prints
# one line saying why and exits with 77, which the tests' runner reports as skipped.
set -euo pipefail

SKIP=77
here="$(cd "$(dirname "$0")/.." && pwd)"
cache=/var/cache/vostrel

packages=(
    # the compositors and what the tests drive them with
    sway xwayland wtype wl-clipboard grim
    kwin-wayland libkf6service-bin
    mutter gnome-shell gnome-settings-daemon gnome-settings-daemon-common
    gsettings-desktop-schemas libglib2.0-bin
    # the portals: the service, and GNOME's backend (it offers GlobalShortcuts on 48)
    xdg-desktop-portal xdg-desktop-portal-gnome
    # a session bus, the tests' Python with its D-Bus and GTK modules, a scriptable backend
    dbus dbus-daemon python3 python3-dbus python3-gi gir1.2-gtk-3.0 python3-dbusmock
    # X11 tools for Xwayland's windows
    xdotool xclip x11-utils x11-xserver-utils imagemagick
    # terminals: a native one, and one through Xwayland that pastes on Shift+Insert
    foot xterm
    # the program's own libraries, and a font for its Chinese captions
    libqt6widgets6 libqt6dbus6 qt6-qpa-plugins libxtst6 libwayland-client0 libxkbcommon0
    fonts-wqy-microhei
    # the Debian 12 package is installed with apt from a file
    apt
)

key="$(printf '%s\n' trixie "${packages[@]}" | sha256sum | cut -c1-12)"
root="$cache/debian13-$key"

skip() {
    echo "Debian 13 root: skipped: $*"
    exit $SKIP
}

mirror() {
    # The first Debian archive apt is set up with here (deb822 or one-line sources).
    local uri
    uri="$(grep -hE '^URIs:' /etc/apt/sources.list.d/*.sources 2>/dev/null | awk '{print $2}' |
        grep -v security | head -n1 || true)"
    if [ -z "$uri" ]; then
        uri="$(grep -hE '^deb ' /etc/apt/sources.list /etc/apt/sources.list.d/*.list 2>/dev/null |
            awk '{print $2}' | grep -v security | head -n1 || true)"
    fi
    [ -n "$uri" ] || return 1
    echo "$uri"
}

ensure() {
    [ "$(id -u)" -eq 0 ] || skip "making it needs root"
    [ -f "$root/.complete" ] && return 0
    command -v debootstrap >/dev/null || skip "debootstrap is not installed"
    local url
    url="$(mirror)" || skip "no Debian mirror in apt's sources"
    mkdir -p "$cache"
    # Older roots (another package list) go.
    find "$cache" -maxdepth 1 -name 'debian13-*' ! -name "debian13-$key" -exec rm -rf {} +
    local work="$root.partial"
    rm -rf "$work"
    echo "=== Debian 13 root: debootstrap into $root"
    debootstrap --variant=minbase trixie "$work" "$url" >"$cache/debootstrap.log" 2>&1 || {
        tail -n 20 "$cache/debootstrap.log"
        skip "debootstrap failed (log above)"
    }
    cp /etc/resolv.conf "$work/etc/resolv.conf"
    # No services start inside the root while packages are installed.
    printf '#!/bin/sh\nexit 101\n' >"$work/usr/sbin/policy-rc.d"
    chmod 755 "$work/usr/sbin/policy-rc.d"
    echo "=== Debian 13 root: installing ${#packages[@]} packages"
    inside "$work" sh -c "apt-get update -qq && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq \
        --no-install-recommends ${packages[*]}" >"$cache/apt.log" 2>&1 || {
        tail -n 20 "$cache/apt.log"
        skip "apt-get in the root failed (log above)"
    }
    touch "$work/.complete"
    mv "$work" "$root"
}

# Runs a command chrooted in a root, in namespaces of its own (see above).
inside() {
    local dir="$1"
    shift
    unshare --mount --pid --fork --kill-child --propagation private -- /bin/bash -c '
        set -e
        dir="$1"; project="$2"; shift 2
        cwd="$PWD"; case "$cwd" in "$project"*) ;; *) cwd=/ ;; esac
        mount -t proc proc "$dir/proc"
        mount --rbind /sys "$dir/sys"
        mount --bind /dev "$dir/dev"
        mount --bind /dev/pts "$dir/dev/pts"
        mount -t tmpfs -o mode=1777 shm "$dir/dev/shm"
        mount -t tmpfs -o mode=1777 tmp "$dir/tmp"
        # What a booted system makes in /tmp for X servers (Xwayland among them).
        mkdir -m 1777 "$dir/tmp/.X11-unix" "$dir/tmp/.ICE-unix"
        mkdir -p "$dir$project"
        mount --bind "$project" "$dir$project"
        # This shell is the first process of the namespace: it reaps what the command leaves
        # behind, and when it ends the kernel ends the rest.
        chroot "$dir" /usr/bin/env --chdir="$cwd" "$@" &
        wait $!
    ' inside "$dir" "$here" "$@"
}

case "${1:-}" in
ensure)
    ensure
    ;;
path)
    echo "$root"
    ;;
run)
    shift
    [ "$(id -u)" -eq 0 ] || skip "entering it needs root"
    [ -f "$root/.complete" ] || skip "not made (scripts/debian13_root.sh ensure makes it; the test command does)"
    unshare --mount --pid --fork true 2>/dev/null || skip "this machine refuses mount and process namespaces"
    inside "$root" "$@"
    ;;
*)
    echo "usage: $0 ensure | path | run COMMAND [ARG...]" >&2
    exit 2
    ;;
esac
