#!/usr/bin/env bash
# The comparison files that `comparison_summary report DIR` may read, spelled as the report opens
# them, each followed by a NUL byte (a path may hold a line feed): the my_test_comp_loss.txt of
# every folder in DIR, in byte order of the folders' names, then DIR's my_test_comp_loss.txt and
# my_test_comp_max_loss.txt, those present; each by the name the report reads it by, which is
# that of its .gz or .zst copy where the plain file is not there.
#
# The report reads the files of DIR's families (NAME2, NAME5, NAME25 and NAME50), all of them
# folders of DIR that hold my_test_comp_loss.txt; taking every such folder covers every family,
# complete or not, without this script having to know how the report groups them. A folder that
# belongs to no family only costs its reading. A tally of these paths is what `report --from
# TALLY DIR` looks its files up by, so the spelling follows the report's: DIR as given, then "/"
# unless DIR already ends in one, then the names as found. A file counts when it is present in any
# form (a dangling link included): the report reads it and says what is wrong with it.
#
# usage: tools/list_report_files.sh DIR
#        tools/list_report_files.sh DIR | xargs -0 comparison_summary tally -o tally.json
set -euo pipefail
export LC_ALL=C  # byte order for the names, bytes for the names

if [ $# -eq 1 ] && [ "$1" = --help ]; then
    echo "usage: tools/list_report_files.sh DIR"
    exit 0
fi
if [ $# -ne 1 ] || [ -z "$1" ]; then
    echo "usage: tools/list_report_files.sh DIR" >&2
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

# The report reads a file by its plain name where that is present, else by its first compressed
# name present (.gz, then .zst): that name, if any.
list_present_form() {
    local suffix
    for suffix in "" .gz .zst; do
        if present "$1$suffix"; then
            printf '%s\0' "$1$suffix"
            return
        fi
    done
}

# Hidden folders too: the report lists every entry.
shopt -s nullglob dotglob
for entry in "$prefix"*; do
    list_present_form "$entry/my_test_comp_loss.txt"
done
for file in my_test_comp_loss.txt my_test_comp_max_loss.txt; do
    list_present_form "$prefix$file"
done
