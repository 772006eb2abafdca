# The system headers that nearly every test file parses: each test program compiles them once.
# Only system headers go in: a precompiled header is read as a system header, so warnings in our
# own headers would go unseen.
set(VEXAL_TEST_PCH <gtest/gtest.h> <algorithm> <array> <chrono> <cmath> <cstdint> <functional>
  <map> <memory> <optional> <set> <string> <string_view> <thread> <vector>)

# Every test has a time limit of its own, so a test that hangs fails within it instead of holding
# the run until ctest's own limit. 60 s in an optimised build, where the slowest test that is not
# an end-to-end one takes 3 s; the configurations that run slower scale it: the sanitizer build
# (unoptimised, ASan + UBSan) runs the compute-bound tests 30 to 100 times slower, its slowest
# in 42 s, and gets 5 times as long. The end-to-end tests, which wait on real time more than they
# compute, have limits of their own (src/app/heavy_tests.cmake), never below this one.
set(VEXAL_TEST_TIME_SCALE "" CACHE STRING "How many times the Release build's time limit each test has (empty: from the configuration)")
if(VEXAL_TEST_TIME_SCALE)
  set(vexal_scale ${VEXAL_TEST_TIME_SCALE})
elseif(CMAKE_CXX_FLAGS MATCHES "-fsanitize=([^ ]*,)?thread")
  set(vexal_scale 10)
elseif(VEXAL_SANITIZE OR CMAKE_CXX_FLAGS MATCHES "-fsanitize=")
  set(vexal_scale 5)
elseif(NOT CMAKE_BUILD_TYPE MATCHES "^(Release|RelWithDebInfo|MinSizeRel)$")
  set(vexal_scale 2)
else()
  set(vexal_scale 1)
endif()
math(EXPR VEXAL_TEST_TIMEOUT "60 * ${vexal_scale}")
# Read by ctest before each test program's list, for the limits set beside the heavy tests.
file(WRITE ${PROJECT_BINARY_DIR}/test_time_scale.cmake "set(VEXAL_TEST_TIMEOUT ${VEXAL_TEST_TIMEOUT})\n")

# A test program's own code only drives the libraries, which keep the build's full optimisation,
# yet its expanded test macros are half of an optimised build's compile time: it is optimised
# lightly, which cuts that by two fifths. Its precompiled header is made alike.
function(vexal_test_optimisation target)
  target_compile_options(${target} PRIVATE $<$<CONFIG:Release,RelWithDebInfo,MinSizeRel>:-O1>)
endfunction()

