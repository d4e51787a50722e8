# Tallies made side by side, then merged: with GNU parallel on this host, and as job arrays on a
# Slurm cluster of one node that the test brings up and takes down (SLURM_TEST; it needs root).
# Both start the program from the shell, so a cross build under an emulator leaves them out.
# Status 77: parallel, or Slurm and munge, are not installed here.
include(${PROJECT_SOURCE_DIR}/tests/add_python_test.cmake)

if(NOT CMAKE_CROSSCOMPILING)
  add_python_test(tally_on_one_host ${PROJECT_SOURCE_DIR}/tests/check_tally_on_one_host.py
      $<TARGET_FILE:comparison_summary> $<TARGET_FILE:make_comparison_file>
      ${PROJECT_SOURCE_DIR}/tools/list_report_files.sh ${PROJECT_SOURCE_DIR}/docs/cluster.md
      ${PROJECT_SOURCE_DIR}/docs/tally-format.schema.json)
  set_tests_properties(tally_on_one_host PROPERTIES SKIP_RETURN_CODE 77)
endif()
# The files the Slurm jobs write themselves, with a stand-in for sbatch: no cluster needed.
if(NOT CMAKE_CROSSCOMPILING)
  add_python_test(slurm_job_files ${PROJECT_SOURCE_DIR}/tests/slurm/check_slurm_job_files.py
      $<TARGET_FILE:comparison_summary> $<TARGET_FILE:make_comparison_file>
      ${PROJECT_SOURCE_DIR}/tools/slurm/summarise_on_slurm.sh)
endif()
if(SLURM_TEST AND NOT CMAKE_CROSSCOMPILING)
  add_python_test(summarise_on_slurm ${PROJECT_SOURCE_DIR}/tests/slurm/check_summarise_on_slurm.py
      $<TARGET_FILE:comparison_summary> $<TARGET_FILE:make_comparison_file>
      ${PROJECT_SOURCE_DIR}/tools/slurm/summarise_on_slurm.sh
      ${PROJECT_SOURCE_DIR}/docs/tally-format.schema.json)
  set_tests_properties(summarise_on_slurm PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 240)
endif()
