# Helpers that give every deliverable the same shape:
#   <folder>/include/<name>/   public headers (and the generated <name>Export.h)
#   <folder>/src/              sources and private headers
#   <folder>/tests/            GoogleTest sources -> <name>Tests, labelled <name>
#   <folder>/bench/            Google Benchmark sources -> <name>Bench
include(GenerateExportHeader)

option(QZ_FUZZ "Build the fuzz harnesses as libFuzzer programs (clang; the fuzz preset)" OFF)
option(QZ_FUZZ_SEEDS "Build the fuzz harnesses with a replay main and replay their seed corpora in ctest" OFF)
# What every harness links beside its own sources, compiled once: with the
# sanitizers on and no compiler cache, the replay main alone took longer to
# build sixty times than all the harnesses together.
if(QZ_FUZZ OR QZ_FUZZ_SEEDS)
  add_library(QzFuzzSanitizerDefaults OBJECT "${CMAKE_CURRENT_LIST_DIR}/fuzz/FuzzSanitizerDefaults.cpp")
  if(NOT QZ_FUZZ)
    add_library(QzFuzzReplayMain OBJECT "${CMAKE_CURRENT_LIST_DIR}/fuzz/FuzzReplayMain.cpp")
  endif()
endif()

# qz_add_library(<name> [SHARED|MODULE] [SUFFIX <ext>] [LINKS <deliverables and packages>...]
#                [PRIVATE_LINKS <packages>...] [TESTS_USE_OBJECTS] [BASE_NAME <id>])
# BASE_NAME names the export macro (<ID>_EXPORT) where the library's name is
# no identifier (it starts with a digit); the header keeps the library's name.
# LINKS are public (their headers appear in ours); PRIVATE_LINKS are not.
# TESTS_USE_OBJECTS: the sources are compiled once into <name>Objects, which
# makes the library and is linked whole into the tests, so that the tests can
# reach private entry points (test hooks) that the library does not export.
function(qz_add_library name)
  cmake_parse_arguments(ARG "MODULE;TESTS_USE_OBJECTS" "SUFFIX;BASE_NAME" "LINKS;PRIVATE_LINKS" ${ARGN})
  if(ARG_BASE_NAME)
    set(QZ_EXPORT_BASE_NAME ${ARG_BASE_NAME})
  else()
    set(QZ_EXPORT_BASE_NAME ${name})
  endif()
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS
    "${CMAKE_CURRENT_SOURCE_DIR}/src/*.cpp" "${CMAKE_CURRENT_SOURCE_DIR}/src/*.c"
    "${CMAKE_CURRENT_SOURCE_DIR}/src/*.h" "${CMAKE_CURRENT_SOURCE_DIR}/include/*.h")
  if(ARG_TESTS_USE_OBJECTS)
    qz_add_object_library(${name} "${sources}" "${ARG_LINKS}" "${ARG_PRIVATE_LINKS}")
    if(EXISTS "${CMAKE_CURRENT_SOURCE_DIR}/tests")
      qz_add_tests(${name} TARGET ${name}Objects)
      # The library's face check, run with its tests, reads the shared
      # library, which the tests no longer pull into the build.
      if(TARGET ${name}Tests)
        add_dependencies(${name}Tests ${name})
      endif()
    endif()
    if(EXISTS "${CMAKE_CURRENT_SOURCE_DIR}/bench")
      qz_add_benchmark(${name})
    endif()
    return()
  endif()
  if(ARG_MODULE)
    add_library(${name} MODULE ${sources})
  else()
    add_library(${name} SHARED ${sources})
  endif()
  if(ARG_SUFFIX)
    set_target_properties(${name} PROPERTIES PREFIX "" SUFFIX "${ARG_SUFFIX}")
  endif()
  qz_compile_library_sources(${name} ${name})
  target_link_libraries(${name} PUBLIC ${ARG_LINKS} PRIVATE ${ARG_PRIVATE_LINKS})
  if(EXISTS "${CMAKE_CURRENT_SOURCE_DIR}/tests")
    qz_add_tests(${name})
  endif()
  if(EXISTS "${CMAKE_CURRENT_SOURCE_DIR}/bench")
    qz_add_benchmark(${name})
  endif()