# The precompiled header of the test programs: compiled once, not once a program. GCC takes a
# precompiled header only where the macros it saw are defined alike, and SDL2's flags define
# _REENTRANT, so the programs that reach SDL2 (through platform) share a second one.
function(vexal_test_pch target)
  if(TARGET ${target})
    return()
  endif()
  set(src ${PROJECT_BINARY_DIR}/${target}.cpp)
  if(NOT EXISTS ${src})
    file(WRITE ${src} "")
  endif()
  add_library(${target} OBJECT ${src})
  vexal_test_optimisation(${target})
  target_link_libraries(${target} PRIVATE GTest::gtest ${ARGN})
  target_compile_definitions(${target} PRIVATE VEXAL_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
  target_precompile_headers(${target} PRIVATE ${VEXAL_TEST_PCH})
endfunction()

# vexal_package(NAME [DEPS pkg...] [LIBS lib...] [TEST_LIBS lib...] [UNITY])
# One static library per package from its *.cpp files, subfolders included (tests, fuzz targets
# and mains excluded), plus one GoogleTest program from its *_test.cpp files. The library is vexal_<NAME>.
# Test programs are built as unity batches: their files share the same heavy headers, and most of
# a test file's compile time is spent parsing them. UNITY builds the library that way too.
# -DCMAKE_UNITY_BUILD=OFF builds every target file by file (unity batches are on by default).
function(vexal_package name)
  cmake_parse_arguments(P "UNITY" "" "DEPS;LIBS;TEST_LIBS" ${ARGN})
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.S)
  file(GLOB_RECURSE tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*_test.cpp)
  list(FILTER srcs EXCLUDE REGEX "(_test|_fuzz|/main)\\.cpp$")
  set(lib vexal_${name})
  # Whether the package reaches SDL2, whose flags its test program then compiles with.
  get_property(sdl_packages GLOBAL PROPERTY VEXAL_SDL_PACKAGES)
  set(sdl OFF)
  if(name STREQUAL "platform")
    set(sdl ON)
  endif()
  foreach(dep IN LISTS P_DEPS)
    if(dep IN_LIST sdl_packages)
      set(sdl ON)
    endif()
  endforeach()
  if(sdl)
    set_property(GLOBAL APPEND PROPERTY VEXAL_SDL_PACKAGES ${name})
  endif()
  if(srcs)
    add_library(${lib} STATIC ${srcs})
    set(scope PUBLIC)
  else()
    add_library(${lib} INTERFACE)
    set(scope INTERFACE)
  endif()
  target_include_directories(${lib} ${scope} ${PROJECT_SOURCE_DIR}/src)
  foreach(dep IN LISTS P_DEPS)
    target_link_libraries(${lib} ${scope} vexal_${dep})
  endforeach()
  if(P_LIBS)
    target_link_libraries(${lib} ${scope} ${P_LIBS})
  endif()
  target_link_libraries(${lib} ${scope} Threads::Threads)
  if(srcs AND P_UNITY AND VEXAL_UNITY)
    set_target_properties(${lib} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${VEXAL_UNITY_BATCH})
  endif()
  if(VEXAL_TESTS AND tests AND NOT VEXAL_FUZZ)
    add_executable(${name}_test ${tests})
    vexal_test_optimisation(${name}_test)
    target_link_libraries(${name}_test PRIVATE ${lib} ${P_TEST_LIBS} GTest::gtest GTest::gtest_main)
    if(sdl)
      vexal_test_pch(vexal_test_pch_sdl PkgConfig::SDL2)
      target_precompile_headers(${name}_test REUSE_FROM vexal_test_pch_sdl)
    else()
      vexal_test_pch(vexal_test_pch)
      target_precompile_headers(${name}_test REUSE_FROM vexal_test_pch)
    endif()
    if(VEXAL_UNITY)
      set_target_properties(${name}_test PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${VEXAL_UNITY_BATCH})
    endif()
    # Tests read fixtures relative to the source tree.
    target_compile_definitions(${name}_test PRIVATE VEXAL_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
    set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${PROJECT_BINARY_DIR}/test_time_scale.cmake)
    gtest_discover_tests(${name}_test
      WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}
      DISCOVERY_TIMEOUT 60
      PROPERTIES ENVIRONMENT "VEXAL_SOURCE_DIR=${PROJECT_SOURCE_DIR}" TIMEOUT ${VEXAL_TEST_TIMEOUT})
  endif()
endfunction()

# vexal_embed(TARGET SYMBOL FILE): links the bytes of FILE into TARGET as
#   extern "C" const unsigned char SYMBOL[]; extern "C" const unsigned long long SYMBOL_size;
# (see base/embed.h). The assembler's .incbin keeps large files (fonts) cheap to build.
function(vexal_embed target symbol file)
  get_filename_component(abs ${file} ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
  set(out ${CMAKE_CURRENT_BINARY_DIR}/embed_${symbol}.S)
  file(WRITE ${out}.in
"    .section .rodata
    .global ${symbol}
    .type ${symbol}, @object
    .balign 16
${symbol}:
    .incbin \"${abs}\"
${symbol}_end:
    .byte 0
    .global ${symbol}_size
    .type ${symbol}_size, @object
    .balign 8
${symbol}_size:
    .quad ${symbol}_end - ${symbol}
    .section .note.GNU-stack,\"\",@progbits
")
  configure_file(${out}.in ${out} COPYONLY)
  set_source_files_properties(${out} PROPERTIES OBJECT_DEPENDS ${abs})
  target_sources(${target} PRIVATE ${out})
endfunction()
