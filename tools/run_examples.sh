#!/usr/bin/env bash
# Runs all eight programs on the bundled example data, one report after another.
# usage: tools/run_examples.sh [BUILD_DIR]   (default: build/release)
set -u
here=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$here/build/release}" && pwd) || exit 1
cd "$here/examples" || exit 1
status=0
for program in level_rank/level_rank_em_generation level_rank/level_rank_hmeans_balance \
    level_rank/level_rank_kmeans_generation level_rank/level_rank_hmeans_initialisation \
    level_rank/level_rank_em_balance level_rank/level_rank_em_initialisation \
    outcome_test/outcome_test_loss outcome_test/outcome_test_max_loss; do
    printf '==> %s\n' "${program#*/}"
    "$build/$program" || status=1
    printf '\n'
done
exit $status