endfunction()

# The export header of library <name> and the include folders, for <target>
# that compiles its sources (the library itself or its object library).
# QZ_EXPORT_BASE_NAME, when set by the caller, names the export macro.
function(qz_compile_library_sources target name)
  if(QZ_EXPORT_BASE_NAME)
    string(TOUPPER "${QZ_EXPORT_BASE_NAME}" upper)
  else()
    string(TOUPPER "${name}" upper)
  endif()
  generate_export_header(${target}
    BASE_NAME ${upper}
    EXPORT_MACRO_NAME ${upper}_EXPORT
    EXPORT_FILE_NAME "${CMAKE_CURRENT_BINARY_DIR}/include/${name}/${name}Export.h")
  target_include_directories(${target}
    PUBLIC "${CMAKE_CURRENT_SOURCE_DIR}/include" "${CMAKE_CURRENT_BINARY_DIR}/include"
    PRIVATE "${CMAKE_CURRENT_SOURCE_DIR}/src")
endfunction()

# The shared library <name> made from the object library <name>Objects.
function(qz_add_object_library name sources links privateLinks)
  add_library(${name}Objects OBJECT ${sources})
  qz_compile_library_sources(${name}Objects ${name})
  # Compiled for the shared library: the export macro marks its face.
  target_compile_definitions(${name}Objects PRIVATE ${name}Objects_EXPORTS)
  # The private packages are public here only so that the tests, which link
  # the objects, get them too; users of the library never see them.
  target_link_libraries(${name}Objects PUBLIC ${links} ${privateLinks})
  add_library(${name} SHARED)
  target_link_libraries(${name} PUBLIC ${links} PRIVATE ${name}Objects ${privateLinks})
  target_include_directories(${name}
    PUBLIC "${CMAKE_CURRENT_SOURCE_DIR}/include" "${CMAKE_CURRENT_BINARY_DIR}/include")
endfunction()

# Test programs that draw through Mesa: under AddressSanitizer the runtime's __tls_get_addr hook (GCC 12's) takes a
# dynamic TLS block that malloc placed 16 bytes past a page boundary for the
# header of glibc 2.19 and reads the two words before it as the block's
# range; Mesa's GL driver, loaded with dlopen, has such blocks in each of its
# threads, and the leak checker's tracer then scans an address like 0x12d2
# and dies at exit ("Tracer caught signal 11"), depending only on the heap's
# layout. Without the hook the checker still scans every thread's stack,
# registers and static TLS; only the driver's dynamic TLS is no longer a root,
# which can add reports but hides none.
# Every test program gets the setting, in qz_add_tests and wherever a test
# program is registered by hand.
if(QZ_SANITIZE MATCHES "address")
  set(QZ_SANITIZER_TEST_PROPERTIES ENVIRONMENT_MODIFICATION "ASAN_OPTIONS=string_append::intercept_tls_get_addr=0")
endif()

# The ThreadSanitizer suppressions of the widget libraries' suites and of
# the plug-in's data-session program (tools/tsan-qt-widgets.supp says why):
# the preset's (tools/tsan.supp) and tools/tsan-qt-widgets.supp in one file,
# as the sanitizer reads one; QZ_TSAN_QT_TEST_PROPERTIES gives it to a test.
if(QZ_SANITIZE MATCHES "thread")
  set(QZ_TSAN_QT_SUPPRESSIONS "${CMAKE_BINARY_DIR}/tsan-qt-widgets.supp")
  file(READ "${PROJECT_SOURCE_DIR}/tools/tsan.supp" shared)
  file(READ "${PROJECT_SOURCE_DIR}/tools/tsan-qt-widgets.supp" widgets)
  file(WRITE "${QZ_TSAN_QT_SUPPRESSIONS}" "${shared}\n${widgets}")
  set_property(DIRECTORY "${PROJECT_SOURCE_DIR}" APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
    "${PROJECT_SOURCE_DIR}/tools/tsan.supp" "${PROJECT_SOURCE_DIR}/tools/tsan-qt-widgets.supp")
  set(QZ_TSAN_QT_TEST_PROPERTIES ENVIRONMENT_MODIFICATION
    "TSAN_OPTIONS=string_append::suppressions=${QZ_TSAN_QT_SUPPRESSIONS}")
