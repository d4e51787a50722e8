#!/usr/bin/env bash
# Builds everything and runs every test: with g++ and with clang++ (warnings as errors), the whole
# suite again under AddressSanitizer and UndefinedBehaviorSanitizer, and a bounded fuzz run of the
# reader (FUZZ_SECONDS, default 60; 0 skips it).
# usage: tools/run_tests.sh
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc 2>/dev/null || echo 2)
passed=0
failed=0
for preset in ci ci-clang sanitize; do
    echo "==> $preset: configure and build"
    cmake --preset "$preset" >/dev/null
    cmake --build --preset "$preset" -j "$jobs"
    echo "==> $preset: tests"
    log=$(mktemp)
    status=0
    ctest --preset "$preset" -j "$jobs" 2>&1 | tee "$log" || status=$?
    # "100% tests passed, 0 tests failed out of 286"
    read -r bad total < <(sed -n 's/.* \([0-9]*\) tests failed out of \([0-9]*\).*/\1 \2/p' "$log")
    rm -f "$log"
    passed=$((passed + ${total:-0} - ${bad:-0}))
    failed=$((failed + ${bad:-0}))
    if [ "$status" -ne 0 ] || [ -z "${total:-}" ]; then
        echo "tests: $passed passed, $((failed > 0 ? failed : 1)) failed"
        exit 1
    fi
done

seconds=${FUZZ_SECONDS:-60}
if [ "$seconds" -gt 0 ]; then
    echo "==> fuzz: the reader for $seconds seconds"
    cmake --preset fuzz >/dev/null
    cmake --build --preset fuzz -j "$jobs"
    corpus=$(mktemp -d)
    trap 'rm -rf "$corpus"' EXIT
    cp fuzz/corpus/* "$corpus"/
    build/fuzz/fuzz/reader_fuzzer -max_total_time="$seconds" -max_len=4096 -timeout=10 \
        -rss_limit_mb=1024 -print_final_stats=1 "$corpus" 2>&1 | tail -n 12
    echo "fuzz: no finding"
fi
echo "tests: $passed passed, $failed failed"
