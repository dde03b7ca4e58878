# Helpers that give every folder the same shape.

# tervane_library(NAME [DEPS lib...] [SYSTEM lib...] [SOURCES file...] [EXCLUDE file...])
# One static library from the .cpp files of the calling folder (not its subfolders). SOURCES names
# the files instead; EXCLUDE leaves files out (a folder may split off a small library that programs
# link without the rest).
function(tervane_library NAME)
  cmake_parse_arguments(ARG "" "" "DEPS;SYSTEM;SOURCES;EXCLUDE" ${ARGN})
  if(ARG_SOURCES)
    list(TRANSFORM ARG_SOURCES PREPEND ${CMAKE_CURRENT_SOURCE_DIR}/ OUTPUT_VARIABLE SOURCES)
  else()
    file(GLOB SOURCES CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  endif()
  foreach(FILE IN LISTS ARG_EXCLUDE)
    list(REMOVE_ITEM SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/${FILE})
  endforeach()
  if(SOURCES)
    add_library(${NAME} STATIC ${SOURCES})
    target_include_directories(${NAME} PUBLIC ${CMAKE_SOURCE_DIR}/classes ${CMAKE_SOURCE_DIR})
    target_link_libraries(${NAME} PUBLIC ${ARG_DEPS} ${ARG_SYSTEM})
    if(TERVANE_UNITY)
      set_target_properties(${NAME} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 16)
    endif()
  else()
    add_library(${NAME} INTERFACE)
    target_include_directories(${NAME} INTERFACE ${CMAKE_SOURCE_DIR}/classes ${CMAKE_SOURCE_DIR})
    target_link_libraries(${NAME} INTERFACE ${ARG_DEPS} ${ARG_SYSTEM})
  endif()
endfunction()

# tervane_test(NAME DEPS lib... [MAIN lib] [LABELS label] [ENVIRONMENT VAR=value] [THREADED])
# One test program from the .cpp files of the calling folder; each test case becomes a CTest test.
# Every test program takes tests/test_runtime.cpp too: a runtime folder of its own, a fixed seed.
# MAIN names a library with the program's main() in place of GoogleTest's (the forms' test main).
# The label "xvfb" marks tests that need an X display (scripts/test starts one); without LABELS
# the label is the program's name. THREADED marks a program of threaded code: scripts/test --tsan
# builds those alone (TERVANE_TSAN_ONLY) with the thread sanitizer.
function(tervane_test NAME)
  cmake_parse_arguments(ARG "THREADED" "MAIN" "DEPS;LABELS;ENVIRONMENT" ${ARGN})
  file(GLOB SOURCES CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  if(NOT SOURCES OR (TERVANE_TSAN_ONLY AND NOT ARG_THREADED))
    return()
  endif()
  add_executable(${NAME} ${SOURCES} ${CMAKE_SOURCE_DIR}/tests/test_runtime.cpp)
  if(TERVANE_TSAN_ONLY)
    set_property(GLOBAL APPEND PROPERTY TERVANE_TSAN_TESTS ${NAME})
  endif()
  if(ARG_MAIN)
    target_link_libraries(${NAME} PRIVATE ${ARG_DEPS} ${ARG_MAIN} GTest::gtest)
  else()
    target_link_libraries(${NAME} PRIVATE ${ARG_DEPS} GTest::gtest GTest::gtest_main)
  endif()
  target_include_directories(${NAME} PRIVATE ${CMAKE_SOURCE_DIR}/tests)
  # Test sources parse the same large headers; compiled in batches they parse them once a batch.
  # A name two sources of one program define for themselves clashes when the two meet in a batch:
  # TERVANE_TEST_UNITY_BATCH=0 (one batch a program) shows every such clash at once.
  if(TERVANE_UNITY)
    set_target_properties(${NAME} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${TERVANE_TEST_BATCH})
    # Why: a batch includes its sources, so GCC takes each for a header and warns of every fixture
    # kept file-local in an anonymous namespace, as a test's fixtures are meant to be.
    if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
      target_compile_options(${NAME} PRIVATE -Wno-subobject-linkage)
    endif()
  endif()
  # Why one label: GoogleTest's discovery passes the properties on as one flat list of names and
  # values, so a property with two values would take the next name for a value.
  if(ARG_LABELS)
    list(GET ARG_LABELS 0 LABEL)
  else()
    set(LABEL ${NAME})
  endif()
  set(PROPS LABELS ${LABEL})
  if(ARG_ENVIRONMENT)
    list(APPEND PROPS ENVIRONMENT "${ARG_ENVIRONMENT}")
  endif()
  gtest_discover_tests(${NAME} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
    WORKING_DIRECTORY ${CMAKE_BINARY_DIR} PROPERTIES ${PROPS})
endfunction()

# tervane_tool(NAME DEPS lib...): a developer tool from the .cpp files of the calling folder.
function(tervane_tool NAME)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  file(GLOB SOURCES CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  add_executable(${NAME} ${SOURCES})
  target_link_libraries(${NAME} PRIVATE ${ARG_DEPS})
endfunction()

# tervane_bench(NAME SOURCE DEPS lib...): a Google Benchmark program from one source file, and the
# test bench.NAME.
function(tervane_bench NAME SOURCE)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  add_executable(${NAME} ${SOURCE})
  target_link_libraries(${NAME} PRIVATE ${ARG_DEPS} benchmark::benchmark benchmark::benchmark_main)
  # The test run runs every benchmark once, each case for a single pass (its figures are not read
  # there): a benchmark that crashes, no longer runs or reports an error fails the run.
  if(TERVANE_TESTS)
    add_test(NAME bench.${NAME} COMMAND ${NAME} --benchmark_min_time=0 WORKING_DIRECTORY ${CMAKE_BINARY_DIR})
    set_tests_properties(bench.${NAME} PROPERTIES LABELS bench FAIL_REGULAR_EXPRESSION "ERROR OCCURRED"
      ENVIRONMENT TERVANE_BENCH_BRIEF=1)
  endif()
endfunction()
