#!/usr/bin/env bash
# Builds everything and runs every test, one preset after another: g++ and clang++ (warnings as
# errors), AddressSanitizer and UndefinedBehaviorSanitizer, a build without SIMD, the AArch64 and
# s390x cross builds under qemu-user, and a bounded fuzz run of the reader (FUZZ_SECONDS, default
# 60; 0 skips it).
#
# usage: tools/run_tests.sh [PRESET...]   (default: all of them; "fuzz" is the fuzz run)
#
# It prints one line per preset, and the failures; the whole output of each preset stays in
# build/PRESET/run_tests.log. The last line is "tests: N passed, M failed"; the exit status is
# non-zero if anything failed. JOBS sets the parallel jobs (default: the processors, at most 8).
set -uo pipefail
cd "$(dirname "$0")/.." || exit 1

presets=("$@")
[ ${#presets[@]} -gt 0 ] || presets=(ci ci-clang sanitize nosimd aarch64 s390x fuzz)
processors=$(nproc 2>/dev/null || echo 2)
jobs=${JOBS:-$((processors < 8 ? processors : 8))}
fuzz_seconds=${FUZZ_SECONDS:-60}
passed=0
failed=0

# What the failed tests in a ctest log said, without GoogleTest's framing (at most 100 lines: the
# log has the rest), then the list of them.
show_failures() {
    awk '
        /^ *[0-9]+\/[0-9]+ Test +#/ { showing = ($0 !~ /Passed/) }
        /^ *Start +[0-9]+:/ { showing = 0 }
        /The following tests FAILED/ { exit }
        /^Running main|^Note: Google Test filter|^\[(=|-|  PASSED|  FAILED| RUN)/ { next }
        /listed below:$|FAILED TESTS?$|^$/ { next }
        showing { gsub(/ \.\.\.+/, " "); print }
    ' "$1" | head -n 100
    sed -n '/The following tests FAILED/,/^Errors while running CTest/p' "$1" | grep -v '^Errors'
}

run_preset() {
    local preset=$1 log=build/$1/run_tests.log started=$SECONDS
    mkdir -p "build/$preset"
    : >"$log"
    if ! { cmake --preset "$preset" && cmake --build --preset "$preset" -j "$jobs"; } >>"$log" 2>&1; then
        grep -E -i -m 40 'error|undefined reference' "$log" || tail -n 40 "$log"
        echo "$preset: build failed after $((SECONDS - started)) s; log $log"
        failed=$((failed + 1))
        return
    fi
    local built=$SECONDS status=0
    ctest --preset "$preset" -j "$jobs" >>"$log" 2>&1 || status=$?
    # "100% tests passed, 0 tests failed out of 320"
    local bad total
    read -r bad total < <(sed -n 's/.* \([0-9]*\) tests failed out of \([0-9]*\).*/\1 \2/p' "$log")
    bad=${bad:-0}
    total=${total:-0}
    if [ "$status" -ne 0 ] && [ "$bad" -eq 0 ]; then
        bad=1  # ctest itself failed, or found no tests
    fi
    [ "$bad" -gt 0 ] && show_failures "$log"
    passed=$((passed + total - (bad < total ? bad : total)))
    failed=$((failed + bad))
    echo "$preset: $((total - (bad < total ? bad : total))) passed, $bad failed" \
        "(build $((built - started)) s, tests $((SECONDS - built)) s); log $log"
}

run_fuzz() {
    local log=build/fuzz/run_tests.log started=$SECONDS
    if [ "$fuzz_seconds" -le 0 ]; then
        echo "fuzz: skipped (FUZZ_SECONDS=0)"
        return
    fi
    mkdir -p build/fuzz
    : >"$log"
    if ! { cmake --preset fuzz && cmake --build --preset fuzz -j "$jobs"; } >>"$log" 2>&1; then
        grep -E -i -m 40 'error' "$log" || tail -n 40 "$log"
        echo "fuzz: build failed; log $log"
        failed=$((failed + 1))
        return
    fi
    local corpus
    corpus=$(mktemp -d)
    cp fuzz/corpus/* "$corpus"/
    build/fuzz/fuzz/reader_fuzzer -max_total_time="$fuzz_seconds" -max_len=4096 -timeout=10 \
        -rss_limit_mb=1024 -print_final_stats=1 "$corpus" >>"$log" 2>&1 &
    local fuzzer=$! waited=0
    # libFuzzer's own progress goes to the log; a line every ten seconds says that it runs.
    while kill -0 "$fuzzer" 2>/dev/null; do
        sleep 1
        waited=$((waited + 1))
        if [ $((waited % 10)) -eq 0 ] && kill -0 "$fuzzer" 2>/dev/null; then
            local runs
            runs=$(grep -o '^#[0-9]*' "$log" | tail -n 1)
            echo "fuzz: $waited s of $fuzz_seconds, ${runs:-#0} inputs"
        fi
    done
    local status=0
    wait "$fuzzer" || status=$?
    rm -rf "$corpus"
    if [ "$status" -ne 0 ]; then
        tail -n 40 "$log"
        echo "fuzz: a finding after $((SECONDS - started)) s; log $log"
        failed=$((failed + 1))
    else
        local runs
        runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")
        echo "fuzz: no finding in ${runs:-?} inputs ($((SECONDS - started)) s); log $log"
    fi
}

for preset in "${presets[@]}"; do
    if [ "$preset" = fuzz ]; then
        run_fuzz
    else
        run_preset "$preset"
    fi
done
echo "tests: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
