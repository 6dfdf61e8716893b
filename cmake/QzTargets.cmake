# Helpers that give every deliverable the same shape:
#   <folder>/include/<name>/   public headers (and the generated <name>Export.h)
#   <folder>/src/              sources and private headers
#   <folder>/tests/            GoogleTest sources -> <name>Tests, labelled <name>
#   <folder>/bench/            Google Benchmark sources -> <name>Bench
include(GenerateExportHeader)

# qz_add_library(<name> [SHARED|MODULE] [SUFFIX <ext>] [LINKS <deliverables and packages>...]
#                [PRIVATE_LINKS <packages>...])
# LINKS are public (their headers appear in ours); PRIVATE_LINKS are not.
function(qz_add_library name)
  cmake_parse_arguments(ARG "MODULE" "SUFFIX" "LINKS;PRIVATE_LINKS" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS
    "${CMAKE_CURRENT_SOURCE_DIR}/src/*.cpp" "${CMAKE_CURRENT_SOURCE_DIR}/src/*.c"
    "${CMAKE_CURRENT_SOURCE_DIR}/src/*.h" "${CMAKE_CURRENT_SOURCE_DIR}/include/*.h")
  if(ARG_MODULE)
    add_library(${name} MODULE ${sources})
  else()
    add_library(${name} SHARED ${sources})
  endif()
  if(ARG_SUFFIX)
    set_target_properties(${name} PROPERTIES PREFIX "" SUFFIX "${ARG_SUFFIX}")
  endif()
  string(TOUPPER "${name}" upper)
  generate_export_header(${name}
    BASE_NAME ${upper}
    EXPORT_MACRO_NAME ${upper}_EXPORT
    EXPORT_FILE_NAME "${CMAKE_CURRENT_BINARY_DIR}/include/${name}/${name}Export.h")
  target_include_directories(${name}
    PUBLIC "${CMAKE_CURRENT_SOURCE_DIR}/include" "${CMAKE_CURRENT_BINARY_DIR}/include"
    PRIVATE "${CMAKE_CURRENT_SOURCE_DIR}/src")
  target_link_libraries(${name} PUBLIC ${ARG_LINKS} PRIVATE ${ARG_PRIVATE_LINKS})
  if(EXISTS "${CMAKE_CURRENT_SOURCE_DIR}/tests")
    qz_add_tests(${name})
  endif()
  if(EXISTS "${CMAKE_CURRENT_SOURCE_DIR}/bench")
    qz_add_benchmark(${name})
  endif()
endfunction()

# qz_add_tests(<library> [LINKS <extra>...])
# QZ_TEST_EXTRA_PROPERTIES, when set by the caller, adds ctest properties to
# every test (a fixture the tests need, for example).
# One test program per library; every test is registered with ctest under the
# library's label. A tests/main.cpp replaces GoogleTest's default main.
function(qz_add_tests lib)
  cmake_parse_arguments(ARG "" "" "LINKS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/tests/*.cpp"
    "${CMAKE_CURRENT_SOURCE_DIR}/tests/*.h")
  if(NOT sources)
    return()
  endif()
  set(test ${lib}Tests)
  add_executable(${test} ${sources})
  target_include_directories(${test} PRIVATE "${CMAKE_CURRENT_SOURCE_DIR}/tests")
  if(EXISTS "${CMAKE_CURRENT_SOURCE_DIR}/tests/main.cpp")
    target_link_libraries(${test} PRIVATE ${lib} ${ARG_LINKS} GTest::gmock)
  else()
    target_link_libraries(${test} PRIVATE ${lib} ${ARG_LINKS} GTest::gmock_main)
  endif()
  gtest_discover_tests(${test}
    WORKING_DIRECTORY "${CMAKE_RUNTIME_OUTPUT_DIRECTORY}"
    PROPERTIES LABELS ${lib} ${QZ_TEST_EXTRA_PROPERTIES}
    DISCOVERY_TIMEOUT 60)
endfunction()

# qz_add_benchmark(<library>): built with everything, never run by the tests.
function(qz_add_benchmark lib)
  file(GLOB sources CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/bench/*.cpp")
  if(NOT sources)
    return()
  endif()
  add_executable(${lib}Bench ${sources})
  target_link_libraries(${lib}Bench PRIVATE ${lib} benchmark::benchmark_main)
endfunction()
