# One small helper per kind of target, so that every folder builds the same way.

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

# sl_shared_module(NAME SOURCES ... [DEPS ...])
# A shared object loaded by file name: no "lib" prefix, extension .so, only marked symbols exported.
function(sl_shared_module name)
  cmake_parse_arguments(A "" "" "SOURCES;DEPS" ${ARGN})
  add_library(${name} SHARED ${A_SOURCES})
  set_target_properties(${name} PROPERTIES PREFIX "" SUFFIX ".so")
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PRIVATE ${A_DEPS})
  target_link_options(${name} PRIVATE -Wl,--no-undefined)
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
function(sl_test name)
  if(NOT SL_BUILD_TESTS)
    return()
  endif()
  cmake_parse_arguments(A "" "" "SOURCES;DEPS;LABELS" ${ARGN})
  if(NOT A_LABELS)
    set(A_LABELS unit)
  endif()
  add_executable(${name} ${A_SOURCES})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PRIVATE ${A_DEPS} GTest::gmock GTest::gtest_main Threads::Threads)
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
function(sl_bench name)
  cmake_parse_arguments(A "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${A_SOURCES})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PRIVATE ${A_DEPS} benchmark::benchmark_main)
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
