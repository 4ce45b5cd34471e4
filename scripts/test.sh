#!/usr/bin/env bash
# Builds everything and runs every test: the native build (core, settings store, Linux
# program), the same under AddressSanitizer + UndefinedBehaviorSanitizer with leak
# checking (linux-asan), the Windows build (the same unit tests and the Windows program
# under Wine), the release artifacts of scripts/package.sh (the Debian package installed,
# run and purged; the zip unpacked and run under Wine), the Wayland suites again inside a
# root of Debian 13 (scripts/debian13_root.sh), and each fuzz target for a short while
# (scripts/fuzz.sh for long runs).
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/deps.sh

# Debian 13's desktops for the Wayland suites' second run: made once and kept outside the
# clone, in the background while the builds run (it mostly waits for the network); where
# it cannot be made, the script says why and those tests are skipped.
mkdir -p build
root_log=build/debian13-root.log
scripts/debian13_root.sh ensure >"$root_log" 2>&1 &
root_job=$!

status=0
for preset in linux linux-asan win32; do
    echo "=== $preset: configure and build"
    cmake --preset "$preset" >/dev/null
    cmake --build --preset "$preset" -j2
done
# The release artifacts, for the tests that install and unpack them.
echo "=== release artifacts"
scripts/package.sh
echo "=== Debian 13 root"
wait "$root_job" || true
cat "$root_log"
for preset in linux linux-asan win32; do
    echo "=== $preset: tests"
    if ! ctest --preset "$preset"; then
        # A test on a virtual desktop can lose a race with a loaded machine; the tests that
        # failed run once more, and are named here so a flaky one is seen, not forgotten.
        echo "=== $preset: failed, run once more:"
        sed 's/^[0-9]*:/    /' "build/$preset/Testing/Temporary/LastTestsFailed.log" || true
        ctest --preset "$preset" --rerun-failed || status=1
    fi
done
echo "=== fuzz targets, ${VOSTREL_FUZZ_SECONDS:-20} s each"
scripts/fuzz.sh "${VOSTREL_FUZZ_SECONDS:-20}" || status=1
exit $status
