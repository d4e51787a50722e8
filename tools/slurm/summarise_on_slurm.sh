#!/usr/bin/env bash
# The page of a results folder, summarised on Slurm: a job array whose task k tallies its share of
# the folder's comparison files into OUT_DIR/part-k.json, and a reduce job, run once every task
# has succeeded, that merges the parts into OUT_DIR/tally.json and writes OUT_DIR/report.html from
# it: the page of `comparison_summary report RESULTS_DIR`, byte for byte.
#
# usage: tools/slurm/summarise_on_slurm.sh [--wait] RESULTS_DIR OUT_DIR [TASKS]
#
#   RESULTS_DIR  the folder, spelled as the page should name it (the jobs run in the working
#                directory of this script, so a relative path stays valid)
#   OUT_DIR      a new or empty folder, on a file system that the nodes share
#   TASKS        the tasks of the array (default 8; never more than there are files)
#   --wait       wait for the reduce and exit with its status: 0 the page is whole, 255 a file
#                failed (the page shows where, as the direct run does); 1 a task or the reduce
#                failed, the tasks named
#
# It runs the comparison_summary of $COMPARISON_SUMMARY, else the one on PATH, and the sbatch and
# squeue of PATH, which take the cluster from SLURM_CONF where it is set. sbatch's own variables
# (SBATCH_PARTITION, SBATCH_ACCOUNT, SBATCH_TIMELIMIT, ...) reach both jobs. It prints the job ids:
# "array ID (N tasks)" and "reduce ID". In OUT_DIR each task leaves task-k.log and task-k.status,
# the reduce reduce.log and reduce.status.
set -euo pipefail

program=summarise_on_slurm
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)

usage() {
    echo "usage: tools/slurm/summarise_on_slurm.sh [--wait] RESULTS_DIR OUT_DIR [TASKS]"
}
help() {
    usage
    cat <<'TEXT'

Writes OUT_DIR/report.html, the page of `comparison_summary report RESULTS_DIR`, on Slurm: a job
array of TASKS tasks (default 8) tallies the folder's files into OUT_DIR/part-k.json, then a
reduce job merges them into OUT_DIR/tally.json and writes the page from it. Prints the job ids.

  --wait   wait for the reduce and exit with its status (0 the page is whole, 255 a file failed);
           1 where a task failed, which it names

OUT_DIR must be new or empty. comparison_summary is $COMPARISON_SUMMARY, else the one on PATH;
the cluster is SLURM_CONF's where it is set. See docs/cluster.md.
TEXT
}
fail() {
    echo "$program: $*" >&2
    exit 1
}

wait_for_reduce=false
positional=()
while [ $# -gt 0 ]; do
    case $1 in
        --wait) wait_for_reduce=true ;;
        --help)
            help
            exit 0
            ;;
        --)
            shift
            positional+=("$@")
            break
            ;;
        -?*)
            echo "$program: unknown option $1" >&2
            usage >&2
            exit 2
            ;;
        *) positional+=("$1") ;;
    esac
    shift
