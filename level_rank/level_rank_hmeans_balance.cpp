/*
 * Ranks the three balance levels over the four HMeans files.
 */
#include "ranking_variants.h"

int main() {
    return runLevelRanking(hmeansBalance);
}
