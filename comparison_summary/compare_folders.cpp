/*
 * Pairs the families of two folders by name and compares their rankings field by field, in the
 * order of `a`. Each family of `a` ends in one of two places: in onlyInA, or in `families` with
 * either a text of what it lacks or its fields. With X and Y in A, and Y and Z in B, X goes to
 * onlyInA, Y to `families`, and Z is not mentioned.
 */
#include "compare_folders.h"

#include "build_comparison.h"

FolderComparison compareFolders(const std::string& directoryA, const std::vector<FamilyReport>& a,
                                const std::string& directoryB, const std::vector<FamilyReport>& b) {
    FolderComparison comparison;
    comparison.directoryA = directoryA;
    comparison.directoryB = directoryB;
    for (const FamilyReport& familyA : a) {
        const FamilyReport* familyB = nullptr;
        for (const FamilyReport& candidate : b) {
            if (candidate.name == familyA.name) {
                // Points into `b`, which outlives the loop; should a name occur twice there, the
                // last one is taken.
                familyB = &candidate;
            }
        }
        if (familyB == nullptr) {
            comparison.onlyInA.push_back(familyA.name);
            continue;
        }
        FamilyComparison family{familyA.name, {}, {}};
        // A family that lacks a file is not ranked, in either folder.
        if (!familyA.complete() || !familyB->complete()) {
            family.lacking = lackingText({&familyA, familyB});
            comparison.families.push_back(std::move(family));
            continue;
        }
        // Both folders' pages rank the same fields in the same order.
        for (std::size_t k = 0; k < familyA.rankings.size(); ++k) {
            // The same index serves both sides, so a complete family of `b` must hold at least as
            // many rankings as its namesake in `a`.
            const RankingSection& rankingA = familyA.rankings[k];
            const RankingSection& rankingB = familyB->rankings[k];
            FieldComparison field;
            field.field = rankingA.field;
            if (!rankingA.ranking) {
                field.failure = describeFailure(rankingA.failure);
            } else if (!rankingB.ranking) {
                field.failure = describeFailure(rankingB.failure);
            } else {
                field.comparison = compareRankings(*rankingA.ranking, *rankingB.ranking);
                // Both sides are titled by their folder, whatever titles the rankings carried.
                field.comparison->a.title = directoryA;
                field.comparison->b.title = directoryB;
            }
            family.fields.push_back(std::move(field));
        }
        comparison.families.push_back(std::move(family));
    }
    return comparison;
}
