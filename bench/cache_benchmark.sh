#!/usr/bin/env bash
# The cache of tallies against the runs without it, medians over RUNS runs:
#   - report of a folder of 1,000 files (250 families of four, FOLDER_RECORDS records each, default
#     50,000: 3.1 GB), cold (no cache), the cold run that fills the cache, and warm runs after one
#     file changed (appended to, before each run); the page's own work (its rankings, intervals and
#     charts, some 0.1 s for 250 families) is in every run, read or not;
#   - rank, report and tally of the 4 x 10M-record family in the documented layout, cold and fully
#     warm.
# Each with one job and with one per core. Prints a Markdown table; the ratio is the warm time
# over the cold run's (without the cache).
# usage: bench/cache_benchmark.sh [RUNS]   (default 5; inputs are kept in bench-data/)
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${1:-5}
cores=$(nproc 2>/dev/null || echo 2)
cmake --preset bench >/dev/null
cmake --build --preset bench -j "$((cores < 8 ? cores : 8))" >/dev/null
build=$PWD/build/bench
make_file=$build/tools/make_comparison_file
timer=$build/bench/time_command
cs=$build/comparison_summary/comparison_summary
data=$PWD/bench-data

# A folder of 250 families of four files, written an hour in the past so that every entry of the
# cache is trusted.
folder_records=${FOLDER_RECORDS:-50000}
folder=$data/folder-1000x$folder_records
if [ ! -f "$folder/.done" ]; then
    echo "generating $folder (once)" >&2
    mkdir -p "$folder"
    # Family F<k>x: folders F<k>x2, F<k>x5, F<k>x25 and F<k>x50.
    for ((f = 0; f < 250; f++)); do
        for n in 2 5 25 50; do
            mkdir -p "$folder/F${f}x$n"
            "$make_file" --records "$folder_records" --seed $((f * 4 + n)) "$folder/F${f}x$n/my_test_comp_loss.txt"
        done
    done
    touch -d '1 hour ago' "$folder"/*/my_test_comp_loss.txt
    touch "$folder/.done"
fi
family=$data/family-4x10m
if [ ! -f "$family/.done" ]; then
    echo "generating $family (once)" >&2
    for n in 2 5 25 50; do
        mkdir -p "$family/EM$n"
        "$make_file" --records 10000000 --seed $((40 + n)) "$family/EM$n/my_test_comp_loss.txt"
    done
    touch -d '1 hour ago' "$family"/EM*/my_test_comp_loss.txt
    touch "$family/.done"
fi

cache=$(mktemp -d)/cache.db
trap 'rm -rf "$(dirname "$cache")"' EXIT
median_of() { sort -g | awk '{ v[NR] = $1 } END { print v[int(NR / 2) + 1] }'; }
seconds() { "$timer" "$@" | cut -d' ' -f1; }

printf '| run | jobs | without the cache s | filling the cache s | warm s | warm / without |\n'
printf '|---|---|---|---|---|---|\n'
# row LABEL DIR CHANGE JOBS ARGUMENT...: CHANGE is a file to append a record to before each warm
# run, or "-" for none (fully warm).
row() {
    local label=$1 dir=$2 change=$3 jobs=$4 cold fill warm i times=""
    shift 4
    cold=$(seconds "$runs" "$dir" "$cs" --jobs "$jobs" "$@")
    rm -f "$cache" "$cache"-wal "$cache"-shm
    fill=$(seconds 1 "$dir" "$cs" --cache "$cache" --jobs "$jobs" "$@")
    for ((i = 0; i < runs; i++)); do
        if [ "$change" != - ]; then
            # A new record, and the time an hour back: the next run reads the file again (its
            # size and change time moved) and keeps it as trusted.
            echo "1 2 3 1 2 0 1 => 2.5 1.5 0.5" >>"$dir/$change"
            touch -d '1 hour ago' "$dir/$change"
        fi
        times+="$(seconds 1 "$dir" "$cs" --cache "$cache" --jobs "$jobs" "$@")"$'\n'
    done
    warm=$(printf '%s' "$times" | median_of)
    printf '| %s | %s | %s | %s | %s | %s |\n' "$label" "$jobs" "$cold" "$fill" "$warm" \
        "$(awk -v a="$warm" -v b="$cold" 'BEGIN { printf "%.1f %%", 100 * a / b }')"
}
for jobs in 1 "$cores"; do
    row "report, 1,000 files of $folder_records records, one file changed" "$folder" F0x2/my_test_comp_loss.txt "$jobs" report
done
for jobs in 1 "$cores"; do
    row "rank --field generation, 4 x 10M records, fully warm" "$family" - "$jobs" rank --family EM --field generation
    row "report, 4 x 10M records, fully warm" "$family" - "$jobs" report
    row "tally, 4 x 10M records, fully warm" "$family" - "$jobs" tally --family EM
done
echo
echo "machine: $(nproc) cores, $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ //'), $(uname -sr)"
