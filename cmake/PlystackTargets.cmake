# plystack_library(name DIRS dir... [DEPS lib...]): a static library of every
# .cpp in the folders, linking the DEPS publicly. Its public include folder is
# a tree of its own in the build folder, build/include/<name>/, in which each
# of its folders appears under its path below src/ (a symbolic link, so
# `#include "formats/son/write_son.h"` reads the source itself). A library
# thus sees only its own headers and those of the libraries it links: a
# missing DEPS entry is a compile error, not a silent reach into src/.
# A folder that is missing, or a library without a single source, stops the
# configure step.
function(plystack_library name)
  cmake_parse_arguments(PL "" "" "DIRS;DEPS" ${ARGN})
  set(_sources)
  set(_include ${CMAKE_BINARY_DIR}/include/${name})
  file(REMOVE_RECURSE ${_include})
  foreach(_dir IN LISTS PL_DIRS)
    set(_source_dir ${CMAKE_CURRENT_SOURCE_DIR}/${_dir})
    if(NOT IS_DIRECTORY ${_source_dir})
      message(FATAL_ERROR "${name}: the folder ${_dir} does not exist")
    endif()
    file(GLOB _found CONFIGURE_DEPENDS ${_source_dir}/*.cpp)
    list(APPEND _sources ${_found})
    string(REGEX REPLACE "^src/" "" _relative ${_dir})
    get_filename_component(_parent ${_include}/${_relative} DIRECTORY)
    file(MAKE_DIRECTORY ${_parent})
    file(CREATE_LINK ${_source_dir} ${_include}/${_relative} SYMBOLIC)
  endforeach()
  if(NOT _sources)
    message(FATAL_ERROR "${name}: no .cpp file in ${PL_DIRS}")
  endif()
  add_library(${name} STATIC ${_sources})
  target_include_directories(${name} PUBLIC ${_include})
  target_link_libraries(${name} PUBLIC ${PL_DEPS} PRIVATE plystack_warnings)
endfunction()

# plystack_gtest(name dir libs...): one GoogleTest program of every .cpp in dir.
function(plystack_gtest name dir)
  file(GLOB _sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/*.cpp)
  if(NOT _sources)
    return()
  endif()
  add_executable(${name} ${_sources})
  target_link_libraries(${name} PRIVATE ${ARGN} GTest::gtest GTest::gtest_main plystack_warnings)
  target_include_directories(${name} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/tests/core)
  target_compile_definitions(${name} PRIVATE PLYSTACK_TEST_DATA="${PLYSTACK_TEST_DATA}")
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST)
endfunction()

# plystack_qtest(name dir libs...): one Qt Test program per .cpp in dir, run offscreen.
function(plystack_qtest name dir)
  file(GLOB _sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/*.cpp)
  foreach(_src IN LISTS _sources)
    get_filename_component(_stem ${_src} NAME_WE)
    set(_target ${name}_${_stem})
    add_executable(${_target} ${_src})
    set_target_properties(${_target} PROPERTIES AUTOMOC ON)
    target_link_libraries(${_target} PRIVATE ${ARGN} Qt6::Test plystack_warnings)
    target_compile_definitions(${_target} PRIVATE PLYSTACK_TEST_DATA="${PLYSTACK_TEST_DATA}")
    add_test(NAME ${_target} COMMAND ${_target})
    set_tests_properties(${_target} PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
  endforeach()
endfunction()
