#!/usr/bin/env bash
# Builds Vostrel and starts it on the user's X display: the native Linux program, or with
# --windows the Windows program under Wine.
set -euo pipefail
cd "$(dirname "$0")/.."

if [ -z "${DISPLAY:-}" ]; then
    echo "run.sh: no X display (DISPLAY is not set)" >&2
    exit 1
fi
windows=0
[ "${1:-}" = "--windows" ] && windows=1
[ -f src/linux/CMakeLists.txt ] || windows=1
if [ $windows -eq 0 ]; then scripts/deps.sh build; else scripts/deps.sh build wine; fi

if [ $windows -eq 0 ]; then
    cmake --preset linux >/dev/null
    cmake --build --preset linux -j2 --target vostrel
    exec build/linux/vostrel
fi

cmake --preset win32 >/dev/null
cmake --build --preset win32 -j2 --target vostrel
export WINEPREFIX="${WINEPREFIX:-$HOME/.local/share/vostrel/wineprefix}"
export WINEDEBUG="${WINEDEBUG:--all}"
export WINEDLLOVERRIDES="${WINEDLLOVERRIDES:-mscoree,mshtml=}"
if [ ! -f "$WINEPREFIX/.vostrel-fonts" ]; then
    mkdir -p "$WINEPREFIX"
    wineboot -i
    # Wine draws menus and message boxes in Tahoma, which has no Chinese glyphs: link it to
    # the Chinese font, as a Chinese Windows links its interface font to SimSun.
    for face in "Tahoma" "MS Shell Dlg" "MS Shell Dlg 2"; do
        wine reg add 'HKLM\Software\Microsoft\Windows NT\CurrentVersion\FontLink\SystemLink' \
            /v "$face" /t REG_MULTI_SZ /d "wqy-microhei.ttc,WenQuanYi Micro Hei" /f >/dev/null
    done
    touch "$WINEPREFIX/.vostrel-fonts"
fi
exec wine build/win32/vostrel.exe
