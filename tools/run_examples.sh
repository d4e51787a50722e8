#!/usr/bin/env bash
# Runs all eight programs on the bundled example data, one report after another.
# usage: tools/run_examples.sh [BUILD_DIR]   (default: build/release)
set -u
here=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$here/build/release}" && pwd) || exit 1
# The build writes where it put each of the eight programs, one a line.
list=$build/programs.txt
[ -f "$list" ] || {
    echo "run_examples: no $list; build first" >&2
    exit 1
}
cd "$here/examples" || exit 1
status=0
while IFS= read -r program; do
    printf '==> %s\n' "${program##*/}"
    "$program" || status=1
    printf '\n'
done <"$list"
exit $status
