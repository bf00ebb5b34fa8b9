# Helpers shared by every component's CMakeLists.txt.
#
#   vey_library(<target> SOURCES … [DEPS …])          a static library of our own code
#   vey_test(<target> SOURCES … [DEPS …] [GPU] [DISPLAY] [SERIAL] [SANITIZE] [THREADS] [PLAIN] [LINES])
#                                                     a GoogleTest program, one CTest test per case;
#                                                     LINES: its own code keeps gcc's line tables
#   vey_fuzz(<target> SOURCES … [DEPS …] CORPUS <dir>) a libFuzzer target, or a corpus replayer test
#   vey_bench(<target> SOURCES … [DEPS …] [ALONE …])  a Google Benchmark program (never a test); ALONE
#                                                     names files of SOURCES that share no batch
#   vey_shaders(<target> NAMESPACE <ns> SOURCES … [INCLUDES …])  GLSL → validated SPIR-V, embedded
#   vey_shaders(<target> NAMESPACE <ns> PROGRAMS <root> MODULES … RENAME_TOOL <exe> [INCLUDES …])
#                                                     linked modules of many entry points, embedded
#
# Include paths start at the repository root: "vey-common/src/error/error.hpp".

set(VEY_ROOT ${CMAKE_CURRENT_LIST_DIR}/..)
get_filename_component(VEY_ROOT ${VEY_ROOT} ABSOLUTE)

# libstdc++ 12 gates <expected> on the concepts level that clang 16 implements but does not yet
# announce; saying it lets the sanitizer and fuzzing builds use clang.
if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
  add_compile_options($<$<COMPILE_LANGUAGE:CXX>:-D__cpp_concepts=202002L> -Wno-builtin-macro-redefined -Wno-macro-redefined)
endif()

# Every float expression is evaluated as written: the CPU must compute what the GPU programs compute.
add_compile_options(-ffp-contract=off -fno-fast-math)

# Source locations (panics, reports, logs, debug info) read from the repository root whatever the
# build folder: a plain compile sees absolute paths, one through ccache with its base folder sees them
# relative to the build folder, so both prefixes are mapped away.
add_compile_options(-ffile-prefix-map=${VEY_ROOT}/=)
file(RELATIVE_PATH vey_root_from_build ${CMAKE_BINARY_DIR} ${VEY_ROOT})
string(REGEX REPLACE "/$" "" vey_root_from_build "${vey_root_from_build}")
if(vey_root_from_build)
  add_compile_options(-ffile-prefix-map=${vey_root_from_build}/=)
endif()
# Asio is configured the same in every file, so one precompiled header serves them all. Asio 1.22
# recognises clang's coroutines only through a macro that clang 16 no longer defines; the sanitizer
# builds use clang, so say it. Whether Asio allocates frames with aligned_alloc depends on whether a
# standard header came before its own in each file; two files that disagree free with the wrong call,
# so every file takes plain new and delete.
add_compile_definitions(ASIO_STANDALONE ASIO_NO_DEPRECATED ASIO_HAS_CO_AWAIT=1 ASIO_DISABLE_STD_ALIGNED_ALLOC)

