# add_python_test(NAME SCRIPT [ARGUMENT...]): a test that a Python script of the tests runs.
#
# The script runs on the host's Python, named by its path: ctest would put a cross build's
# emulator before an executable target, the imported Python3::Interpreter included. The programs
# the script starts are the target's; it starts them through tests/program_runner.py, which finds
# the emulator in PROGRAM_EMULATOR (empty for a native build) and is on the module path of every
# script, in tests/ or below.
find_package(Python3 REQUIRED COMPONENTS Interpreter)

function(add_python_test name script)
  add_test(NAME ${name} COMMAND ${Python3_EXECUTABLE} ${script} ${ARGN})
  set_tests_properties(${name} PROPERTIES ENVIRONMENT_MODIFICATION
      "PROGRAM_EMULATOR=set:${program_emulator};PYTHONPATH=path_list_prepend:${PROJECT_SOURCE_DIR}/tests")
endfunction()

# add_scipy_python_test(NAME SCRIPT [ARGUMENT...]): the same for a script that checks figures
# against scipy (Debian's python3-scipy), on the first of the Python found above and the system's
# that has it. Without one the test still runs, and fails on its import with the module named.
set(scipy_python ${Python3_EXECUTABLE})
foreach(candidate IN ITEMS ${Python3_EXECUTABLE} /usr/bin/python3)
  execute_process(COMMAND ${candidate} -c "import scipy.stats" RESULT_VARIABLE scipy_status
      OUTPUT_QUIET ERROR_QUIET)
  if(scipy_status EQUAL 0)
    set(scipy_python ${candidate})
    break()
  endif()
endforeach()

function(add_scipy_python_test name script)
  add_test(NAME ${name} COMMAND ${scipy_python} ${script} ${ARGN})
  set_tests_properties(${name} PROPERTIES ENVIRONMENT_MODIFICATION
      "PROGRAM_EMULATOR=set:${program_emulator};PYTHONPATH=path_list_prepend:${PROJECT_SOURCE_DIR}/tests")
endfunction()
