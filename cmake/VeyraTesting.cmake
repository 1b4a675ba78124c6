find_package(GTest REQUIRED)
include(GoogleTest)

# veyra_add_test(<name> SOURCES ... LIBS ...)
# One GoogleTest executable; every test case becomes its own CTest entry.
function(veyra_add_test name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gtest_main)
  veyra_warnings(${name})
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60)
endfunction()