if(VEY_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
endif()
if(VEY_TSAN)
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
endif()
# A sanitizer's report needs file and line, not variables and types: line tables alone halve the
# objects the sanitizer builds write and link. At -O1 they compile faster than at -O2 and still report
# what they find.
if((VEY_SANITIZE OR VEY_TSAN) AND CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
  add_compile_options(-gline-tables-only -O1)
elseif(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  # A backtrace (panics, failure reports) needs functions, files and lines, which -g1 keeps; the full
  # types and variables of -g cost over a quarter of each file's compile time.
  add_compile_options($<$<CONFIG:RelWithDebInfo>:-g1>)
endif()

# The fuzzer's coverage must reach the decoders in the libraries, not only the entry points.
if(VEY_FUZZ)
  add_compile_options(-fsanitize=fuzzer-no-link)
endif()

function(vey_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Werror -Wno-missing-field-initializers -Wno-error=deprecated-declarations)
endfunction()

# Precompiled headers: the standard library, {fmt}, nlohmann-json and Asio (and GoogleTest with
# GoogleMock for the test programs) are parsed once per build, in a host target of their own, instead
# of once per file. Every library (and every test program) compiles with the same definitions and
# options as its host, so they all reuse the host's one header. toml++ stays out: three files include
# it, and every other file would pay for loading it.
# Only clang gains: it reads a precompiled header lazily (a file of the sanitizer builds takes 6.8 s
# of CPU with it, 9.7 s without), while gcc loads all of its 130-170 MB header into every file and
# then emits code for more of it (the same file took 14.3 s with it, 8.4 s without; a test file with
# only GoogleTest and GoogleMock precompiled gained nothing either), so gcc parses as before.
# ccache serves files built with a precompiled header only with the sloppiness that CMakeLists.txt
# gives it; the header itself is cached like any object, so a new build folder gets the same header
# bytes and every file that uses it hits.
if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
  option(VEY_PCH "Build with precompiled headers" ON)
else()
  option(VEY_PCH "Build with precompiled headers" OFF)
endif()
set(VEY_PCH_LIBRARY_HEADERS
  <algorithm> <array> <atomic> <bit> <chrono> <cmath> <cstddef> <cstdint> <cstring> <expected>
  <filesystem> <functional> <limits> <map> <memory> <mutex> <optional> <span> <string> <string_view>
  <thread> <type_traits> <utility> <variant> <vector>
  <fmt/format.h> <nlohmann/json.hpp>
  <asio/awaitable.hpp> <asio/co_spawn.hpp> <asio/io_context.hpp> <asio/post.hpp> <asio/steady_timer.hpp>
  <asio/this_coro.hpp> <asio/use_awaitable.hpp>)
set(VEY_PCH_TEST_HEADERS ${VEY_PCH_LIBRARY_HEADERS} <gtest/gtest.h> <gmock/gmock.h>)

# What a precompiled header's users and its host share: the same definitions, hence the same header.
add_library(vey_pch_usage INTERFACE)
target_link_libraries(vey_pch_usage INTERFACE fmt::fmt nlohmann_json::nlohmann_json)

# Test code checks results and does little work of its own: the code under test keeps the build's
# optimisation from its libraries, while the test files compile at the level that costs the compiler
# least. For gcc that is -Og, about 40 % less than -O2 (batches of the client's tests: 32 s of CPU
# against 57 s; -O0 costs gcc more than -Og). For clang it is -O0: a batch of the reader tests takes
# 24 s of CPU under ASan and UBSan against 78 s at the sanitizer builds' -O1. Float results do not
# change: contraction and fast maths stay off at every level.
# Nor does test code need gcc's debug information: a test's failure names its file and line itself,
# and a backtrace through test code still names its functions from the symbol table (the code under
# test keeps its -g1). Without it a batch of the client's tests takes 99 s of CPU against 111 s. A
# program that checks the file names in backtraces of its own functions keeps them (vey_test's
# LINES).
function(vey_test_code_level target)
  cmake_parse_arguments(ARG "LINES" "" "" ${ARGN})
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    target_compile_options(${target} PRIVATE $<$<CONFIG:RelWithDebInfo,Release>:-Og>)
    if(NOT ARG_LINES)
      target_compile_options(${target} PRIVATE -g0)
    endif()
  elseif(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    target_compile_options(${target} PRIVATE -O0)
  endif()
endfunction()

# vey_pch(<target> LIBRARY|TEST): the target reuses the host's precompiled header of that kind.
function(vey_pch target kind)
  target_link_libraries(${target} PRIVATE vey_pch_usage)
  if(kind STREQUAL "TEST")
    target_link_libraries(${target} PRIVATE GTest::gmock GTest::gtest)
  endif()
  if(NOT VEY_PCH)
    return()
  endif()
  string(TOLOWER ${kind} kind_name)
  set(host vey_pch_${kind_name})
  if(NOT TARGET ${host})
    add_library(${host} OBJECT ${VEY_ROOT}/cmake/pch_host.cpp)
    target_link_libraries(${host} PRIVATE vey_pch_usage)
    if(kind STREQUAL "TEST")
      target_link_libraries(${host} PRIVATE GTest::gmock GTest::gtest)
      vey_test_code_level(${host})
    endif()
    vey_warnings(${host})
    target_precompile_headers(${host} PRIVATE ${VEY_PCH_${kind}_HEADERS})
  endif()
  target_precompile_headers(${target} REUSE_FROM ${host})
endfunction()

function(vey_library target)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS;PRIVATE_DEPS" ${ARGN})
  add_library(${target} STATIC ${ARG_SOURCES})
  target_include_directories(${target} PUBLIC ${VEY_ROOT} ${CMAKE_BINARY_DIR}/generated)
  target_link_libraries(${target} PUBLIC ${ARG_DEPS} PRIVATE ${ARG_PRIVATE_DEPS})
  vey_warnings(${target})
  vey_pch(${target} LIBRARY)
  vey_batch(${target})
endfunction()

include(GoogleTest)

# The paths the tests read at run time (vey-common/tests/helpers/test_paths.hpp): with-temp-home.sh
# exports them from the build folder's test-paths.env. A path compiled in as a definition would make
# every test object differ between build folders and clones, and miss ccache in each new one. A value
# may be a generator expression such as $<TARGET_FILE:...>: the file is written when the build is
# generated.
include(${CMAKE_CURRENT_LIST_DIR}/test_paths.cmake)
function(vey_test_path name value)
  set_property(GLOBAL APPEND PROPERTY VEY_TEST_PATHS "${name}=${value}")
endfunction()
vey_test_path(VEY_SOURCE_DIR ${VEY_ROOT})
# Debian's Python, with numpy and Pillow, even where another python3 comes first on the PATH.
find_program(VEY_DEBIAN_PYTHON python3 PATHS /usr/bin NO_DEFAULT_PATH)
vey_test_path(VEY_PYTHON ${VEY_DEBIAN_PYTHON})

function(vey_write_test_paths)
  get_property(paths GLOBAL PROPERTY VEY_TEST_PATHS)
  set(lines "# Generated by CMake: the paths the tests of this build folder read (cmake/with-temp-home.sh).\n")
  foreach(entry IN LISTS paths)
    vey_test_path_line(line "${entry}")
    string(APPEND lines "${line}")
  endforeach()
  file(GENERATE OUTPUT ${CMAKE_BINARY_DIR}/test-paths.env CONTENT "${lines}")
endfunction()

# Source files are compiled in batches: each file parses the same standard library, {fmt}, JSON and
# Asio headers (GoogleTest for the tests) and the same error and record types of the components below
# it, and instantiates many of the same templates, which dominates its compile time (a 50-line file of
# the client takes 50 s of gcc), so a batch pays for them once: sixteen test files of the client cost
# gcc 39 s of CPU in one batch, against 38 s and 23 s in two batches of eight. Batches of thirty-two
# pay for them half as often again: the common library's 56 files took 113 s of gcc's CPU in four
# batches, 91 s in two, and the client library's 211 s of clang's front end in ten batches, 194 s in
# five (cold, on a loaded machine). A file keeps its helpers in an anonymous namespace under names of its
# own (a using-directive at namespace scope reaches the files after it in the batch, where two helpers
# of one name clash); what two files share goes into a header.
# VEY_BATCH=OFF compiles each file alone (one file's edit then rebuilds only it).
option(VEY_BATCH "Compile library, test and benchmark files in batches" ON)
set(VEY_BATCH_SIZE 32 CACHE STRING "Files in one batch")
function(vey_batch target)
  if(NOT VEY_BATCH)
    return()
  endif()
  set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${VEY_BATCH_SIZE})
  # gcc takes every file of a batch after the first for a header, and a coroutine frame that holds a
  # type of the file's own anonymous namespace then looks like a header's type leaking out of it.
  target_compile_options(${target} PRIVATE $<$<CXX_COMPILER_ID:GNU>:-Wno-subobject-linkage>)
  # Each file of a batch gets a name of its own, under which it keeps its log target
  # (vey-common/src/logging/log.hpp).
  set_target_properties(${target} PROPERTIES UNITY_BUILD_UNIQUE_ID VEY_FILE_ID)
endfunction()

# Every test runs with HOME and the data folders in a fresh temporary folder (see with-temp-home.sh).
function(vey_test target)
  cmake_parse_arguments(ARG "GPU;DISPLAY;SERIAL;SANITIZE;THREADS;PLAIN;LINES" "TIMEOUT" "SOURCES;DEPS;PROPERTIES" ${ARGN})
  add_executable(${target} ${ARG_SOURCES})
  target_include_directories(${target} PRIVATE ${VEY_ROOT} ${CMAKE_BINARY_DIR}/generated)
  target_link_libraries(${target} PRIVATE ${ARG_DEPS} GTest::gmock GTest::gtest_main Threads::Threads)
  vey_warnings(${target})
  vey_pch(${target} TEST)
  vey_batch(${target})
  if(ARG_LINES)
    vey_test_code_level(${target} LINES)
  else()
    vey_test_code_level(${target})
  endif()
  set_target_properties(${target} PROPERTIES CROSSCOMPILING_EMULATOR ${VEY_ROOT}/cmake/with-temp-home.sh)
  # SANITIZE marks tests of code that handles outside bytes: scripts/fuzz.sh also runs them under
  # ASan+UBSan.
  # THREADS marks tests of code that runs on several threads: scripts/tsan.sh builds and runs only
  # those under ThreadSanitizer.
  # A build without VEY_SANITIZED_TESTS leaves both out: made when named, never run as tests there;
  # unless PLAIN, for a program with checks that only a build without a sanitizer makes.
  if(ARG_THREADS)
    set_property(GLOBAL APPEND PROPERTY VEY_TSAN_TARGETS ${target})
  endif()
  if(ARG_SANITIZE)
    set_property(GLOBAL APPEND PROPERTY VEY_SANITIZE_TARGETS ${target})
  endif()
  if((ARG_SANITIZE OR ARG_THREADS) AND NOT (ARG_PLAIN OR VEY_SANITIZED_TESTS OR VEY_SANITIZE OR VEY_TSAN))
    set_target_properties(${target} PROPERTIES EXCLUDE_FROM_ALL TRUE)
    return()
  endif()
  # One label per test (gtest discovery flattens lists): gpu, display, sanitize or unit.
  set(label unit)
  if(ARG_SANITIZE)
    set(label sanitize)
  endif()
  if(ARG_DISPLAY)
    set(label display)
  endif()
  if(ARG_GPU)
    set(label gpu)
  endif()
  # The test script runs the programs of unit, sanitize and GPU tests whole (scripts/run-whole.sh: a
  # few processes a program, its cases shuffled), not a process per case as CTest does: a unit case
  # there costs a few milliseconds, against a tenth of a second or more to start a process and its
  # home, and a GPU case makes its own instance and device either way, but a process per case also
  # loads the Vulkan loader, lavapipe with LLVM and the validation layer again: over half of a GPU
  # case's CPU time (the 383 GPU cases took 472 CPU-s a process per case, 216 run whole). A GPU
  # case that needs a state of its own (a lost device, failing allocations) gets it on its own
  # device through the layer's test hooks, never from the process.
  # Those three labels are therefore kept for programs made here; a test added by hand takes `script`.
  if(label STREQUAL "unit" OR label STREQUAL "sanitize" OR label STREQUAL "gpu")
    set_property(GLOBAL APPEND PROPERTY VEY_WHOLE_TARGETS ${target})
  endif()
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 120)
  endif()
  set(props LABELS ${label} TIMEOUT ${ARG_TIMEOUT} ${ARG_PROPERTIES})
  # A GPU or window test that hangs prints its threads' stacks half a minute before its timeout
  # (cmake/with-temp-home.sh): those run the driver's and the window system's threads.
  if(ARG_GPU OR ARG_DISPLAY)
    math(EXPR stacks_after "${ARG_TIMEOUT} - 30")
    list(APPEND props ENVIRONMENT_MODIFICATION "VEY_STACKS_AFTER=set:${stacks_after}")
  endif()
  # SERIAL: the test shares something with every other (the one display of the test script).
  # A GPU test counts for two slots: lavapipe draws on threads of its own. Two GPU tests at once on
  # two cores end a fifth sooner but take half as much CPU again (more page-table and cross-core
  # traffic), which the sanitizer builds running beside the tests (scripts/test.sh) would otherwise use.
  if(ARG_SERIAL)
    list(APPEND props RUN_SERIAL TRUE)
  elseif(ARG_GPU)
    list(APPEND props PROCESSORS 2)
  endif()
  # NO_PRETTY_VALUES: a case is named by its suite's name generator, not by its parameter's printout.
  gtest_discover_tests(${target} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60 NO_PRETTY_VALUES PROPERTIES ${props})
endfunction()

function(vey_fuzz target)
  cmake_parse_arguments(ARG "" "CORPUS" "SOURCES;DEPS" ${ARGN})
  add_executable(${target} ${ARG_SOURCES})
  target_include_directories(${target} PRIVATE ${VEY_ROOT} ${CMAKE_BINARY_DIR}/generated)
  target_link_libraries(${target} PRIVATE ${ARG_DEPS})
  vey_warnings(${target})
  set_property(GLOBAL APPEND PROPERTY VEY_FUZZ_TARGET_NAMES ${target})
  vey_pch(${target} LIBRARY)
  if(VEY_FUZZ)
    # The entry point compiles as the libraries do, with the build's own fuzzer-no-link coverage (all
    # that -fsanitize=fuzzer adds to a compile), so it shares their precompiled header; only the link
    # brings in libFuzzer's driver.
    target_link_options(${target} PRIVATE -fsanitize=fuzzer)
  else()
    target_link_libraries(${target} PRIVATE vey_fuzz_replay_main)
    set_target_properties(${target} PROPERTIES CROSSCOMPILING_EMULATOR ${VEY_ROOT}/cmake/with-temp-home.sh)
    add_test(NAME ${target}.replay COMMAND ${target} ${ARG_CORPUS})
    set_tests_properties(${target}.replay PROPERTIES LABELS "fuzz-replay" TIMEOUT 300)
  endif()
  set_property(GLOBAL APPEND PROPERTY VEY_FUZZ_TARGETS "${target}=${ARG_CORPUS}")
endfunction()

# A benchmark program registers its benchmarks, and a whole run runs them, in the order its objects
# link; CMake links a target's batches last batch first, which would reorder a run. A
# program's files are batched in named groups instead, whose objects link in the order of
# their names, so the run keeps the order of SOURCES. A file listed ALONE (one that includes Xlib,
# whose macros must not reach the files after it) gets a group of its own at its place. A file with
# compile definitions of its own would be left out of every batch and linked last: a program's
# definitions are the target's.
function(vey_bench_batches target)
  cmake_parse_arguments(ARG "" "" "SOURCES;ALONE" ${ARGN})
  if(NOT VEY_BATCH)
    return()
  endif()
  vey_batch(${target})
  set_target_properties(${target} PROPERTIES UNITY_BUILD_MODE GROUP)
  set(group 0)
  set(in_group 0)
  foreach(source IN LISTS ARG_SOURCES)
    set(alone FALSE)
    if(source IN_LIST ARG_ALONE)
      set(alone TRUE)
    endif()
    if(in_group EQUAL VEY_BATCH_SIZE OR (alone AND in_group GREATER 0))
      math(EXPR group "${group} + 1")
      set(in_group 0)
    endif()
    # Two digits, so that the names sort as the numbers do.
    string(LENGTH "${group}" digits)
    if(digits EQUAL 1)
      set(name ${target}_0${group})
    else()
      set(name ${target}_${group})
    endif()
    set_source_files_properties(${source} TARGET_DIRECTORY ${target} PROPERTIES UNITY_GROUP ${name})
    math(EXPR in_group "${in_group} + 1")
    if(alone)
      set(in_group ${VEY_BATCH_SIZE})
    endif()
  endforeach()
endfunction()

function(vey_bench target)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS;ALONE" ${ARGN})
  add_executable(${target} ${ARG_SOURCES})
  target_include_directories(${target} PRIVATE ${VEY_ROOT} ${CMAKE_BINARY_DIR}/generated)
  target_link_libraries(${target} PRIVATE ${ARG_DEPS} vey_bench_scratch benchmark::benchmark_main)
  vey_warnings(${target})
  vey_pch(${target} LIBRARY)
  vey_bench_batches(${target} SOURCES ${ARG_SOURCES} ALONE ${ARG_ALONE})
endfunction()

find_program(VEY_GLSLC glslc)
find_program(VEY_SPIRV_VAL spirv-val)
find_program(VEY_SPIRV_LINK spirv-link)

# Compiles each GLSL source to SPIR-V 1.5, validates it, and embeds the words in a library:
# for "cull.comp" the header <target>.hpp declares `std::span<const std::uint32_t> cull_comp()`
# in namespace NAMESPACE.
#
# With PROGRAMS <root> and MODULES <name>…, each module is instead linked from the programs in
# <root>/<name>/: its "entries.txt" lists, in link order, one program source and the entry-point
# name it gets ("expand::clear" is a valid name). Each program is compiled alone, its `main` renamed
# by RENAME_TOOL, the programs linked in that order by spirv-link and the module validated for
# Vulkan 1.3 (zero-initialised workgroup memory); the header declares `<name>()` for each module.
function(vey_shaders target)
  cmake_parse_arguments(ARG "" "NAMESPACE;PROGRAMS;RENAME_TOOL" "SOURCES;INCLUDES;MODULES" ${ARGN})
  if(NOT VEY_GLSLC OR NOT VEY_SPIRV_VAL OR NOT VEY_SPIRV_LINK)
    message(FATAL_ERROR "glslc, spirv-link and spirv-val are needed to build shaders (run scripts/setup.sh)")
  endif()
  set(out_dir ${CMAKE_BINARY_DIR}/generated/shaders/${target})
  file(MAKE_DIRECTORY ${out_dir})
  set(include_flags)
  foreach(dir IN LISTS ARG_INCLUDES)
    list(APPEND include_flags -I ${dir})
  endforeach()
  set(spvs)
  set(names)
  foreach(src IN LISTS ARG_SOURCES)
    get_filename_component(abs ${src} ABSOLUTE)
    get_filename_component(file_name ${src} NAME)
    string(MAKE_C_IDENTIFIER ${file_name} symbol)
    set(spv ${out_dir}/${file_name}.spv)
    add_custom_command(
      OUTPUT ${spv}
      COMMAND ${VEY_GLSLC} --target-env=vulkan1.2 --target-spv=spv1.5 -O ${include_flags}
              -MD -MF ${spv}.d -o ${spv} ${abs}
      COMMAND ${VEY_SPIRV_VAL} --target-env vulkan1.2 ${spv}
      DEPENDS ${abs}
      DEPFILE ${spv}.d
      COMMENT "glslc ${file_name}"
      VERBATIM)
    list(APPEND spvs ${spv})
    list(APPEND names ${symbol})
  endforeach()
  foreach(module IN LISTS ARG_MODULES)
    set(dir ${ARG_PROGRAMS}/${module})
    set(manifest ${dir}/entries.txt)
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${manifest})
    file(STRINGS ${manifest} lines REGEX "^[^#]")
    file(MAKE_DIRECTORY ${out_dir}/${module})
    set(renamed_spvs)
    set(index 0)
    foreach(line IN LISTS lines)
      string(REGEX MATCH "^([^ ]+) ([^ ]+)$" matched "${line}")
      if(NOT matched)
        message(FATAL_ERROR "${manifest}: \"${line}\" is not \"<source> <entry point>\"")
      endif()
      set(source ${dir}/${CMAKE_MATCH_1})
      set(entry ${CMAKE_MATCH_2})
      # Numbered, so that the link order is the manifest's whatever the names.
      set(unit ${out_dir}/${module}/${index}.spv)
      set(renamed ${out_dir}/${module}/${index}.renamed.spv)
      add_custom_command(
        OUTPUT ${renamed}
        COMMAND ${VEY_GLSLC} --target-env=vulkan1.2 --target-spv=spv1.5 -I ${dir} ${include_flags}
                -MD -MF ${unit}.d -MT ${renamed} -o ${unit} ${source}
        COMMAND ${ARG_RENAME_TOOL} ${unit} ${renamed} ${entry}
        DEPENDS ${source} ${ARG_RENAME_TOOL}
        DEPFILE ${unit}.d
        COMMENT "glslc ${module}: ${entry}"
        VERBATIM)
      list(APPEND renamed_spvs ${renamed})
      math(EXPR index "${index} + 1")
    endforeach()
    set(spv ${out_dir}/${module}.spv)
    add_custom_command(
      OUTPUT ${spv}
      COMMAND ${VEY_SPIRV_LINK} --target-env vulkan1.2 -o ${spv} ${renamed_spvs}
      COMMAND ${VEY_SPIRV_VAL} --target-env vulkan1.3 ${spv}
      DEPENDS ${renamed_spvs}
      COMMENT "spirv-link ${module}"
      VERBATIM)
    list(APPEND spvs ${spv})
    list(APPEND names ${module})
  endforeach()
  set(cpp_files)
  foreach(spv symbol IN ZIP_LISTS spvs names)
    set(cpp ${out_dir}/${symbol}.cpp)
    add_custom_command(
      OUTPUT ${cpp}
      COMMAND ${CMAKE_COMMAND} -DINPUT=${spv} -DOUTPUT=${cpp} -DSYMBOL=${symbol}
              -DNAMESPACE=${ARG_NAMESPACE} -DHEADER=${target}.hpp -P ${VEY_ROOT}/cmake/embed_spirv.cmake
      DEPENDS ${spv} ${VEY_ROOT}/cmake/embed_spirv.cmake
      VERBATIM)
    list(APPEND cpp_files ${cpp})
  endforeach()
  set(header ${out_dir}/${target}.hpp)
  set(decls "")
  foreach(symbol IN LISTS names)
    string(APPEND decls "std::span<const std::uint32_t> ${symbol}();\n")
  endforeach()
  file(GENERATE OUTPUT ${header} CONTENT
"// Generated: SPIR-V modules embedded at build time.\n#pragma once\n#include <cstdint>\n#include <span>\n\nnamespace ${ARG_NAMESPACE} {\n${decls}}\n")
  add_library(${target} STATIC ${cpp_files})
  target_include_directories(${target} PUBLIC ${out_dir})
endfunction()
