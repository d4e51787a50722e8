#!/usr/bin/env bash
# Builds the release configuration with the benchmarks, generates the inputs, and prints tables:
# each program beside the plain C reference, the peers (mawk, DuckDB at one thread and at every
# core, where installed) and the floor of reading the same bytes with read() alone, all measured
# side by side in this one run as medians over RUNS runs; the ratios are the others' time over
# ours. Ours and the reference run in turn, and their ratio is the median over those pairs, as
# the machine's speed drifts more between two measurements than between two neighbouring runs.
# Then memory from 1M to 10M records, and the reader and simulation micro-benchmarks.
# usage: tools/benchmark.sh [--peers] [--jobs] [RUNS]   (default 5; inputs are kept in bench-data/)
#   --peers  installs DuckDB (npm's @duckdb/node-api) into bench-data/peers first; without it, a
#            peer that is not installed is skipped with a note.
#   --jobs   instead of the tables above, comparison_summary --jobs N for N in JOB_COUNTS
#            (default "1 2 4 8 16") on a 4 x 10M-record family and on one 40M-record file, both in
#            the documented layout, beside DuckDB at the same thread counts. Its inputs are large
#            (about 5.2 GB) and generated only for it.
set -euo pipefail
cd "$(dirname "$0")/.."
install_peers=0
jobs_only=0
while [ $# -gt 0 ]; do
    case $1 in
        --peers) install_peers=1 ;;
        --jobs) jobs_only=1 ;;
        *) break ;;
    esac
    shift
done
runs=${1:-5}
cores=$(nproc 2>/dev/null || echo 2)
# The machine may be shared: the build takes at most eight jobs.
cmake --preset bench >/dev/null
cmake --build --preset bench -j "$((cores < 8 ? cores : 8))" >/dev/null
build=build/bench
make_file=$build/tools/make_comparison_file
timer=$build/bench/time_command
floor=$PWD/$build/bench/read_floor
data=$PWD/bench-data
peers=$data/peers
awk_script=$PWD/tools/peers/ranking.awk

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
# The many-cores table: --jobs N against --jobs 1, and DuckDB at N threads against ours at N.
jobs_table() {
    local cs=$PWD/$build/comparison_summary/comparison_summary big=$data/family-4x10m one=$data/single-40m
    if [ ! -f "$big/.done" ]; then
        make_inputs "$big" 10000000 documented 41
    fi
    if [ ! -f "$one/.done" ]; then
        mkdir -p "$one"
        "$make_file" --records 40000000 --seed 51 --layout documented "$one/my_test_comp_loss.txt"
        touch "$one/.done"
    fi
    local have_duckdb=0
    if command -v node >/dev/null && [ -d "$peers/node_modules/@duckdb/node-api" ]; then
        cp tools/peers/ranking_duckdb.mjs "$peers/"
        have_duckdb=1
    fi
    printf '| input | jobs | ours s | speed-up over 1 job | target 0.8 x N | DuckDB s | DuckDB / ours | peak RSS KiB |\n'
    printf '|---|---|---|---|---|---|---|---|\n'
    local label dir files n ours rss first duck duck_cell ratio_cell
    for label in "4 x 10M records" "one file of 40M records"; do
        if [ "$label" = "4 x 10M records" ]; then
            dir=$big files=$family_args
        else
            dir=$one files=my_test_comp_loss.txt
        fi
        first=""
        for n in ${JOB_COUNTS:-1 2 4 8 16}; do
            # shellcheck disable=SC2086
            read -r ours rss < <("$timer" "$runs" "$dir" "$cs" --jobs "$n" rank --field generation $files)
            [ -n "$first" ] || first=$ours
            duck_cell="-" ratio_cell="-"
            if [ "$have_duckdb" = 1 ]; then
                # shellcheck disable=SC2086
                duck=$(median "$dir" "$(command -v node)" "$peers/ranking_duckdb.mjs" lines "$n" $files)
                duck_cell=$duck
                ratio_cell=$(ratio "$duck" "$ours")
            fi
            printf '| %s | %s | %s | %s | %s | %s | %s | %s |\n' "$label" "$n" "$ours" \
                "$(ratio "$first" "$ours")" "$(awk -v n="$n" 'BEGIN { printf "%.1fx", 0.8 * n }')" \
                "$duck_cell" "$ratio_cell" "$rss"
        done
    done
    echo
    echo "machine: $(nproc) cores, $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ //'), $(uname -sr)"
}

