# One small helper per kind of target, so that every folder builds the same way.
#
# Conventions every folder follows:
# - Test targets are named <component>_<subject>_test: the component is the library or program the
#   test belongs to (core, win32, mfc, vcl, syslog, logquery, centre, client, traceview,
#   syslog_listen, qlcommon, uires, testing), the subject what the program covers
#   (syslog_config_ini_text_test, logquery_util_test, uires_library_test).
# - Everything that exists only for the tests (sl_test calls, probes and helper programs, their
#   dependencies and definitions) sits in one if(SL_BUILD_TESTS) block of its folder, so that the
#   folder reads the same with tests on and off; sl_test refuses to be called outside one.
# - A shared module's export map is its MAP argument, never a hand-written linker option.

set(SL_WARNINGS -Wall -Wextra -Wpedantic -Wshadow -Wnon-virtual-dtor -Wcast-align
    -Wformat=2 -Wimplicit-fallthrough -Wno-missing-field-initializers)
if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
  # Lock annotations (platform/core/thread_annotations.h) are checked by clang only.
  list(APPEND SL_WARNINGS -Wthread-safety)
endif()
if(SL_WERROR)
  list(APPEND SL_WARNINGS -Werror)
endif()

# The tests labelled concurrency, so that a ThreadSanitizer build can build just those.
add_custom_target(sl_concurrency_tests)

function(sl_apply_warnings target)
  target_compile_options(${target} PRIVATE ${SL_WARNINGS})
endfunction()

# sl_library(NAME SOURCES ... [PUBLIC_DEPS ...] [DEPS ...] [INCLUDES ...])
# A static library of position-independent code, linked into programs and shared objects.
function(sl_library name)
  cmake_parse_arguments(A "" "" "SOURCES;PUBLIC_DEPS;DEPS;INCLUDES" ${ARGN})
  add_library(${name} STATIC ${A_SOURCES})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR} ${A_INCLUDES})
  target_link_libraries(${name} PUBLIC ${A_PUBLIC_DEPS} PRIVATE ${A_DEPS})
  sl_apply_warnings(${name})
endfunction()

# sl_shared_module(NAME SOURCES ... [MAP file] [DEPS ...])
# A shared object loaded by file name: no "lib" prefix, extension .so, only marked symbols exported.
# MAP (relative to the calling folder) is the linker version script that lists the exports; the
# module is linked again when it changes.
function(sl_shared_module name)
  cmake_parse_arguments(A "" "MAP" "SOURCES;DEPS" ${ARGN})
  add_library(${name} SHARED ${A_SOURCES})
  set_target_properties(${name} PROPERTIES PREFIX "" SUFFIX ".so")
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PRIVATE ${A_DEPS})
  target_link_options(${name} PRIVATE -Wl,--no-undefined)
  if(A_MAP)
    cmake_path(ABSOLUTE_PATH A_MAP BASE_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR} NORMALIZE)
    target_link_options(${name} PRIVATE -Wl,--version-script=${A_MAP})
    set_property(TARGET ${name} APPEND PROPERTY LINK_DEPENDS ${A_MAP})
  endif()
  sl_apply_warnings(${name})
endfunction()

# sl_program(NAME SOURCES ... [DEPS ...])
function(sl_program name)
  cmake_parse_arguments(A "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${A_SOURCES})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PRIVATE ${A_DEPS})
  sl_apply_warnings(${name})
endfunction()

# sl_test(NAME SOURCES ... [DEPS ...] [LABELS ...])
# A GoogleTest program; each test case becomes one CTest test with the given labels (default unit).
# The test support of testing/ (sl_testing) is always linked.
function(sl_test name)
  if(NOT SL_BUILD_TESTS)
    message(FATAL_ERROR "sl_test(${name}) outside an if(SL_BUILD_TESTS) block")
  endif()
  cmake_parse_arguments(A "" "" "SOURCES;DEPS;LABELS" ${ARGN})
  if(NOT A_LABELS)
    set(A_LABELS unit)
  endif()
  add_executable(${name} ${A_SOURCES})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PRIVATE ${A_DEPS} sl_testing GTest::gmock GTest::gtest_main
                        Threads::Threads)
  sl_apply_warnings(${name})
  if("concurrency" IN_LIST A_LABELS)
    add_dependencies(sl_concurrency_tests ${name})
  endif()
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60)
  # gtest_discover_tests writes its properties unquoted, which splits a list of labels; set the
  # labels from a file of our own that CTest reads after the discovered tests.
  set(labelsFile "${CMAKE_CURRENT_BINARY_DIR}/${name}_labels.cmake")
  file(WRITE "${labelsFile}"
       "if(${name}_TESTS)\n  set_tests_properties(\${${name}_TESTS} PROPERTIES LABELS \"${A_LABELS}\")\nendif()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${labelsFile}")
endfunction()

# sl_bench(NAME SOURCES ... [DEPS ...])
# A Google Benchmark program, with the test support of testing/ (sl_testing).
function(sl_bench name)
  cmake_parse_arguments(A "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${A_SOURCES})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PRIVATE ${A_DEPS} sl_testing benchmark::benchmark_main)
  sl_apply_warnings(${name})
endfunction()

# sl_code_page_files(TARGET FILES "output,source,charset" ...)
# Text files kept in UTF-8 in the sources and shipped in a code page of their own: each is
# converted with iconv at build time into the output folder, beside the libraries that read it.
# TARGET is an ALL target that builds them.
function(sl_code_page_files target)
  cmake_parse_arguments(A "" "" "FILES" ${ARGN})
  find_program(SL_ICONV iconv REQUIRED)
  set(outputs)
  foreach(entry IN LISTS A_FILES)
    string(REPLACE "," ";" entry "${entry}")
    list(GET entry 0 output)
    list(GET entry 1 source)
    list(GET entry 2 charset)
    set(file ${CMAKE_LIBRARY_OUTPUT_DIRECTORY}/${output})
    add_custom_command(
      OUTPUT ${file}
      COMMAND ${SL_ICONV} -f UTF-8 -t ${charset} -o ${file} ${CMAKE_CURRENT_SOURCE_DIR}/${source}
      DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${source}
      COMMENT "Converting ${source} to ${output} (${charset})"
      VERBATIM)
    list(APPEND outputs ${file})
  endforeach()
  add_custom_target(${target} ALL DEPENDS ${outputs})
endfunction()

# sl_c_header_test(COMPONENT HEADERS ... [INCLUDES ...])
# Headers of a C API are included from C as well: each is compiled alone by the C compiler, as the
# CTest test <COMPONENT>_<header>_is_c (label unit). INCLUDES are further include folders.
function(sl_c_header_test component)
  cmake_parse_arguments(A "" "" "HEADERS;INCLUDES" ${ARGN})
  set(includes -I${PROJECT_SOURCE_DIR})
  foreach(folder IN LISTS A_INCLUDES)
    cmake_path(ABSOLUTE_PATH folder BASE_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR} NORMALIZE)
    list(APPEND includes -I${folder})
  endforeach()
  foreach(header IN LISTS A_HEADERS)
    cmake_path(ABSOLUTE_PATH header BASE_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR} NORMALIZE)
    cmake_path(GET header STEM stem)
    set(test ${component}_${stem}_h_is_c)
    add_test(NAME ${test}
      COMMAND ${CMAKE_C_COMPILER} -std=c11 -Wall -Wextra -pedantic -Werror -fsyntax-only
              ${includes} -x c ${header})
    set_tests_properties(${test} PROPERTIES LABELS unit)
  endforeach()
endfunction()