endif()

# qz_check_float_casts(<targets>...)
# GCC's undefined-behaviour sanitizer leaves out float-to-integer overflow:
# under a preset that sanitizes "undefined", the named targets that exist
# are checked for it too, and stop at the first one.
function(qz_check_float_casts)
  if(NOT QZ_SANITIZE MATCHES "undefined")
    return()
  endif()
  foreach(target IN LISTS ARGN)
    if(TARGET ${target})
      target_compile_options(${target} PRIVATE -fsanitize=float-cast-overflow -fno-sanitize-recover=float-cast-overflow)
      target_link_options(${target} PRIVATE -fsanitize=float-cast-overflow)
    endif()
  endforeach()
endfunction()

# qz_use_test_headers(<test program>)
# GoogleTest's and GoogleMock's headers are most of a small test file's
# compile time (measured 13.9 s against 1.7 s with them precompiled, on a
# loaded machine). One precompiled copy, built by the target QzTestHeaders,
# serves every test program: a copy is 130 MB, and one per program took 6 GB
# of each build tree. The compiler takes a precompiled header only where the
# code model matches, so every test program compiles position-independent
# code (-fPIC, which the Qt programs need anyway) like the copy; with
# -Winvalid-pch a program that falls back to the plain headers says so.
function(qz_use_test_headers test)
  if(NOT TARGET QzTestHeaders)
    set(source "${CMAKE_BINARY_DIR}/QzTestHeaders.cpp")
    file(CONFIGURE OUTPUT "${source}" CONTENT "// Compiled only to precompile the test headers.\n")
    add_executable(QzTestHeaders "${source}")
    target_compile_options(QzTestHeaders PRIVATE -fPIC -Winvalid-pch)
    target_link_libraries(QzTestHeaders PRIVATE GTest::gmock_main)
    target_precompile_headers(QzTestHeaders PRIVATE <gmock/gmock.h> <gtest/gtest.h>)
  endif()
  target_compile_options(${test} PRIVATE -fPIC -Winvalid-pch)
  target_precompile_headers(${test} REUSE_FROM QzTestHeaders)
endfunction()

# qz_add_tests(<library> [TARGET <what the tests link in place of the library>]
#              [LINKS <extra>...])
# One test program per library; every test is registered with ctest under the
# library's label. A tests/main.cpp replaces GoogleTest's default main.
# QZ_TEST_EXTRA_PROPERTIES, when set, adds ctest properties to every test
# (a fixture, for instance).
function(qz_add_tests lib)
  cmake_parse_arguments(ARG "" "TARGET" "LINKS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/tests/*.cpp"
    "${CMAKE_CURRENT_SOURCE_DIR}/tests/*.h")
  if(NOT sources)
    return()
  endif()
  set(test ${lib}Tests)
  add_executable(${test} ${sources})
  qz_use_test_headers(${test})
  target_include_directories(${test} PRIVATE "${CMAKE_CURRENT_SOURCE_DIR}/tests"
    "${PROJECT_SOURCE_DIR}/utility/testsupport")
  set(linked ${lib})
  if(ARG_TARGET)
    set(linked ${ARG_TARGET})
    target_include_directories(${test} PRIVATE "${CMAKE_CURRENT_SOURCE_DIR}/src")
  endif()
  if(EXISTS "${CMAKE_CURRENT_SOURCE_DIR}/tests/main.cpp")
    target_link_libraries(${test} PRIVATE ${linked} ${ARG_LINKS} GTest::gmock)
  else()
    target_link_libraries(${test} PRIVATE ${linked} ${ARG_LINKS} GTest::gmock_main)
  endif()
  gtest_discover_tests(${test}
    WORKING_DIRECTORY "${CMAKE_RUNTIME_OUTPUT_DIRECTORY}"
    PROPERTIES LABELS ${lib} ${QZ_TEST_EXTRA_PROPERTIES} ${QZ_SANITIZER_TEST_PROPERTIES}
    DISCOVERY_TIMEOUT 60)
