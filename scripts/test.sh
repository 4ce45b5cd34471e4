#!/usr/bin/env bash
# Builds everything and runs every test: the native build (core, settings store, Linux
# program), the same under AddressSanitizer + UndefinedBehaviorSanitizer with leak
# checking (linux-asan), the Windows build (the same unit tests and the Windows program
# under Wine), the release artifacts of scripts/package.sh (the Debian package installed,
# run and purged; the zip unpacked and run under Wine), the Wayland suites again inside a
# root of Debian 13 (scripts/debian13_root.sh), and each fuzz target for a short while
# (scripts/fuzz.sh for long runs).
#
# Each test has its own displays, compositors, buses, folders and Wine prefix, so the
# suites run side by side (ctest -j), and the Windows suites beside the Linux ones; what
# tests truly share they name with ctest's RESOURCE_LOCK. VOSTREL_TEST_JOBS sets how many
# tests of a Linux build run at once (default 4), VOSTREL_WINE_JOBS how many of the
# Windows build (default 3).
set -euo pipefail
cd "$(dirname "$0")/.."

started=$SECONDS
step() { printf '=== %s [%dm%02ds]\n' "$1" $(((SECONDS - started) / 60)) $(((SECONDS - started) % 60)); }

# What the builds need first. The packages that only the tests need (the desktops and the
# applications they paste into) and Debian 13's desktops for the Wayland suites' second
# run come in the background while the programs build: apt and debootstrap mostly wait
# for the network. The root is made once and kept outside the clone; where it cannot be
# made, the script says why and those tests are skipped.
step "packages for the builds"
scripts/deps.sh build wine package root
mkdir -p build
deps_log=build/test-packages.log
root_log=build/debian13-root.log
scripts/deps.sh test >"$deps_log" 2>&1 &
deps_job=$!
scripts/debian13_root.sh ensure >"$root_log" 2>&1 &
root_job=$!

for preset in linux win32; do
    step "$preset: configure and build"
    cmake --preset "$preset" >/dev/null
    cmake --build --preset "$preset" -j2
done
# The release artifacts, for the tests that install and unpack them (the programs are
# the linux and win32 builds' own, linked once more for the package).
step "release artifacts"
scripts/package.sh
# The sanitizer build and the fuzz targets are built at the lowest priority beside what
# comes next: the wait for the tests' packages, then the linux and win32 suites, which
# mostly wait on displays, compositors and Wine. Their tests run after those suites.
build_log=build/sanitizer-builds.log
step "linux-asan and fuzz: build (beside what follows, output in $build_log)"
nice -n 19 bash -c 'cmake --preset linux-asan >/dev/null && cmake --build --preset linux-asan -j2 &&
    cmake --preset fuzz >/dev/null && cmake --build --preset fuzz -j2' >"$build_log" 2>&1 &
build_job=$!
step "packages for the tests"
if ! wait "$deps_job"; then
    cat "$deps_log"
    echo "=== the tests' packages could not be installed" >&2
    exit 1
fi
step "Debian 13 root"
wait "$root_job" || true
cat "$root_log"

# Runs one build's tests, so many at once; the tests that fail run once more, and are
# named here so a flaky one is seen, not forgotten.
run_tests() {
    local preset=$1 jobs=$2
    if ! ctest --preset "$preset" -j "$jobs"; then
        echo "=== $preset: failed, run once more:"
        sed 's/^[0-9]*:/    /' "build/$preset/Testing/Temporary/LastTestsFailed.log" || true
        ctest --preset "$preset" --rerun-failed || return 1
    fi
}

status=0
# The Windows program's tests under Wine beside the native build's; their output follows
# its output. The sanitizer build's, the slowest to start a window, run after both.
win32_log=build/win32-tests.log
step "win32: tests (beside linux's, output below)"
run_tests win32 "${VOSTREL_WINE_JOBS:-3}" >"$win32_log" 2>&1 &
win32_job=$!
step "linux: tests"
run_tests linux "${VOSTREL_TEST_JOBS:-4}" || status=1
wait "$win32_job" || status=1
step "win32: tests"
cat "$win32_log"
step "linux-asan and fuzz: build"
if ! wait "$build_job"; then
    cat "$build_log"
    echo "=== the sanitizer or fuzz build failed" >&2
    exit 1
fi
step "linux-asan: tests"
run_tests linux-asan "${VOSTREL_TEST_JOBS:-4}" || status=1
# Two targets at a time, one on each core.
step "fuzz targets, ${VOSTREL_FUZZ_SECONDS:-20} s each"
VOSTREL_FUZZ_JOBS=${VOSTREL_FUZZ_JOBS:-2} scripts/fuzz.sh "${VOSTREL_FUZZ_SECONDS:-20}" || status=1
step "done"
exit $status
