# Helpers for the test binaries: one binary per test source group, registered with ctest.
include(GoogleTest)

# Precompiled headers for the test binaries: GoogleTest and the Qt classes most tests use are
# parsed once per build folder, not once per test source. Two targets compile them, and every
# test binary reuses theirs. A precompiled header serves only where the macros it was made with
# are defined alike, so each holds what every user defines the same way: GoogleTest's (every
# GoogleTest binary links it), QtCore's (every QtTest binary links it). QtTest's own headers
# depend on which Qt modules a binary links, and the Gui and Widgets ones would change what
# `qApp` is in a binary that links neither (UndefinedBehaviorSanitizer then asks for a class it
# does not have), so they stay out. With a compiler launcher (ccache) they are off by
# default: ccache does not keep what is compiled against a precompiled header, and its cache
# saves more.
if(CMAKE_CXX_COMPILER_LAUNCHER)
  set(txwatch_test_pch_default OFF)
else()
  set(txwatch_test_pch_default ON)
endif()
option(TXWATCH_TEST_PCH "Precompiled headers for the test binaries" ${txwatch_test_pch_default})
if(TXWATCH_TEST_PCH)
  set(txwatch_pch_donor ${PROJECT_SOURCE_DIR}/tests/support/pch_donor.cpp)
  add_executable(txtest_pch_gtest ${txwatch_pch_donor})
  # Position-independent as the Qt binaries are (Qt asks for -fPIC): one setting for all users.
  target_compile_options(txtest_pch_gtest PRIVATE -fPIC)
  target_link_libraries(txtest_pch_gtest PRIVATE GTest::gtest GTest::gmock)
  target_precompile_headers(txtest_pch_gtest PRIVATE
    <gtest/gtest.h> <gmock/gmock.h> <string> <vector> <optional> <map> <memory>)
  add_executable(txtest_pch_qt ${txwatch_pch_donor})
  target_link_libraries(txtest_pch_qt PRIVATE Qt6::Core)
  target_precompile_headers(txtest_pch_qt PRIVATE
    <QObject> <QString> <QStringList> <QByteArray> <QList> <QMap> <QHash> <QSet> <QVariant>
    <QDateTime> <QDir> <QFile> <QFileInfo> <QTemporaryDir> <QProcess> <QTimer> <QElapsedTimer>
    <QRegularExpression> <QCoreApplication> <QJsonDocument> <QJsonObject> <QJsonArray>
    <string> <vector> <optional> <memory>)
endif()

# txwatch_gtest(<name> SOURCES ... LIBS ...): a GoogleTest binary for pure logic.
function(txwatch_gtest name)
  cmake_parse_arguments(T "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gtest_main GTest::gmock)
  if(TXWATCH_TEST_PCH)
    target_compile_options(${name} PRIVATE -fPIC)
    target_precompile_headers(${name} REUSE_FROM txtest_pch_gtest)
  endif()
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60
    PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
endfunction()

# txwatch_qtest(<name> SOURCES ... LIBS ... [TIMEOUT s]): a QtTest binary for code that needs the event loop.
function(txwatch_qtest name)
  cmake_parse_arguments(T "" "TIMEOUT" "SOURCES;LIBS" ${ARGN})
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 120)
  endif()
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} Qt6::Test)
  if(TXWATCH_TEST_PCH)
    target_precompile_headers(${name} REUSE_FROM txtest_pch_qt)
  endif()
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  add_test(NAME ${name} COMMAND ${name})
  set_tests_properties(${name} PROPERTIES TIMEOUT ${T_TIMEOUT}
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;TXWATCH_BIN_DIR=${CMAKE_BINARY_DIR}/bin;TXWATCH_LIB_DIR=${CMAKE_BINARY_DIR}/lib")
endfunction()

# txwatch_test_cost(<test> <seconds>): how long the test runs, about. ctest starts the dearest
# tests first; in a fresh build folder it has no timings of its own yet, and without this the
# long tests, declared late, would start last and run on while the other cores stand idle.
function(txwatch_test_cost test seconds)
  set_tests_properties(${test} PROPERTIES COST ${seconds})
endfunction()
