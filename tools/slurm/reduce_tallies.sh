#!/usr/bin/env bash
# The job that summarise_on_slurm.sh runs once every task of the array has succeeded: merges
# OUT_DIR/part-0.json ... part-(TASKS-1).json into OUT_DIR/tally.json and writes the page of
# RESULTS_DIR from it into OUT_DIR/report.html. Its output goes to OUT_DIR/reduce.log, its exit
# status (the report's, or the merge's where that failed) to OUT_DIR/reduce.status.
#
# usage (as a batch script): reduce_tallies.sh COMPARISON_SUMMARY OUT_DIR TASKS RESULTS_DIR
set -uo pipefail

summary=$1
out=$2
tasks=$3
results=$4
# As in tally_share.sh: a link put at a name this job writes is removed, never written through.
set -o noclobber
rm -f -- "$out/reduce.log" "$out/reduce.status"
exec >"$out/reduce.log" 2>&1

parts=()
for ((k = 0; k < tasks; k++)); do
    parts+=(--from "$out/part-$k.json")
done
jobs=(--jobs "${SLURM_CPUS_PER_TASK:-1}")
"$summary" tally "${jobs[@]}" "${parts[@]}" -o "$out/tally.json"
status=$?
if [ "$status" -eq 0 ]; then
    # A file that changed since its task tallied it fails the page, naming the file: the page is
    # that of the folder as it is, or none.
    "$summary" report "${jobs[@]}" --from "$out/tally.json" --verify -o "$out/report.html" \
        -- "$results"
    status=$?
fi
echo "$status" >"$out/reduce.status"
exit "$status"
