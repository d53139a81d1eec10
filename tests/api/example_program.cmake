# Installs the Development component into WORK_DIR/prefix, builds
# examples/library against it in WORK_DIR/build (a CMake run of its own, which
# finds the library only through CMAKE_PREFIX_PATH), runs it on BATTERY with
# TRIALS individuals and compares its table with tessaline-cli --format long:
# the same bytes, so the same numbers to the last digit. EXTRA_FLAGS (may be
# empty) go to the example's compiler and linker: a sanitized build's.
foreach(variable BUILD_DIR SOURCE_DIR WORK_DIR GENERATOR CXX_COMPILER CLI BATTERY TRIALS)
  if(NOT DEFINED ${variable})
    message(FATAL_ERROR "example_program.cmake needs -D${variable}=...")
  endif()
endforeach()

function(run step)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${step} failed (${status}):\n${out}\n${err}")
  endif()
  set(output "${out}" PARENT_SCOPE)
endfunction()

file(REMOVE_RECURSE "${WORK_DIR}")
set(prefix "${WORK_DIR}/prefix")
run("installing the Development component" ${CMAKE_COMMAND} --install "${BUILD_DIR}" --component Development
    --prefix "${prefix}")

# The component holds the library, its headers and its CMake package, and
# nothing of the programs.
file(GLOB_RECURSE installed RELATIVE "${prefix}" LIST_DIRECTORIES false "${prefix}/*")
foreach(file IN LISTS installed)
  if(NOT file MATCHES "^(lib[^/]*(/[^/]+)?/(libtessaline\\.so[.0-9]*|cmake/Tessaline/[^/]+)|include/tessaline/[a-z_]+\\.h)$")
    message(FATAL_ERROR "the Development component installs ${file}")
  endif()
endforeach()

run("configuring the example" ${CMAKE_COMMAND} -S "${SOURCE_DIR}/examples/library" -B "${WORK_DIR}/build"
    -G "${GENERATOR}" -DCMAKE_CXX_COMPILER=${CXX_COMPILER} -DCMAKE_BUILD_TYPE=Release
    "-DCMAKE_PREFIX_PATH=${prefix}" "-DCMAKE_CXX_FLAGS=${EXTRA_FLAGS}" "-DCMAKE_EXE_LINKER_FLAGS=${EXTRA_FLAGS}")
run("building the example" ${CMAKE_COMMAND} --build "${WORK_DIR}/build")
run("running the example" "${WORK_DIR}/build/base-rates" "${BATTERY}" ${TRIALS})
set(example "${output}")
run("running tessaline-cli" "${CLI}" --format long --trials ${TRIALS} "${BATTERY}")
set(cli "${output}")

if(NOT example STREQUAL cli)
  file(WRITE "${WORK_DIR}/example.csv" "${example}")
  file(WRITE "${WORK_DIR}/cli.csv" "${cli}")
  message(FATAL_ERROR "the example's table differs from tessaline-cli --format long: "
                      "diff ${WORK_DIR}/example.csv ${WORK_DIR}/cli.csv")
endif()
string(REGEX MATCHALL "\n" lines "${example}")
list(LENGTH lines count)
message("the example's table is tessaline-cli's, ${count} lines")
