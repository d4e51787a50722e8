#!/usr/bin/env bash
# Builds the release configuration with the benchmarks, generates the inputs, and prints a table:
# each program and the plain C reference on the same input, their median times over RUNS runs,
# the speed-up measured side by side in this one run, peak memory and input throughput. Then the
# reader and simulation micro-benchmarks.
# usage: tools/benchmark.sh [RUNS]   (default 5; inputs are kept in bench-data/)
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${1:-5}
jobs=$(nproc 2>/dev/null || echo 2)
cmake --preset bench >/dev/null
cmake --build --preset bench -j "$jobs" >/dev/null
build=build/bench
make_file=$build/tools/make_comparison_file
timer=$build/bench/time_command
data=$PWD/bench-data

# make DIR RECORDS LAYOUT SEED: four family files in DIR (the first RECORDS long, the rest empty
# unless FAMILY_FULL=1) and the two outcome-test files.
make_inputs() {
    local dir=$1 records=$2 layout=$3 seed=$4 n i=0
    [ -f "$dir/.done" ] && return
    mkdir -p "$dir"
    for n in 2 5 25 50; do
        mkdir -p "$dir/EM$n"
        if [ "${FAMILY_FULL:-1}" = 1 ] || [ $n = 2 ]; then
            "$make_file" --records "$records" --seed $((seed + i)) --layout "$layout" "$dir/EM$n/my_test_comp_loss.txt"
        else
            : > "$dir/EM$n/my_test_comp_loss.txt"
        fi
        i=$((i + 1))
    done
    "$make_file" --records "$records" --seed $((seed + 9)) --layout "$layout" "$dir/my_test_comp_loss.txt"
    touch "$dir/.done"
}
echo "generating inputs in bench-data/ (once)" >&2
make_inputs "$data/family-1m" 1000000 documented 1
make_inputs "$data/varied-1m" 1000000 varied 11
FAMILY_FULL=0 make_inputs "$data/single-10m" 10000000 documented 21
FAMILY_FULL=0 make_inputs "$data/single-1m" 1000000 documented 21

family_bytes() { cat "$1"/EM{2,5,25,50}/my_test_comp_loss.txt | wc -c; }
family_args="EM2/my_test_comp_loss.txt EM5/my_test_comp_loss.txt EM25/my_test_comp_loss.txt EM50/my_test_comp_loss.txt"

