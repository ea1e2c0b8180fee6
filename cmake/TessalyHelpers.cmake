include(GoogleTest)

# tessaly_add_test(<name> SOURCES <files...> LIBS <targets...>)
# One GoogleTest executable; every test case runs in its own process, so
# once-per-process values start fresh in each case: under ctest, one case per
# run; run by hand, the test main starts a process per selected case.
function(tessaly_add_test name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE tessaly::testing ${ARG_LIBS} GTest::gtest GTest::gmock tessaly::test_main)
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 120)
endfunction()

# tessaly_add_component(<name>)
# One component folder of the framework: an object library of the .cpp files
# in the calling folder (not its subfolders), linked into the framework by
# name in TessalyRN/CMakeLists.txt. Headers are included from the project
# root ("ActivityController/...", "platform/...").
function(tessaly_add_component name)
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  add_library(${name} OBJECT ${sources})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC nlohmann_json::nlohmann_json Threads::Threads)
endfunction()
