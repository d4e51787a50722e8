#!/usr/bin/env bash
# The comparison files that `comparison_summary report DIR` reads, spelled as the report opens
# them, each followed by a NUL byte (a path may hold a line feed): for every family NAME (NAME2,
# NAME5, NAME25 and NAME50 each holding my_test_comp_loss.txt), in byte order of NAME, its four
# files; then DIR's my_test_comp_loss.txt and my_test_comp_max_loss.txt, those present.
#
# A tally of exactly these paths is what `report --from TALLY DIR` looks its files up by, so the
# spelling follows the report's: DIR as given, then "/" unless DIR already ends in one, then the
# names as found. A file counts when it is present in any form (a dangling link included): the
# report reads it and says what is wrong with it.
#
# usage: tools/list_report_files.sh DIR
#        tools/list_report_files.sh DIR | xargs -0 comparison_summary tally -o tally.json
set -euo pipefail
export LC_ALL=C  # byte order for the sort, bytes for the names

if [ $# -ne 1 ] || [ -z "$1" ] || [ "$1" = --help ]; then
    echo "usage: tools/list_report_files.sh DIR" >&2
    [ $# -eq 1 ] && [ "$1" = --help ] && exit 0
    exit 2
fi
directory=$1
if [ ! -d "$directory" ]; then
    echo "list_report_files: $directory: not a folder" >&2
    exit 1
fi
prefix=$directory
[[ $prefix == */ ]] || prefix+=/

present() { [[ -e $1 || -L $1 ]]; }

# Every family has a NAME2 entry; hidden ones count, as the report lists them too.
shopt -s nullglob dotglob
names=()
for entry in "$prefix"*2; do
    name=${entry#"$prefix"}
    name=${name%2}
    [ -n "$name" ] && names+=("$name")
done
if [ ${#names[@]} -gt 0 ]; then
    mapfile -d '' names < <(printf '%s\0' "${names[@]}" | sort -z)
fi

for name in "${names[@]}"; do
    family=()
    for suffix in 2 5 25 50; do
        family+=("$prefix$name$suffix/my_test_comp_loss.txt")
    done
    complete=true
    for path in "${family[@]}"; do
        present "$path" || complete=false
    done
    if $complete; then
        printf '%s\0' "${family[@]}"
    fi
done
for file in my_test_comp_loss.txt my_test_comp_max_loss.txt; do
    if present "$prefix$file"; then
        printf '%s\0' "$prefix$file"
    fi
done
