#!/usr/bin/env bash
# One task of the job array that summarise_on_slurm.sh submits: tallies the files of
# OUT_DIR/share-K.files (K the task's index in the array) into OUT_DIR/part-K.json, with its own
# output in OUT_DIR/task-K.log and its exit status in OUT_DIR/task-K.status.
#
# usage (as a batch script): tally_share.sh COMPARISON_SUMMARY OUT_DIR
set -uo pipefail

summary=$1
out=$2
k=${SLURM_ARRAY_TASK_ID:?not a task of a job array}
# OUT_DIR may be a folder that others can write, and the job waited in the queue: a link put at a
# name it writes is removed, never written through, and one put there since makes the write fail
# (noclobber). A task that Slurm runs again starts its files anew.
set -o noclobber
rm -f -- "$out/task-$k.log" "$out/task-$k.status"
exec >"$out/task-$k.log" 2>&1

files=()
mapfile -d '' files <"$out/share-$k.files" || exit 1
# Without a file, tally would read standard input.
if [ ${#files[@]} -eq 0 ]; then
    echo "tally_share: $out/share-$k.files: no file to tally"
    echo 1 >"$out/task-$k.status"
    exit 1
fi
# The tasks of the array run on many machines at once: a cache of tallies named in the
# environment they inherit would be one SQLite file written from all of them (docs/cache.md).
unset COMPARISON_SUMMARY_CACHE
# A task has one processor unless the job asked for more: that many threads, not the node's.
"$summary" tally --jobs "${SLURM_CPUS_PER_TASK:-1}" -o "$out/part-$k.json" -- "${files[@]}"
status=$?
echo "$status" >"$out/task-$k.status"
exit "$status"