done
if [ ${#positional[@]} -lt 2 ] || [ ${#positional[@]} -gt 3 ] || [ -z "${positional[0]}" ] ||
    [ -z "${positional[1]}" ]; then
    usage >&2
    exit 2
fi
results=${positional[0]}
out=${positional[1]}
tasks=${positional[2]:-8}
if ! [[ $tasks =~ ^[1-9][0-9]{0,5}$ ]]; then
    echo "$program: TASKS must be a whole number from 1, not \"$tasks\"" >&2
    exit 2
fi

summary=${COMPARISON_SUMMARY:-$(command -v comparison_summary || true)}
[ -n "$summary" ] || fail "no comparison_summary on PATH (or set COMPARISON_SUMMARY)"
[[ $summary == */* ]] || summary=$(command -v -- "$summary" || true)
if [ -z "$summary" ] || [ ! -x "$summary" ] || [ -d "$summary" ]; then
    fail "${COMPARISON_SUMMARY:-comparison_summary}: not an executable program"
fi
# The jobs start it from their own working directory and PATH: give them the whole path.
[[ $summary == /* ]] || summary=$PWD/$summary
for command in sbatch squeue; do
    command -v "$command" >/dev/null || fail "$command: not on PATH (no Slurm client here)"
done

[ -d "$results" ] || fail "$results: not a folder"
# Never a file of the user's overwritten: the folder is new, or empty.
if [ -e "$out" ] || [ -L "$out" ]; then
    [ -d "$out" ] || fail "$out: exists and is not a folder"
    [ -z "$(ls -A -- "$out")" ] || fail "$out: already holds files; give a new or empty folder"
fi

listing=$(mktemp)
trap 'rm -f -- "$listing"' EXIT
"$here/../list_report_files.sh" "$results" >"$listing" || exit 1
files=()
mapfile -d '' files <"$listing"
if [ ${#files[@]} -eq 0 ]; then
    fail "$results: nothing to report: no family (NAME2, NAME5, NAME25 and NAME50 each holding" \
        "my_test_comp_loss.txt) and no outcome file"
fi

mkdir -p -- "$out"
# Each task is worth its scheduling only with several files: never a task without one.
[ "$tasks" -le ${#files[@]} ] || tasks=${#files[@]}
# Task k takes files k, k + TASKS, k + 2 TASKS, ...: the families' runs spread over the tasks.
# Each list is a new file (noclobber): never one written through a link that another put there.
set -o noclobber
for ((k = 0; k < tasks; k++)); do
    for ((i = k; i < ${#files[@]}; i += tasks)); do
        printf '%s\0' "${files[i]}"
    done >"$out/share-$k.files"
done
set +o noclobber

# The jobs redirect their own output into OUT_DIR: sbatch would read "%" and "\" in a path given
# to --output as its own patterns.
submitted=$(sbatch --parsable --job-name=tally --array="0-$((tasks - 1))" --chdir="$PWD" \
    --output=/dev/null --error=/dev/null "$here/tally_share.sh" "$summary" "$out") ||
    fail "the tally tasks could not be submitted"
array_id=${submitted%%;*}
submitted=$(sbatch --parsable --job-name=summarise --dependency="afterok:$array_id" \
    --kill-on-invalid-dep=yes --chdir="$PWD" --output=/dev/null --error=/dev/null \
    "$here/reduce_tallies.sh" "$summary" "$out" "$tasks" "$results") ||
    fail "the reduce could not be submitted (the tasks of job $array_id run on)"
reduce_id=${submitted%%;*}
echo "array $array_id ($tasks tasks)"
echo "reduce $reduce_id"
$wait_for_reduce || exit 0

# Waiting: squeue, every quarter of a second at first, then every 2 s, and after two minutes every
# 10 s, until the reduce has ended or is gone. Slurm cancels the reduce as soon as a task fails.
final_state='^(COMPLETED|FAILED|CANCELLED|TIMEOUT|NODE_FAIL|OUT_OF_MEMORY|PREEMPTED|BOOT_FAIL'
final_state+='|DEADLINE)$'
declare -A state=()
pause=0.25
unanswered=0
while :; do
    if queue=$(squeue --noheader --array --states=all --jobs="$array_id,$reduce_id" \
        --format='%i %T %r' 2>&1); then
        unanswered=0
        reason=
        while read -r id job_state job_reason; do
            [ -n "$id" ] && state[$id]=$job_state
            [ "$id" = "$reduce_id" ] && reason=$job_reason
        done <<<"$queue"
        [ -z "${state[$reduce_id]:-}" ] && break  # no longer known to Slurm
        [[ ${state[$reduce_id]} =~ $final_state ]] && break
        # Where the cluster keeps a job whose dependency can never be met, rather than cancel it.
        [ "$reason" = DependencyNeverSatisfied ] && break
    elif [[ $queue == *"Invalid job id"* ]]; then
        break  # both jobs ended long enough ago for Slurm to forget them
    else
        unanswered=$((unanswered + 1))
        [ "$unanswered" -lt 20 ] || fail "squeue does not answer: $queue"
    fi
    sleep "$pause"
    case $pause in
        0.25) pause=0.5 ;;
        0.5) pause=1 ;;
        *) [ "$SECONDS" -lt 120 ] && pause=2 || pause=10 ;;
    esac
done

# The reduce writes its status before it ends; a shared file system may show it a little later.
for ((waited = 0; waited < 30; waited++)); do
    [ -f "$out/reduce.status" ] || [[ ! ${state[$reduce_id]:-} =~ ^(COMPLETED|FAILED)$ ]] && break
    sleep 1
done
if [ -f "$out/reduce.status" ]; then
    status=$(<"$out/reduce.status")
    [[ $status =~ ^[0-9]+$ ]] || fail "$out/reduce.status: not an exit status: $status"
    if [ "$status" -ne 0 ]; then
        echo "$program: the reduce (job $reduce_id) ended with status $status; its output:" \
            "$out/reduce.log" >&2
    fi
    exit "$status"
fi
# The reduce did not run, or did not finish: say which tasks failed, as their status files and
# Slurm have it.
failed=0
for ((k = 0; k < tasks; k++)); do
    task_state=${state[${array_id}_$k]:-}
    task_status=
    [ -f "$out/task-$k.status" ] && task_status=$(<"$out/task-$k.status")
    if [ "$task_status" = 0 ]; then
        continue
    fi
    if [ -n "$task_status" ]; then
        echo "$program: task $k (job ${array_id}_$k) failed with status $task_status; its output:" \
            "$out/task-$k.log" >&2
    elif [[ $task_state =~ $final_state ]]; then
        echo "$program: task $k (job ${array_id}_$k) ended $task_state without a status; its" \
            "output: $out/task-$k.log" >&2
    else
        continue  # still running, or never started
    fi
    failed=$((failed + 1))
done
if [ "$failed" -gt 0 ]; then
    echo "$program: the reduce (job $reduce_id) did not run: no tally, no page" >&2
else
    echo "$program: the reduce (job $reduce_id) ended ${state[$reduce_id]:-} without a status;" \
        "its output: $out/reduce.log" >&2
fi
exit 1
