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
# `run` enters mount, process and network namespaces of its own: /proc, /sys (read-only),
# /dev, /dev/pts, /dev/shm and a fresh /tmp are mounted there, the project's folder is
# bound at the same path, the network is a loopback of its own, and the command runs
# chrooted in a clean environment: PATH, HOME and LANG of the root's own, TERM, and the
# caller's VOSTREL_* and PYTHON* variables (what ctest gives the tests), nothing else. So
# nothing inside reaches the caller's desktop: not an X server or a session bus of the
# caller's (by a socket in /tmp or /run, an abstract one, or TCP), nor the variables that
# name them. When the command ends, for whatever reason, the kernel ends every process it
# left and takes every mount away with the namespaces: nothing stays mounted, also when a
# test fails or is stopped.
#
# Two test runs on one machine may share the cache: `ensure` makes and removes roots
# holding a lock of the cache (one at a time), and `run` holds a shared lock on its root
# while the command runs, which `ensure` must take alone before it removes that root: a
# root in use is left, and goes at a later `ensure` that makes a root.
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
    # terminals: native ones (foot; GNOME's Console, GTK 4 with VTE), and one through Xwayland
    # that pastes on Shift+Insert
    foot gnome-console xterm
    # the program's own libraries, and a font for its Chinese captions
    libqt6widgets6 libqt6dbus6 qt6-qpa-plugins libxtst6 libwayland-client0 libxkbcommon0
    fonts-wqy-microhei
    # the Debian 12 package is installed with apt from a file
    apt
)

key="$(printf '%s\n' trixie "${packages[@]}" | sha256sum | cut -c1-12)"
root="$cache/debian13-$key"
# The locks: `ensure`'s of the whole cache, and one per root (shared while it is used).
locks="$cache/locks"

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
    mkdir -p "$locks"
    # One `ensure` at a time makes or removes roots; one that waited finds the root made.
    exec 8>"$locks/ensure"
    if ! flock -n 8; then
        echo "=== Debian 13 root: waiting for another run that makes or removes roots"
        flock 8
    fi
    [ -f "$root/.complete" ] && return 0
    remove_others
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
    # apt fetches the packages: the network here is the machine's.
    inside host "$work" sh -c "apt-get update -qq && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq \
        --no-install-recommends ${packages[*]}" >"$cache/apt.log" 2>&1 || {
        tail -n 20 "$cache/apt.log"
        skip "apt-get in the root failed (log above)"
    }
    touch "$work/.complete"
    mv "$work" "$root"
}

# Older roots (another package list) go, with what is left of one that was being made,
# unless a `run` uses the root (holds its lock): that one stays until a later `ensure`.
# Called with the cache's lock held.
remove_others() {
    local dir name status
    for dir in "$cache"/debian13-*; do
        [ -d "$dir" ] || continue
        name="${dir##*/}"
        name="${name%.partial}"
        [ "$name" = "debian13-$key" ] && continue
        status=0
        (flock -n 9 || exit $SKIP; rm -rf "$dir") 9>"$locks/$name" || status=$?
        case $status in
        0) ;;
        "$SKIP") echo "=== Debian 13 root: $dir is in use by a test run, left in place" ;;
        *) exit $status ;;
        esac
    done
}

# Runs a command chrooted in a root, in namespaces of its own (see above). The network is
# the machine's (`host`) or a loopback of the namespace's own (`own`).
inside() {
    local network="$1" dir="$2"
    shift 2
    local -a namespaces=(--mount --pid)
    [ "$network" = own ] && namespaces+=(--net)
    unshare "${namespaces[@]}" --fork --kill-child --propagation private -- /bin/bash -c '
        set -e
        network="$1"; dir="$2"; project="$3"; shift 3
        cwd="$PWD"; case "$cwd" in "$project"*) ;; *) cwd=/ ;; esac
        [ "$network" = host ] || ip link set lo up
        mount -t proc proc "$dir/proc"
        # /sys and every file system mounted under it (cgroups, security, ...) read-only:
        # a bind mount is made read-only on its own, the machine'"'"'s mounts stay as they are.
        mount --rbind /sys "$dir/sys"
        awk -v sys="$dir/sys" '"'"'$5 == sys || index($5, sys "/") == 1 { print $5 }'"'"' /proc/self/mountinfo |
            while read -r point; do mount -o remount,bind,ro "$point"; done
        mount --bind /dev "$dir/dev"
        mount --bind /dev/pts "$dir/dev/pts"
        mount -t tmpfs -o mode=1777 shm "$dir/dev/shm"
        mount -t tmpfs -o mode=1777 tmp "$dir/tmp"
        # What a booted system makes in /tmp for X servers (Xwayland among them).
        mkdir -m 1777 "$dir/tmp/.X11-unix" "$dir/tmp/.ICE-unix"
        mkdir -p "$dir$project"
        mount --bind "$project" "$dir$project"
        # This shell is the first process of the namespace: it reaps what the command leaves
        # behind, and when it ends the kernel ends the rest. The locks (descriptors 8 and 9,
        # held while this shell and unshare live) are not the command'"'"'s.
        chroot "$dir" /usr/bin/env --chdir="$cwd" "$@" 8>&- 9>&- &
        wait $!
    ' inside "$network" "$dir" "$here" "$@"
}

# The environment of a command run in the root: the root's own PATH, HOME and LANG, the
# terminal's type, and what the tests are given (VOSTREL_*, PYTHON*).
clean_env() {
    local name
    printf '%s\0' PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin HOME=/root LANG=C.UTF-8
    [ -z "${TERM:-}" ] || printf 'TERM=%s\0' "$TERM"
    for name in $(compgen -e); do
        case "$name" in
        VOSTREL_* | PYTHON*) printf '%s=%s\0' "$name" "${!name}" ;;
        esac
    done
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
    [ -d "$cache" ] || skip "not made (scripts/debian13_root.sh ensure makes it; the test command does)"
    mkdir -p "$locks"
    # Held until the command and everything it left have ended: no `ensure` removes the
    # root meanwhile (and one that is removing it now is waited for).
    exec 9>>"$locks/debian13-$key"
    flock -s 9
    [ -f "$root/.complete" ] || skip "not made (scripts/debian13_root.sh ensure makes it; the test command does)"
    unshare --mount --pid --net --fork true 2>/dev/null ||
        skip "this machine refuses mount, process and network namespaces"
    command -v ip >/dev/null || skip "ip (iproute2) is not installed, which brings the root's loopback up"
    mapfile -d '' environment < <(clean_env)
    inside own "$root" -i "${environment[@]}" "$@"
    ;;
*)
    echo "usage: $0 ensure | path | run COMMAND [ARG...]" >&2
    exit 2
    ;;
esac
