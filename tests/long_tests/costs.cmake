# The longest tests, and about how many seconds each takes under qemu (the aarch64 preset; for a
# test that runs only natively, three times its native seconds). ctest -j starts the tests of the
# highest COST first. A fresh build has no timings of an earlier run, and without these the long
# tests start where they are declared, mostly near the end, and hold one processor for minutes
# after the others are done: on 2 cores a quarter of an emulated preset's test time.
#
# ctest itself reads this file, after it has read every test. A name it does not know (a test
# this build leaves out) is passed over; a test not listed costs 0 and runs after these, in the
# order declared. Once a build directory has run its tests, ctest orders them by their measured
# times instead.
set(long_tests
    comparison_summary_tallies 130
    ComparisonSummaryJobs.GeneratedFamiliesAndFailuresGiveTheSameBytes 60
    Prop.FastPathGivesTheSameFractionsAsRand 30
    SeenLevels.InPartsAsInOneReading 50
    comparison_summary_cache 140
    python_pip_install 100
    ReadInParts.RecordsLinesAndFailuresAreThoseOfOneSequentialRead 45
    FavourableProbability.AgainstTheLibraryTermByTerm 40
    summarise_on_slurm 33
    charts.page_in_browser 33
    comparison_summary_simulation_bias 30
    python_dask_example 28
    OpenFilesWithinTheLimit.EveryJobCountPrintsWhatOneJobPrints 25
    plain.Records.ReadRunsOfRecordsAsFscanf 25
    ReadInParts.TalliesAreThoseOfOneSequentialRead 25
    comparison_summary_several_fields 22
    ComparisonSummaryCommand.LevelsOutsideTheCount 19
    ComparisonSummaryJobs.ExamplesGiveTheSameBytes 16
    charts.command_pictures 14
    comparison_summary_machine_formats 14
    comparison_summary_compare_figures 11
    WriteErrors.EveryProgramSaysWhy 11)
while(long_tests)
  list(POP_FRONT long_tests name cost)
  set_tests_properties(${name} PROPERTIES COST ${cost})
endwhile()
