find_package(GTest REQUIRED)
include(GoogleTest)

# veyra_add_test(<name> SOURCES ... LIBS ... [LABEL <label>])
# One GoogleTest executable; every test case becomes its own CTest entry,
# carrying LABEL when given. Executables labelled "threads" (tests where
# threads meet) also join the target veyra_thread_tests, which is all the
# ThreadSanitizer pass builds.
function(veyra_add_test name)
  cmake_parse_arguments(ARG "" "LABEL" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gtest_main)
  veyra_warnings(${name})
  if(ARG_LABEL)
    gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60 PROPERTIES LABELS ${ARG_LABEL})
  else()
    gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60)
  endif()
  if(ARG_LABEL STREQUAL "threads")
    if(NOT TARGET veyra_thread_tests)
      add_custom_target(veyra_thread_tests)
    endif()
    add_dependencies(veyra_thread_tests ${name})
  endif()
endfunction()