printf '| program | input | median s | reference s | speed-up | peak RSS KiB | MB/s |\n'
printf '|---|---|---|---|---|---|---|\n'
row() {  # row LABEL DIR BYTES REFERENCE-ARGS... -- PROGRAM
    local label=$1 dir=$2 bytes=$3 program=$4 reference=$5
    shift 5
    read -r ours rss < <("$timer" "$runs" "$dir" "$PWD/$program")
    local theirs="-" ratio="-"
    if [ "$reference" != "-" ]; then
        read -r theirs _ < <("$timer" "$runs" "$dir" "$PWD/$reference" "$@")
        ratio=$(awk -v a="$theirs" -v b="$ours" 'BEGIN { printf "%.1fx", a / b }')
    fi
    local rate
    rate=$(awk -v b="$bytes" -v s="$ours" 'BEGIN { printf "%.0f", b / s / 1e6 }')
    printf '| %s | %s | %s | %s | %s | %s | %s |\n' "$(basename "$program")" "$label" "$ours" "$theirs" "$ratio" "$rss" "$rate"
}
lr=$build/level_rank/level_rank_em_generation
ot=$build/outcome_test/outcome_test_loss
ref_lr=$build/reference/reference_level_rank
ref_ot=$build/reference/reference_outcome_test
row "4 x 1M records, documented" "$data/family-1m" "$(family_bytes "$data/family-1m")" "$lr" "$ref_lr" 3 5 generation $family_args
# The general command beside the fixed program it generalises; the reference column is the latter.
read -r cs_s cs_rss < <("$timer" "$runs" "$data/family-1m" "$PWD/$build/comparison_summary/comparison_summary" rank --family EM --field generation)
read -r lr_s _ < <("$timer" "$runs" "$data/family-1m" "$PWD/$lr")
printf '| comparison_summary rank --family EM --field generation | 4 x 1M records, documented; reference: level_rank_em_generation | %s | %s | %s | %s | %s |\n' "$cs_s" "$lr_s" "$(awk -v a="$lr_s" -v b="$cs_s" 'BEGIN { printf "%.2fx", a / b }')" "$cs_rss" "$(awk -v b="$(family_bytes "$data/family-1m")" -v s="$cs_s" 'BEGIN { printf "%.0f", b / s / 1e6 }')"
row "4 x 1M records, varied" "$data/varied-1m" "$(family_bytes "$data/varied-1m")" "$lr" "$ref_lr" 3 5 generation $family_args
row "1M records, documented" "$data/family-1m" "$(wc -c < "$data/family-1m/my_test_comp_loss.txt")" "$ot" "$ref_ot" my_test_comp_loss.txt
row "1M records, varied" "$data/varied-1m" "$(wc -c < "$data/varied-1m/my_test_comp_loss.txt")" "$ot" "$ref_ot" my_test_comp_loss.txt
echo
echo "Growth from 1M to 10M records (ours only):"
printf '| program | 1M s | 10M s | time ratio | 1M RSS KiB | 10M RSS KiB |\n|---|---|---|---|---|---|\n'
for program in "$lr" "$ot"; do
    read -r t1 m1 < <("$timer" "$runs" "$data/single-1m" "$PWD/$program")
    read -r t10 m10 < <("$timer" "$runs" "$data/single-10m" "$PWD/$program")
    printf '| %s | %s | %s | %s | %s | %s |\n' "$(basename "$program")" "$t1" "$t10" \
        "$(awk -v a="$t10" -v b="$t1" 'BEGIN { printf "%.1f", a / b }')" "$m1" "$m10"
done
echo
"$build/bench/reader_benchmark" --benchmark_repetitions=3 --benchmark_report_aggregates_only=true 2>/dev/null | grep -E "median|Benchmark|---"
"$build/bench/draw_benchmark" --benchmark_repetitions=3 --benchmark_report_aggregates_only=true 2>/dev/null | grep -E "median|Benchmark|---"
echo
echo "machine: $(nproc) cores, $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ //'), $(uname -sr)"

# The page of a results folder against a ranking of each of its families: the page reads each
# family's files once for its three fields, so it should cost little more than one pass each.
echo
report_dir=$data/report-3x4x1m
if [ ! -f "$report_dir/.done" ]; then
    seed=100
    for name in EM HMeans KMeans; do
        for n in 2 5 25 50; do
            mkdir -p "$report_dir/$name$n"
            "$make_file" --records 1000000 --seed $seed --layout documented "$report_dir/$name$n/my_test_comp_loss.txt"
            seed=$((seed + 1))
        done
    done
    touch "$report_dir/.done"
fi
cs=$PWD/$build/comparison_summary/comparison_summary
read -r report_s report_rss < <("$timer" "$runs" "$report_dir" "$cs" report)
ranks_s=0
for name in EM HMeans KMeans; do
    read -r rank_s _ < <("$timer" "$runs" "$report_dir" "$cs" rank --family "$name" --field generation)
    ranks_s=$(awk -v a="$ranks_s" -v b="$rank_s" 'BEGIN { printf "%.4f", a + b }')
done
echo "The page of a folder against one ranking per family (at most 1.3x):"
printf '| command | input | median s | 3 ranks s | time ratio | peak RSS KiB |\n|---|---|---|---|---|---|\n'
printf '| comparison_summary report | 3 families x 4 x 1M records, 3 fields each | %s | %s | %s | %s |\n' \
    "$report_s" "$ranks_s" "$(awk -v a="$report_s" -v b="$ranks_s" 'BEGIN { printf "%.2f", a / b }')" "$report_rss"
