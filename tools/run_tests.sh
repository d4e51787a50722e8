#!/usr/bin/env bash
# Builds everything and runs every test, one preset after another: a check that the C and C++
# files are as clang-format writes them, g++ and clang++ (warnings as errors), AddressSanitizer and
# UndefinedBehaviorSanitizer, a build without SIMD, the AArch64 and s390x cross builds under
# qemu-user, and bounded fuzz runs of the two readers, of comparison files and of tally documents
# (FUZZ_SECONDS each, default 60, side by side; 0 skips them).
#
# usage: tools/run_tests.sh [PRESET...]   (default: all of them; "format" is the format check,
#                                          "fuzz" the fuzz run)
#
# It prints one line per preset, and the failures; the whole output of each preset stays in
# build/PRESET/run_tests.log, ctest's results in build/PRESET/run_tests.junit.xml. The last line
# is "tests: N passed, M failed"; the exit status is non-zero if anything failed. JOBS sets the
# parallel jobs (default: the processors, at most 8).
set -uo pipefail
cd "$(dirname "$0")/.." || exit 1

presets=("$@")
[ ${#presets[@]} -gt 0 ] || presets=(format ci ci-clang sanitize nosimd aarch64 s390x fuzz)
processors=$(nproc 2>/dev/null || echo 2)
jobs=${JOBS:-$((processors < 8 ? processors : 8))}
fuzz_seconds=${FUZZ_SECONDS:-60}
passed=0
failed=0

# Reads ctest's JUnit file: prints "PASSED FAILED" on one line, then what the failed tests said
# without GoogleTest's framing (at most 100 lines: the log has the rest), then the list of them.
# As ctest counts: a disabled test not at all, a skipped one (SKIP_RETURN_CODE) as passed, a test
# that could not run (its program missing, say) as failed.
junit_results() {
    python3 - "$1" <<'EOF_PYTHON'
import re, sys
import xml.etree.ElementTree as tree

try:
    cases = tree.parse(sys.argv[1]).getroot().iter("testcase")
except (OSError, tree.ParseError) as error:
    print("0 1")
    print(f"no test results: {error}")
    sys.exit()
framing = re.compile(r"^(Running main|Note: Google Test filter|\[(=|-|  PASSED|  FAILED| RUN))"
                     r"|listed below:$|FAILED TESTS?$|^$")
passed, failed, said = 0, [], []
for case in cases:
    status = case.get("status")
    skipped = case.find("skipped")
    if status == "disabled":
        continue
    if status == "run" or (skipped is not None and skipped.get("message", "").startswith("SKIP_")):
        passed += 1
        continue
    reason = skipped.get("message") if skipped is not None else "Failed"
    failed.append(f"\t{case.get('name')} ({reason or 'Failed'})")
    said.append(f"{case.get('name')}:")
    output = case.findtext("system-out") or ""
    said += ["    " + line for line in output.splitlines() if not framing.search(line)]
print(passed, len(failed))
print("\n".join(said[:100]))
if failed:
    print("The following tests FAILED:")
    print("\n".join(failed))
EOF_PYTHON
}

# The g++ build and the build without SIMD compile most sources with the same command: both
# compile through ccache, where it is installed, with a cache of this tree's own (build/ccache), and
# the second takes from it the objects that neither of its switches changes. An object is taken
# only for the same compiler, command, source and headers, byte for byte; no source is given a path
# of its build folder (tests/built_programs.h). The other presets share no objects with another one
# (their compilers or options differ) and compile without it.
compiler_cache() {
    case $1 in
        ci | nosimd) ;;
        *) return ;;
    esac
    local launcher=""
    if command -v ccache >/dev/null; then
        launcher="env;CCACHE_DIR=$PWD/build/ccache;CCACHE_DEPEND=1;ccache"
    fi
    echo "-DCMAKE_C_COMPILER_LAUNCHER=$launcher"
    echo "-DCMAKE_CXX_COMPILER_LAUNCHER=$launcher"
}

run_preset() {
    local preset=$1 log=build/$1/run_tests.log started=$SECONDS cache_options=()
    mkdir -p "build/$preset"
    : >"$log"
    mapfile -t cache_options < <(compiler_cache "$preset")
    if ! { cmake --preset "$preset" "${cache_options[@]}" &&
        cmake --build --preset "$preset" -j "$jobs"; } >>"$log" 2>&1; then
        grep -E -i -m 40 'error|undefined reference' "$log" || tail -n 40 "$log"
        echo "$preset: build failed after $((SECONDS - started)) s; log $log"
        failed=$((failed + 1))
        return
    fi
    local built=$SECONDS status=0
    local junit=$PWD/build/$preset/run_tests.junit.xml good bad failures
    rm -f "$junit"
    ctest --preset "$preset" -j "$jobs" --output-junit "$junit" >>"$log" 2>&1 || status=$?
    { read -r good bad; failures=$(cat); } < <(junit_results "$junit")
    good=${good:-0}
    bad=${bad:-1}
    if [ "$status" -ne 0 ] && [ "$bad" -eq 0 ]; then
        bad=1  # ctest itself failed, or found no tests
    fi
    [ "$bad" -gt 0 ] && printf '%s\n' "$failures" | sed '/^$/d'
    passed=$((passed + good))
    failed=$((failed + bad))
    echo "$preset: $good passed, $bad failed" \
        "(build $((built - started)) s, tests $((SECONDS - built)) s); log $log"
}