endfunction()

# qz_write_qrc(<path> <text>): the resource list <path> holding <text> as it
# stands (paths may hold "@" or "${"), written only when its text changes,
# since a newer list makes rcc run again and everything that links its
# library be linked again on every configure.
function(qz_write_qrc path text)
  if(EXISTS "${path}")
    file(READ "${path}" written)
    if(written STREQUAL text)
      return()
    endif()
  endif()
  file(WRITE "${path}" "${text}")
endfunction()

# qz_add_drawn_pictures(<library> <maker> <root> FILES <file>... [ENTRIES <qrc text>])
# Pictures drawn at build time by <maker>, a small program of ours run as
# "<maker> <root>" that writes every <file> below <root>, so that the sources
# hold no binary files; compiled into <library> as Qt resources under
# ":/<file>", with the extra qrc <file> elements of ENTRIES.
function(qz_add_drawn_pictures lib maker root)
  cmake_parse_arguments(ARG "" "ENTRIES" "FILES" ${ARGN})
  list(TRANSFORM ARG_FILES PREPEND "${root}/" OUTPUT_VARIABLE paths)
  add_custom_command(OUTPUT ${paths}
    COMMAND ${CMAKE_COMMAND} -E env ASAN_OPTIONS=detect_leaks=0 QT_QPA_PLATFORM=offscreen
      $<TARGET_FILE:${maker}> "${root}"
    DEPENDS ${maker} VERBATIM)
  list(TRANSFORM ARG_FILES PREPEND "<file>" OUTPUT_VARIABLE entries)
  list(TRANSFORM entries APPEND "</file>")
  list(JOIN entries "" entries)
  qz_write_qrc("${root}/${lib}.qrc" "<RCC><qresource prefix=\"/\">${entries}${ARG_ENTRIES}</qresource></RCC>\n")
  qt5_add_resources(rcc "${root}/${lib}.qrc")
  target_sources(${lib} PRIVATE ${rcc})
endfunction()

# qz_add_benchmark_program(<target> <source>...): a benchmark program, built
# with everything and never run by the tests; what it links is the caller's
# to say. A sanitizer build measures nothing, so there a benchmark is built
# only when asked for by name. Every benchmark is made here, by
# qz_add_benchmark or by hand where a library has more than one.
function(qz_add_benchmark_program target)
  add_executable(${target} ${ARGN})
  if(QZ_SANITIZE)
    set_target_properties(${target} PROPERTIES EXCLUDE_FROM_ALL TRUE)
  endif()
  # Benchmarks build their inputs with the tests' helpers.
  target_include_directories(${target} PRIVATE "${PROJECT_SOURCE_DIR}/utility/testsupport")
endfunction()

