#!/usr/bin/env bash
# Builds everything and runs every test: the native build (core, settings store, Linux
# program) and the Windows build (the same unit tests and the Windows program under Wine),
# and the release artifacts of scripts/package.sh (the Debian package installed, run and
# purged; the zip unpacked and run under Wine).
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/deps.sh

status=0
for preset in linux win32; do
    echo "=== $preset: configure and build"
    cmake --preset "$preset" >/dev/null
    cmake --build --preset "$preset" -j2
done
# The release artifacts, for the tests that install and unpack them.
echo "=== release artifacts"
scripts/package.sh
for preset in linux win32; do
    echo "=== $preset: tests"
    ctest --preset "$preset" || status=1
done
exit $status
