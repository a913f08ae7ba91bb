# mykestrix_add_test(NAME SOURCES a.cpp... [LIBS ...] [LABELS ...] [PROPERTIES ...])
# Builds one GoogleTest executable and registers its tests with CTest.
# Labels in use: unit (pure code), process (real child processes, sockets, files),
# e2e (whole programs, display), nosanitize (left out of the sanitizer run).
function(mykestrix_add_test name)
  cmake_parse_arguments(T "" "" "SOURCES;LIBS;LABELS;PROPERTIES" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gmock mk_test_main)
  target_include_directories(${name} PRIVATE "${PROJECT_SOURCE_DIR}")
  mykestrix_target_warnings(${name})
  if(NOT T_LABELS)
    set(T_LABELS unit)
  endif()
  gtest_discover_tests(${name}
    WORKING_DIRECTORY "${CMAKE_CURRENT_BINARY_DIR}"
    PROPERTIES LABELS "${T_LABELS}" ${T_PROPERTIES}
    DISCOVERY_TIMEOUT 60)
endfunction()
