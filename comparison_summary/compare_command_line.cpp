/*
 * Declares the compare subcommand to CLI11, then turns what the parse stored into the two input
 * lists and titles of a request. addCompareSubcommand() binds the options to the members of
 * `given`, so that object must stay in place until the parse is over. readCompareSets() comes
 * after the parse and needs the option pointers set by the first function.
 */
#include "compare_command_line.h"

#include "family_paths.h"

CLI::App* addCompareSubcommand(CLI::App& app, CompareArguments& given) {
    CLI::App* compare = app.add_subcommand("compare");
    compare->set_help_flag();
    // One value per occurrence, so a word after it is left for DIR; --a and --b keep taking words,
    // as each is a list.
    given.fieldOption = compare->add_option("--field", given.field)->allow_extra_args(false);
    given.levelsOption = compare->add_option("--levels", given.levels)->allow_extra_args(false);
    given.familyOption = compare->add_option("--family", given.family)->allow_extra_args(false);
    compare->add_option("--a", given.filesA);
    compare->add_option("--b", given.filesB);
    compare->add_option("DIR", given.folders)->type_name("DIR");
    return compare;
}

std::string readCompareSets(const CompareArguments& given, Request& request) {
    request.subcommand = Subcommand::compare;
    // Counted, not tested for empty text, so that --family "" gets its own message below.
    const bool familyGiven = given.familyOption->count() > 0;
    const bool filesGiven = !given.filesA.empty() || !given.filesB.empty();
    if (familyGiven && filesGiven) {
        return "compare reads either --family with two folders or --a and --b files, not both";
    }
    if (familyGiven) {
        if (given.family.empty()) {
            return "--family: the name is empty";
        }
        if (given.folders.size() != 2) {
            return "compare --family NAME needs two folders, DIR_A and DIR_B";
        }
        // Each call appends four paths and their indexes, A's into `inputs` and B's into
        // `inputsB`, so each index list belongs to its own input list.
        addFamilyPaths(given.folders[0], given.family, request.inputs, request.familyInputs);
        addFamilyPaths(given.folders[1], given.family, request.inputsB, request.familyInputsB);
        request.title = given.folders[0];
        request.titleB = given.folders[1];
        return "";
    }
    if (!given.folders.empty()) {
        return "compare takes folders only with --family";
    }
    if (given.filesA.empty() || given.filesB.empty()) {
        return "compare needs --family NAME DIR_A DIR_B, or files after both --a and --b";
    }
    request.inputs = given.filesA;
    request.inputsB = given.filesB;
    request.title = joinedPaths(given.filesA);
    request.titleB = joinedPaths(given.filesB);
    return "";
}
