# Small helpers shared by the folder CMakeLists files.

# ziv_library(<name> SOURCES ... [DEPS ...])
# A static library for one source folder; its headers are included as
# "<folder>/<file>.h" from the repository root.
function(ziv_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_library(${name} STATIC ${ARG_SOURCES})
  target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR})
  if(ARG_DEPS)
    target_link_libraries(${name} PUBLIC ${ARG_DEPS})
  endif()
endfunction()

# ziv_test(<name> SOURCES ... [DEPS ...] [LABEL label] [TIMEOUT seconds])
# A GoogleTest executable whose cases are registered with CTest one by one, each with a
# timeout (120 s unless given), so a hanging case fails instead of stalling the run.
# The label "parser" marks the readers of outside input for the sanitizer pass.
function(ziv_test name)
  cmake_parse_arguments(ARG "" "LABEL;TIMEOUT" "SOURCES;DEPS" ${ARGN})
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 120)
  endif()
  set(properties TIMEOUT ${ARG_TIMEOUT})
  if(ARG_LABEL)
    list(APPEND properties LABELS ${ARG_LABEL})
  endif()
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} GTest::gtest GTest::gmock GTest::gtest_main)
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR} ${CMAKE_SOURCE_DIR}/tests)
  target_compile_definitions(${name} PRIVATE
    ZIV_TEST_DATA_DIR="${CMAKE_SOURCE_DIR}/tests/data"
    ZIV_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
    ZIV_PROGRAM_DIR="${ZIV_PROGRAM_DIR}")
  gtest_discover_tests(${name}
    DISCOVERY_MODE PRE_TEST
    PROPERTIES ${properties}
    WORKING_DIRECTORY ${CMAKE_BINARY_DIR})
  # tests_<label> builds every test executable that carries the label, so a sanitizer
  # pass can build just those.
  if(ARG_LABEL)
    if(NOT TARGET tests_${ARG_LABEL})
      add_custom_target(tests_${ARG_LABEL})
    endif()
    add_dependencies(tests_${ARG_LABEL} ${name})
  endif()
endfunction()
