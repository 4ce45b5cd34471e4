#!/usr/bin/env bash
# Builds the fuzz targets (preset fuzz: clang, libFuzzer, ASan + UBSan) and runs each for
# the given number of seconds (default 600), one after another, from its seed corpus in
# fuzz/corpus (new inputs go to build/fuzz/corpus, findings to build/fuzz/findings); the
# store targets also use the dictionary fuzz/ini.dict.
# Prints each target's executions and coverage; fails when a target finds something.
#   scripts/fuzz.sh [seconds] [target...]
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${1:-600}
shift || true
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=(store_read store_roundtrip profile_integer hotkey_words keymap desktop_entry)

cmake --preset fuzz >/dev/null
cmake --build --preset fuzz -j2 >/dev/null

status=0
for target in "${targets[@]}"; do
    corpus=build/fuzz/corpus/$target
    findings=build/fuzz/findings/$target
    log=build/fuzz/$target.log
    mkdir -p "$corpus" "$findings"
    # The targets that read settings files take pieces of one as a dictionary.
    dict=()
    case $target in store_*) dict=(-dict=fuzz/ini.dict) ;; esac
    if build/fuzz/fuzz/fuzz_"$target" -max_total_time="$seconds" -print_final_stats=1 "${dict[@]}" \
        -artifact_prefix="$findings/" "$corpus" fuzz/corpus/"$target" >"$log" 2>&1; then
        result=ok
    else
        result="FINDING (see $log and $findings)"
        status=1
    fi
    execs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")
    coverage=$(grep -E '^#[0-9]+' "$log" | tail -1 | grep -oE 'cov: [0-9]+ ft: [0-9]+' || true)
    echo "fuzz_$target: ${seconds}s, ${execs:-?} executions, ${coverage:-no coverage line}: $result"
done
exit $status
