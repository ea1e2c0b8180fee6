include(GoogleTest)

# tessaly_add_test(<name> SOURCES <files...> LIBS <targets...>)
# One GoogleTest executable; every test case runs in its own process, so
# once-per-process values start fresh in each case.
function(tessaly_add_test name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE tessaly::testing ${ARG_LIBS} GTest::gtest GTest::gmock GTest::gtest_main)
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 120)
endfunction()