family_args="EM2/my_test_comp_loss.txt EM5/my_test_comp_loss.txt EM25/my_test_comp_loss.txt EM50/my_test_comp_loss.txt"
median() {  # median DIR PROGRAM [ARGUMENT...]: the median seconds
    local dir=$1
    shift
    "$timer" "$runs" "$dir" "$@" | cut -d' ' -f1
}
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.1fx", a / b }'; }
# The median of the numbers on standard input, one a line (of an even count, the upper middle, as
# time_command takes it).
median_of() { sort -g | awk '{ v[NR] = $1 } END { print v[int(NR / 2) + 1] }'; }
# in_turn DIR A... -- B...: runs A and B one after the other, RUNS times, so that the machine's
# drift from one moment to the next falls on both alike. Prints A's median seconds, A's peak RSS,
# B's median seconds, and the median over the pairs of B's time over A's.
in_turn() {
    local dir=$1 a=() b=() i ta ra tb peak=0 pairs=""
    shift
    while [ "$1" != -- ]; do
        a+=("$1")
        shift
    done
    shift
    b=("$@")
    for ((i = 0; i < runs; i++)); do
        read -r ta ra < <("$timer" 1 "$dir" "${a[@]}")
        read -r tb _ < <("$timer" 1 "$dir" "${b[@]}")
        [ "$ra" -gt "$peak" ] && peak=$ra
        pairs+="$ta $tb"$'\n'
    done
    printf '%s %s %s %s\n' "$(printf '%s' "$pairs" | cut -d' ' -f1 | median_of)" "$peak" \
        "$(printf '%s' "$pairs" | cut -d' ' -f2 | median_of)" \
        "$(printf '%s' "$pairs" | awk '{ print $2 / $1 }' | median_of)"
}
if [ "$jobs_only" = 1 ]; then
    if [ "$install_peers" = 1 ] && [ ! -d "$peers/node_modules/@duckdb/node-api" ]; then
        mkdir -p "$peers"
        npm install --prefix "$peers" --no-audit --no-fund --loglevel=error @duckdb/node-api >&2
    fi
    jobs_table
    exit 0
fi

echo "generating inputs in bench-data/ (once)" >&2
make_inputs "$data/family-1m" 1000000 documented 1
make_inputs "$data/varied-1m" 1000000 varied 11
make_inputs "$data/exotic-1m" 1000000 exotic 31
FAMILY_FULL=0 make_inputs "$data/single-10m" 10000000 documented 21
FAMILY_FULL=0 make_inputs "$data/single-1m" 1000000 documented 21

# The peers.
notes=()
have_mawk=0
if command -v mawk >/dev/null; then
    have_mawk=1
else
    notes+=("mawk is not installed: skipped (Debian package mawk)")
fi
if [ "$install_peers" = 1 ] && [ ! -d "$peers/node_modules/@duckdb/node-api" ]; then
    mkdir -p "$peers"
    npm install --prefix "$peers" --no-audit --no-fund --loglevel=error @duckdb/node-api >&2
fi
have_duckdb=0
if command -v node >/dev/null && [ -d "$peers/node_modules/@duckdb/node-api" ]; then
    # Node resolves the package from the script's own folder.
    cp tools/peers/ranking_duckdb.mjs "$peers/"
    have_duckdb=1
else
    notes+=("DuckDB is not installed: skipped (tools/benchmark.sh --peers installs it with npm)")
fi

lr=$PWD/$build/level_rank/level_rank_em_generation
ot=$PWD/$build/outcome_test/outcome_test_loss
ref_lr=$PWD/$build/reference/reference_level_rank
ref_ot=$PWD/$build/reference/reference_outcome_test

