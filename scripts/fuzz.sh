#!/usr/bin/env bash
# Builds the fuzz targets (preset fuzz: clang, libFuzzer, ASan + UBSan) and runs each for
# the given number of seconds (default 600), one after another, from its seed corpus in
# fuzz/corpus (new inputs go to build/fuzz/corpus, findings to build/fuzz/findings); the
# store targets also use the dictionary fuzz/ini.dict.
# Prints each target's executions and coverage; fails when a target finds something.
# VOSTREL_FUZZ_JOBS targets run at once (default 1; each takes one core).
#   scripts/fuzz.sh [seconds] [target...]
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${1:-600}
shift || true
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=(store_read store_roundtrip profile_integer hotkey_words keymap desktop_entry)

cmake --preset fuzz >/dev/null
cmake --build --preset fuzz -j2 >/dev/null

# Runs one target; its line of results goes to build/fuzz/TARGET.result.
fuzz() {
    local target=$1 corpus=build/fuzz/corpus/$1 findings=build/fuzz/findings/$1 log=build/fuzz/$1.log
    mkdir -p "$corpus" "$findings"
    # The targets that read settings files take pieces of one as a dictionary.
    local dict=()
    case $target in store_*) dict=(-dict=fuzz/ini.dict) ;; esac
    local result
    if build/fuzz/fuzz/fuzz_"$target" -max_total_time="$seconds" -print_final_stats=1 "${dict[@]}" \
        -artifact_prefix="$findings/" "$corpus" fuzz/corpus/"$target" >"$log" 2>&1; then
        result=ok
    else
        result="FINDING (see $log and $findings)"
    fi
    local execs coverage
    execs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")
    coverage=$(grep -E '^#[0-9]+' "$log" | tail -1 | grep -oE 'cov: [0-9]+ ft: [0-9]+' || true)
    echo "fuzz_$target: ${seconds}s, ${execs:-?} executions, ${coverage:-no coverage line}: $result" \
        >"build/fuzz/$target.result"
}

jobs=${VOSTREL_FUZZ_JOBS:-1}
running=0
for target in "${targets[@]}"; do
    rm -f "build/fuzz/$target.result"
    if [ "$running" -ge "$jobs" ]; then
        wait -n || true  # its result is in its file
        running=$((running - 1))
    fi
    fuzz "$target" &
    running=$((running + 1))
done
wait

status=0
for target in "${targets[@]}"; do
    if [ -f "build/fuzz/$target.result" ]; then
        cat "build/fuzz/$target.result"
        grep -q ': ok$' "build/fuzz/$target.result" || status=1
    else
        echo "fuzz_$target: did not run to its end"
        status=1
    fi
done
exit $status
