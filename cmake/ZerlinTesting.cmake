# zerlin_add_test(<name> SOURCES ... [LIBS ...])
# One GoogleTest executable per area; the shared main creates the Qt application first.
include(GoogleTest)
find_package(GTest REQUIRED)

add_library(zerlin_test_main STATIC ${CMAKE_SOURCE_DIR}/tests/support/gmain.cpp)
target_link_libraries(zerlin_test_main PUBLIC GTest::gtest GTest::gmock Qt6::Widgets Qt6::Test)
target_include_directories(zerlin_test_main PUBLIC ${CMAKE_SOURCE_DIR}/tests)

function(zerlin_add_test name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE zerlin_test_main ${ARG_LIBS})
  target_compile_definitions(${name} PRIVATE ZERLIN_TEST_DATA_DIR="${CMAKE_SOURCE_DIR}/tests/data"
                                             ZERLIN_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
  set_target_properties(${name} PROPERTIES AUTOMOC ON)
  zerlin_warnings(${name})
  gtest_discover_tests(${name}
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 60
    PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen;ASAN_OPTIONS=detect_leaks=1;UBSAN_OPTIONS=print_stacktrace=1"
               TIMEOUT 300)
endfunction()