# The ranking's numbers as "total" and "level share" lines: from our report, and from a peer's
# "level records good" lines with the share formatted as the report formats it.
our_numbers() {
    (cd "$1" && "$lr") | awk '/^I have used a total of/ { print "total", $7 }
        /^Pos/ { gsub(/[\[\];]/, " "); print $3, $4 }' | sort
}
peer_numbers() {
    awk '{ total += $2; if ($2 == 0) print $1, "1e+06"; else printf "%d %.4g\n", $1, 100 * $3 / $2 }
        END { print "total", total }' | sort
}
# check_peer DIR WHAT OUTPUT: "ok" if the peer's numbers are ours; WHAT is "all" (shares and the
# total) or "counts" (the total only, for a peer that compares the losses in double precision).
check_peer() {
    local expected actual
    expected=$(our_numbers "$1")
    actual=$(printf '%s\n' "$3" | peer_numbers)
    if [ "$2" = counts ]; then
        expected=$(grep '^total' <<<"$expected")
        actual=$(grep '^total' <<<"$actual")
    fi
    if [ "$expected" = "$actual" ]; then echo ok; else echo "DIFFERENT"; fi
}

mismatch=0
printf '| work | ours s | reference | mawk | DuckDB, 1 thread | DuckDB, %s threads | read() alone s | ours / read() | peak RSS KiB |\n' "$cores"
printf '|---|---|---|---|---|---|---|---|---|\n'
# row LABEL DIR PROGRAM REFERENCE PEERS FILES...: PEERS is "none" (the peers read no hexadecimal,
# inf or nan), "lines" (a record a line, the documented layout) or "tokens" (any white space).
row() {
    local label=$1 dir=$2 program=$3 reference=$4 mode=$5
    shift 5
    local ours rss theirs paired mawk_cell="-" one_cell="-" all_cell="-" floor_s
    read -r ours rss theirs paired < <(in_turn "$dir" "$program" -- "$reference" "${reference_args[@]}")
    floor_s=$(median "$dir" "$floor" "$@")
    if [ "$mode" != none ] && [ "$have_mawk" = 1 ]; then
        local tokens=0 mawk_check=all checked
        # awk compares the losses as doubles: where two texts round to the same float, it still
        # sees a Good record. Its shares match ours only where every text is a float's own %f.
        if [ "$mode" = tokens ]; then
            tokens=1
            mawk_check=counts
        fi
        checked=$(check_peer "$dir" "$mawk_check" "$(cd "$dir" && mawk -v tokens=$tokens -f "$awk_script" "$@")")
        [ "$checked" = ok ] || mismatch=1
        mawk_cell="$(ratio "$(median "$dir" "$(command -v mawk)" -v tokens=$tokens -f "$awk_script" "$@")" "$ours") ($checked)"
    fi
    if [ "$mode" != none ] && [ "$have_duckdb" = 1 ]; then
        local threads cell checked
        for threads in 1 0; do
            checked=$(check_peer "$dir" all "$(cd "$dir" && node "$peers/ranking_duckdb.mjs" "$mode" "$threads" "$@")")
            [ "$checked" = ok ] || mismatch=1
            cell="$(ratio "$(median "$dir" "$(command -v node)" "$peers/ranking_duckdb.mjs" "$mode" "$threads" "$@")" "$ours") ($checked)"
            if [ "$threads" = 1 ]; then one_cell=$cell; else all_cell=$cell; fi
        done
    fi
    printf '| %s | %s | %s | %s | %s | %s | %s | %s | %s |\n' "$label" "$ours" "$(ratio "$paired" 1)" \
        "$mawk_cell" "$one_cell" "$all_cell" "$floor_s" "$(ratio "$ours" "$floor_s")" "$rss"
}
reference_args=(3 5 generation $family_args)
# shellcheck disable=SC2086
row "ranking, 4 x 1M records, documented" "$data/family-1m" "$lr" "$ref_lr" lines $family_args
# shellcheck disable=SC2086
row "ranking, 4 x 1M records, varied" "$data/varied-1m" "$lr" "$ref_lr" tokens $family_args
# shellcheck disable=SC2086
row "ranking, 4 x 1M records, exotic" "$data/exotic-1m" "$lr" "$ref_lr" none $family_args
reference_args=(my_test_comp_loss.txt)
for layout in documented varied exotic; do
    dir=$data/family-1m
    [ $layout = documented ] || dir=$data/$layout-1m
    row "outcome test, 1M records, $layout" "$dir" "$ot" "$ref_ot" none my_test_comp_loss.txt
