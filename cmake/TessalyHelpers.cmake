include(GoogleTest)

# tessaly_precompile_headers(<target> LIBRARY|PROGRAM|TEST)
# With clang, precompiles the third-party headers that most units parse: the
# JSON library, and GoogleTest with it in the tests. A precompiled header is
# only taken by units built with its own flags, -fPIC (libraries) or -fPIE
# (programs) included, so each group builds one in its first target and the
# others reuse it. GCC's precompiled headers of these are over 100 MB and
# load about as slowly as the headers parse, so GCC builds without them.
function(tessaly_precompile_headers target group)
  if(NOT TESSALY_PCH OR NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    return()
  endif()
  get_property(owner GLOBAL PROPERTY tessaly_pch_owner_${group})
  if(owner)
    target_precompile_headers(${target} REUSE_FROM ${owner})
    return()
  endif()
  set_property(GLOBAL PROPERTY tessaly_pch_owner_${group} ${target})
  set(headers <nlohmann/json.hpp>)
  if(group STREQUAL "TEST")
    list(APPEND headers <gtest/gtest.h> <gmock/gmock.h>)
  endif()
  target_precompile_headers(${target} PRIVATE ${headers})
endfunction()

# tessaly_add_test(<name> [SOURCES <support files...>] LIBS <targets...>)
# One GoogleTest executable of the calling test folder: its *Tests.cpp files,
# which it finds itself, and the support files named (fixtures, fakes).
# Every test case runs in its own process, so once-per-process values start
# fresh in each case: under ctest, one case per run; run by hand, the test
# main starts a process per selected case. At the end of the folder, a .cpp
# file that no target of the folder builds stops the configure: a test file
# of another name would otherwise never be built.
function(tessaly_add_test name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  file(GLOB tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*Tests.cpp)
  if(NOT tests)
    message(FATAL_ERROR "${CMAKE_CURRENT_SOURCE_DIR} has no *Tests.cpp file for ${name}")
  endif()
  add_executable(${name} ${tests} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE tessaly::testing ${ARG_LIBS} GTest::gtest GTest::gmock tessaly::test_main)
  tessaly_precompile_headers(${name} TEST)
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 120)
  get_property(checked DIRECTORY PROPERTY tessaly_sources_checked)
  if(NOT checked)
    set_property(DIRECTORY PROPERTY tessaly_sources_checked TRUE)
    cmake_language(DEFER CALL tessaly_check_folder_sources)
  endif()
endfunction()

# Stops the configure when a .cpp file of the calling folder is in no
# target of the folder.
function(tessaly_check_folder_sources)
  file(GLOB files CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  get_property(targets DIRECTORY PROPERTY BUILDSYSTEM_TARGETS)
  set(built "")
  foreach(target IN LISTS targets)
    get_target_property(sources ${target} SOURCES)
    foreach(source IN LISTS sources)
      get_filename_component(source ${source} ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
      list(APPEND built ${source})
    endforeach()
  endforeach()
  foreach(file IN LISTS files)
    if(NOT file IN_LIST built)
      file(RELATIVE_PATH shown ${PROJECT_SOURCE_DIR} ${file})
      message(FATAL_ERROR "${shown} is built by no target: name a test file *Tests.cpp, or name a support file "
                          "in the folder's tessaly_add_test(... SOURCES ...)")
    endif()
  endforeach()
endfunction()

# tessaly_add_component(<name> USES <folders...>)
# One component folder of the framework: an object library of the .cpp files
# in the calling folder (not its subfolders), linked into the framework by
# its folder in the USES of TessalyRN/CMakeLists.txt. Headers are included
# from the project root ("ActivityController/...", "platform/..."); USES
# names every folder they include and links its library
# (cmake/TessalyLayering.cmake).
function(tessaly_add_component name)
  cmake_parse_arguments(ARG "" "" "USES" ${ARGN})
  file(RELATIVE_PATH folder ${PROJECT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
  tessaly_layer_folder(${folder} component TARGET ${name} USES ${ARG_USES})
  string(REPLACE "/" "_" var ${folder})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  add_library(${name} OBJECT ${sources})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC ${${var}_LINKS} nlohmann_json::nlohmann_json Threads::Threads)
  tessaly_precompile_headers(${name} LIBRARY)
endfunction()

# tessaly_add_contract(<name> [USES <folders...>])
# A folder of headers alone that the framework's components and the
# extension both include (what they must agree on): an interface library of
# kind contract (cmake/TessalyLayering.cmake), below both. A folder that
# includes it names it in its USES.
function(tessaly_add_contract name)
  cmake_parse_arguments(ARG "" "" "USES" ${ARGN})
  file(RELATIVE_PATH folder ${PROJECT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
  tessaly_layer_folder(${folder} contract TARGET ${name} USES ${ARG_USES})
  string(REPLACE "/" "_" var ${folder})
  add_library(${name} INTERFACE)
  target_include_directories(${name} INTERFACE ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} INTERFACE ${${var}_LINKS})
endfunction()
