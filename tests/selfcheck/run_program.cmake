# Runs the program once and compares its exact standard output, standard error and exit
# status with the expected ones.
#   cmake -DPROGRAM=... -DARGUMENTS="a;b" -DEXPECTED_STDOUT=file -DEXPECTED_STDERR=file
#         -DEXPECTED_STATUS=0 [-DUNSET="DISPLAY;QT_QPA_PLATFORM"] [-DWORKING_DIRECTORY=dir]
#         -P run_program.cmake
foreach(variable IN LISTS UNSET)
  unset(ENV{${variable}})
endforeach()
if(NOT WORKING_DIRECTORY)
  set(WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
endif()

execute_process(
  COMMAND ${PROGRAM} ${ARGUMENTS}
  WORKING_DIRECTORY ${WORKING_DIRECTORY}
  OUTPUT_VARIABLE actual_stdout
  ERROR_VARIABLE actual_stderr
  RESULT_VARIABLE actual_status
  TIMEOUT 300)

set(expected_stdout "")
set(expected_stderr "")
if(EXPECTED_STDOUT)
  file(READ ${EXPECTED_STDOUT} expected_stdout)
endif()
if(EXPECTED_STDERR)
  file(READ ${EXPECTED_STDERR} expected_stderr)
endif()

set(problems "")
if(NOT actual_status STREQUAL EXPECTED_STATUS)
  string(APPEND problems "exit status ${actual_status}, expected ${EXPECTED_STATUS}\n")
endif()
if(NOT actual_stdout STREQUAL expected_stdout)
  string(APPEND problems "standard output:\n[${actual_stdout}]\nexpected:\n[${expected_stdout}]\n")
endif()
if(NOT actual_stderr STREQUAL expected_stderr)
  string(APPEND problems "standard error:\n[${actual_stderr}]\nexpected:\n[${expected_stderr}]\n")
endif()
if(problems)
  message(FATAL_ERROR "${PROGRAM} ${ARGUMENTS}\n${problems}")
endif()