done
# The general command beside the fixed program it generalises, measured in turn (at most 5 %
# slower); on one job, as the fixed program runs.
read -r lr_s _ cs_s cs_ratio < <(in_turn "$data/family-1m" "$lr" -- "$PWD/$build/comparison_summary/comparison_summary" --jobs 1 rank --family EM --field generation)
cs_rss=$("$timer" 1 "$data/family-1m" "$PWD/$build/comparison_summary/comparison_summary" --jobs 1 rank --family EM --field generation | cut -d' ' -f2)
printf '| comparison_summary --jobs 1 rank --family EM --field generation, 4 x 1M records, documented | %s | level_rank_em_generation %s s: %s | - | - | - | - | - | %s |\n' \
    "$cs_s" "$lr_s" "$(awk -v r="$cs_ratio" 'BEGIN { printf "%.3fx its time", r }')" "$cs_rss"
# A tally fills the seven fields of a file in one reading: beside one ranking of the same four
# files, measured in turn, on one job and on every core.
make_inputs "$data/family-4x10m" 10000000 documented 41
cs=$PWD/$build/comparison_summary/comparison_summary
for jobs in 1 "$cores"; do
    read -r rank_s _ tally_s tally_ratio < <(in_turn "$data/family-4x10m" "$cs" --jobs "$jobs" --quiet rank --family EM --field generation -- "$cs" --jobs "$jobs" --quiet tally --family EM)
    tally_rss=$("$timer" 1 "$data/family-4x10m" "$cs" --jobs "$jobs" --quiet tally --family EM | cut -d' ' -f2)
    printf '| comparison_summary --jobs %s tally --family EM, 4 x 10M records, documented | %s | rank --field generation %s s: %s | - | - | - | - | - | %s |\n' \
        "$jobs" "$tally_s" "$rank_s" "$(awk -v r="$tally_ratio" 'BEGIN { printf "%.3fx its time", r }')" "$tally_rss"
done
echo
echo "Ratios: the other's median time over ours (above 1x: ours is faster), except ours / read(),"
echo "our time over the time of reading the same files and nothing else; for the reference, ours and"
echo "its runs alternate, and the ratio is the median over the pairs. (ok): the peer's numbers"
echo "equal ours: every share and the total, or for mawk reading tokens the total only. The peers"
echo "read the documented layout a line at a time, the varied one as a stream of tokens."
for note in "${notes[@]}"; do
    echo "note: $note"
done
if [ "$mismatch" = 1 ]; then
    echo "note: a peer's numbers differ from ours (DIFFERENT above)"
fi

echo
echo "Growth from 1M to 10M records (ours only):"
printf '| program | 1M s | 10M s | time ratio | 1M RSS KiB | 10M RSS KiB |\n|---|---|---|---|---|---|\n'
for program in "$lr" "$ot"; do
    read -r t1 m1 < <("$timer" "$runs" "$data/single-1m" "$program")
    read -r t10 m10 < <("$timer" "$runs" "$data/single-10m" "$program")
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
# The page and the three rankings in turn, round after round, as in_turn() runs two commands.
report_rss=0
rounds=""
for ((i = 0; i < runs; i++)); do
    read -r report_s rss < <("$timer" 1 "$report_dir" "$cs" --jobs 1 report)
    [ "$rss" -gt "$report_rss" ] && report_rss=$rss
    ranks_s=0
    for name in EM HMeans KMeans; do
        read -r rank_s _ < <("$timer" 1 "$report_dir" "$cs" --jobs 1 rank --family "$name" --field generation)
        ranks_s=$(awk -v a="$ranks_s" -v b="$rank_s" 'BEGIN { printf "%.4f", a + b }')
    done
    rounds+="$report_s $ranks_s"$'\n'
done
echo "The page of a folder against one ranking per family (at most 1.3x):"
printf '| command | input | median s | 3 ranks s | time ratio | peak RSS KiB |\n|---|---|---|---|---|---|\n'
printf '| comparison_summary --jobs 1 report | 3 families x 4 x 1M records, 3 fields each | %s | %s | %s | %s |\n' \
    "$(printf '%s' "$rounds" | cut -d' ' -f1 | median_of)" "$(printf '%s' "$rounds" | cut -d' ' -f2 | median_of)" \
    "$(printf '%s' "$rounds" | awk '{ printf "%.4f\n", $1 / $2 }' | median_of | awk '{ printf "%.2f", $1 }')" "$report_rss"
