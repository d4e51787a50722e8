// The six level-ranking programs: which family they read and which level field they rank.
#pragma once

#include "ranking_variant.h"

// Relies on the joining of adjacent string literals, so the argument must itself be a literal:
// "EM" gives "EM2/my_test_comp_loss.txt" as the first path. The order 2, 5, 25, 50 is the order of
// reading.
#define FAMILY_PATHS(family)                                                     \
    {                                                                            \
        family "2/my_test_comp_loss.txt", family "5/my_test_comp_loss.txt",      \
            family "25/my_test_comp_loss.txt", family "50/my_test_comp_loss.txt" \
    }

// The count 5 allows generations 0 to 4; a record with generation 5 ends the run with a failure
// instead of adding a level.
inline constexpr RankingVariant emGeneration = {"level_rank_em_generation", FAMILY_PATHS("EM"),
                                                &ComparisonRecord::generation, 5, "generation"};
inline constexpr RankingVariant hmeansBalance = {
    "level_rank_hmeans_balance", FAMILY_PATHS("HMeans"), &ComparisonRecord::balance, 3, "balance"};
inline constexpr RankingVariant kmeansGeneration = {"level_rank_kmeans_generation",
                                                    FAMILY_PATHS("KMeans"),
                                                    &ComparisonRecord::generation, 5, "generation"};
// Only the values 0 and 1 are accepted here, and the ranking has two entries even if one of them
// never occurs.
inline constexpr RankingVariant hmeansInitialisation = {
    "level_rank_hmeans_initialisation", FAMILY_PATHS("HMeans"), &ComparisonRecord::initialisation,
    2, "initialisation"};
inline constexpr RankingVariant emBalance = {"level_rank_em_balance", FAMILY_PATHS("EM"),
                                             &ComparisonRecord::balance, 3, "balance"};
inline constexpr RankingVariant emInitialisation = {
    "level_rank_em_initialisation", FAMILY_PATHS("EM"), &ComparisonRecord::initialisation, 2,
    "initialisation"};

#undef FAMILY_PATHS
