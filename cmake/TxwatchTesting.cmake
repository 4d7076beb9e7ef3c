# Helpers for the test binaries: one binary per test source group, registered with ctest.
include(GoogleTest)

# txwatch_gtest(<name> SOURCES ... LIBS ...): a GoogleTest binary for pure logic.
function(txwatch_gtest name)
  cmake_parse_arguments(T "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gtest_main GTest::gmock)
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60
    PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
endfunction()

# txwatch_qtest(<name> SOURCES ... LIBS ... [TIMEOUT s] [COST s]): a QtTest binary for code that
# needs the event loop. COST is about how many seconds it runs (see txwatch_test_cost).
function(txwatch_qtest name)
  cmake_parse_arguments(T "" "TIMEOUT;COST" "SOURCES;LIBS" ${ARGN})
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 120)
  endif()
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} Qt6::Test)
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  add_test(NAME ${name} COMMAND ${name})
  set_tests_properties(${name} PROPERTIES TIMEOUT ${T_TIMEOUT}
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;TXWATCH_BIN_DIR=${CMAKE_BINARY_DIR}/bin;TXWATCH_LIB_DIR=${CMAKE_BINARY_DIR}/lib")
  if(T_COST)
    txwatch_test_cost(${name} ${T_COST})
  endif()
endfunction()

# txwatch_test_cost(<test> <seconds>): how long the test runs, about. ctest starts the dearest
# tests first; in a fresh build folder it has no timings of its own yet, and without this the
# long tests, declared late, would start last and run on while the other cores stand idle.
function(txwatch_test_cost test seconds)
  set_tests_properties(${test} PROPERTIES COST ${seconds})
endfunction()
