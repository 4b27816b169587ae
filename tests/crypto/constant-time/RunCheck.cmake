# Builds the unsanitized check with one compiler and runs it under valgrind's memcheck: the checks on
# the library must report nothing, and each deliberate leak must be reported.
# cmake -DCOMPILER=<c++ compiler> -DSOURCE_DIR=<project> -DBINARY_DIR=<build folder>
#       -DVALGRIND=<valgrind> [-DLAUNCHER=<compiler launcher>] -P RunCheck.cmake
foreach(var COMPILER SOURCE_DIR BINARY_DIR VALGRIND)
  if(NOT ${var})
    message(FATAL_ERROR "${var} is not set")
  endif()
endforeach()

function(run)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
  set(rc ${rc} PARENT_SCOPE)
  set(out "${out}" PARENT_SCOPE)
endfunction()

run(${CMAKE_COMMAND} -S ${SOURCE_DIR}/tests/crypto/constant-time -B ${BINARY_DIR} -G Ninja
    -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=${COMPILER} -DCMAKE_CXX_COMPILER_LAUNCHER=${LAUNCHER}
    -DJUV_SOURCE_DIR=${SOURCE_DIR})
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "configuring the check failed:\n${out}")
endif()
# Two jobs: the test declares two processors to CTest.
run(${CMAKE_COMMAND} --build ${BINARY_DIR} -j 2)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "building the check failed:\n${out}")
endif()

set(memcheck ${VALGRIND} --tool=memcheck --error-exitcode=99 --track-origins=yes ${BINARY_DIR}/ConstantTimeCheck)
run(${memcheck} all)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "memcheck reports secret-dependent branches or addresses (exit ${rc}):\n${out}")
endif()
message(STATUS "${out}")

foreach(leak leak-index leak-branch)
  run(${memcheck} ${leak})
  if(NOT rc EQUAL 99 OR NOT out MATCHES "uninitialised")
    message(FATAL_ERROR "memcheck missed the deliberate leak ${leak} (exit ${rc}):\n${out}")
  endif()
endforeach()
message(STATUS "both deliberate leaks reported")