# The tracked C and C++ files must be as clang-format (.clang-format) writes them.
run_format() {
    local log=build/format/run_tests.log started=$SECONDS files=()
    mkdir -p build/format
    : >"$log"
    mapfile -d '' files < <(git ls-files -z -- '*.c' '*.cpp' '*.h')
    if [ ${#files[@]} -eq 0 ]; then
        echo "format: no tracked C++ files found (is this a git checkout?)"
        failed=$((failed + 1))
        return
    fi
    local version
    version=$(clang-format --version 2>/dev/null | sed -n 's/.*clang-format version \([0-9]*\).*/\1/p')
    if clang-format --dry-run --Werror "${files[@]}" >>"$log" 2>&1; then
        echo "format: ${#files[@]} files as clang-format ${version:-?} writes them" \
            "($((SECONDS - started)) s); log $log"
        return
    fi
    head -n 40 "$log"
    local unformatted=()
    mapfile -t unformatted < <(sed -n 's/^\([^:]*\):[0-9]*:[0-9]*: error: .*/\1/p' "$log" | sort -u)
    echo "format: ${#unformatted[@]} of ${#files[@]} files differ from clang-format ${version:-?}:" \
        "clang-format -i ${unformatted[*]}; log $log"
    failed=$((failed + 1))
}

# Starts one fuzz target for FUZZ_SECONDS on a copy of its corpus, build/fuzz/NAME.corpus (further
# arguments go to libFuzzer), its output in build/fuzz/NAME.log; fuzz_wait ends what was started.
fuzzer_pids=()
fuzzer_names=()
fuzz_start() {
    local name=$1 corpus=build/fuzz/$1.corpus
    rm -rf "$corpus"
    cp -r "$2" "$corpus"
    shift 2
    "build/fuzz/fuzz/$name" -max_total_time="$fuzz_seconds" -timeout=10 -rss_limit_mb=1024 \
        -print_final_stats=1 "$@" "$corpus" >"build/fuzz/$name.log" 2>&1 &
    fuzzer_pids+=($!)
    fuzzer_names+=("$name")
}

# Waits for the fuzzers started, with a line every ten seconds that says they run (libFuzzer's
# own progress goes to their logs), and counts each finding as a failure.
fuzz_wait() {
    local started=$SECONDS waited=0 k
    while :; do
        local progress=""
        for k in "${!fuzzer_pids[@]}"; do
            if kill -0 "${fuzzer_pids[$k]}" 2>/dev/null; then
                local runs
                runs=$(grep -o '^#[0-9]*' "build/fuzz/${fuzzer_names[$k]}.log" | tail -n 1)
                progress+=", ${fuzzer_names[$k]} ${runs:-#0} inputs"
            fi
        done
        [ -n "$progress" ] || break
        sleep 1
        waited=$((waited + 1))
        [ $((waited % 10)) -ne 0 ] || echo "fuzz: $waited s of $fuzz_seconds$progress"
    done
    for k in "${!fuzzer_pids[@]}"; do
        local name=${fuzzer_names[$k]} log=build/fuzz/${fuzzer_names[$k]}.log status=0
        wait "${fuzzer_pids[$k]}" || status=$?
        rm -rf "build/fuzz/$name.corpus"
        if [ "$status" -ne 0 ]; then
            tail -n 40 "$log"
            echo "fuzz: $name: a finding after $((SECONDS - started)) s; log $log"
            failed=$((failed + 1))
        else
            local runs
            runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")
            echo "fuzz: $name: no finding in ${runs:-?} inputs ($((SECONDS - started)) s); log $log"
        fi
    done
    fuzzer_pids=()
    fuzzer_names=()
}

# The reader of comparison files and the tally document's reader, each for FUZZ_SECONDS: side by
# side, a processor each, where there are two jobs; one after the other where there is one.
run_fuzz() {
    local log=build/fuzz/run_tests.log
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
    fuzz_start reader_fuzzer fuzz/corpus -max_len=4096
    [ "$jobs" -ge 2 ] || fuzz_wait
    fuzz_start tally_document_fuzzer fuzz/tally_corpus -max_len=8192 \
        -dict=fuzz/tally_document.dict
    fuzz_wait
}

for preset in "${presets[@]}"; do
    if [ "$preset" = fuzz ]; then
        run_fuzz
    elif [ "$preset" = format ]; then
        run_format
    else
        run_preset "$preset"
    fi
done
echo "tests: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