# qz_add_benchmark(<library>): <library>Bench from the folder's bench/*.cpp,
# linking the library and Google Benchmark's main.
function(qz_add_benchmark lib)
  file(GLOB sources CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/bench/*.cpp")
  if(NOT sources)
    return()
  endif()
  qz_add_benchmark_program(${lib}Bench ${sources})
  target_link_libraries(${lib}Bench PRIVATE ${lib} benchmark::benchmark_main)
endfunction()

# qz_add_testproxy_fixture(<library> <fixture>): the proxy's stand-in
# (tools/testproxy) as ctest fixture <fixture> for <library>Tests: tests
# <library>.ProxyStart and <library>.ProxyStop under label <library>, its
# state file given to the tests as QZ_TESTPROXY_STATE. Which tests require
# the fixture is the caller's to say.
function(qz_add_testproxy_fixture lib fixture)
  find_package(Python3 REQUIRED COMPONENTS Interpreter)
  find_program(QZ_OPENSSL openssl REQUIRED)
  set(script "${PROJECT_SOURCE_DIR}/tools/testproxy/testproxy.py")
  set(state "${CMAKE_CURRENT_BINARY_DIR}/testproxy")
  target_compile_definitions(${lib}Tests PRIVATE QZ_TESTPROXY_STATE="${state}/state.json")
  add_test(NAME ${lib}.ProxyStart COMMAND ${Python3_EXECUTABLE} ${script} start --dir ${state} --openssl ${QZ_OPENSSL})
  add_test(NAME ${lib}.ProxyStop COMMAND ${Python3_EXECUTABLE} ${script} stop --dir ${state})
  set_tests_properties(${lib}.ProxyStart PROPERTIES FIXTURES_SETUP ${fixture} LABELS ${lib})
  set_tests_properties(${lib}.ProxyStop PROPERTIES FIXTURES_CLEANUP ${fixture} LABELS ${lib})
endfunction()

# qz_add_resources(<library>): copies the files under <folder>/resources/ to
# bin/resources/ (same sub-folders) whenever they change, as target
# <library>Resources that the library depends on, so the build tree finds
# them beside the programs.
function(qz_add_resources lib)
  file(GLOB_RECURSE resources RELATIVE "${CMAKE_CURRENT_SOURCE_DIR}/resources" CONFIGURE_DEPENDS
    "${CMAKE_CURRENT_SOURCE_DIR}/resources/*")
  set(copies)
  foreach(resource IN LISTS resources)
    set(out "${CMAKE_RUNTIME_OUTPUT_DIRECTORY}/resources/${resource}")
    add_custom_command(OUTPUT "${out}"
      COMMAND ${CMAKE_COMMAND} -E copy_if_different "${CMAKE_CURRENT_SOURCE_DIR}/resources/${resource}" "${out}"
      DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/resources/${resource}" VERBATIM)
    list(APPEND copies "${out}")
  endforeach()
  add_custom_target(${lib}Resources ALL DEPENDS ${copies})
  add_dependencies(${lib} ${lib}Resources)
endfunction()

# qz_fuzz_target(<target> CORPUS <folders>... [GL])
# Makes <target>, an executable whose sources define LLVMFuzzerTestOneInput,
# a fuzz harness. In the fuzz preset (QZ_FUZZ, clang) it is a libFuzzer
# program; elsewhere (QZ_FUZZ_SEEDS, the sanitizer builds) a small replay
# main runs it once over each seed. Either way ctest replays the seed corpus
# (the folders, relative to the harness's folder) under the label
# fuzz-seeds, so a harness that crashes on its own seeds fails the tests.
# GL: the harness draws, its replay runs on a private X server.
function(qz_fuzz_target target)
  cmake_parse_arguments(ARG "GL" "" "CORPUS" ${ARGN})
  if(NOT ARG_CORPUS)
    message(FATAL_ERROR "qz_fuzz_target(${target}): every harness replays a seed corpus")
  endif()
  target_link_libraries(${target} PRIVATE QzFuzzSanitizerDefaults)
  target_include_directories(${target} PRIVATE "${PROJECT_SOURCE_DIR}/cmake/fuzz"
    "${PROJECT_SOURCE_DIR}/utility/testsupport")
  set(folders)
  foreach(folder IN LISTS ARG_CORPUS)
    list(APPEND folders "${CMAKE_CURRENT_SOURCE_DIR}/${folder}")
  endforeach()
  if(QZ_FUZZ)
    target_compile_options(${target} PRIVATE -fsanitize=fuzzer)
    target_link_options(${target} PRIVATE -fsanitize=fuzzer)
    set(replay -runs=0 ${folders})
  else()
    target_link_libraries(${target} PRIVATE QzFuzzReplayMain)
    set(replay ${folders})
  endif()
  if(ARG_GL)
    set_target_properties(${target} PROPERTIES CROSSCOMPILING_EMULATOR "${PROJECT_SOURCE_DIR}/tools/xvfb-private.sh")
  endif()
  add_test(NAME ${target}.seeds COMMAND ${target} ${replay}
    WORKING_DIRECTORY "${CMAKE_RUNTIME_OUTPUT_DIRECTORY}")
  set_tests_properties(${target}.seeds PROPERTIES LABELS fuzz-seeds ${QZ_SANITIZER_TEST_PROPERTIES})
endfunction()
