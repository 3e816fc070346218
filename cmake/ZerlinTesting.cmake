# zerlin_add_test(<name> SOURCES ... [LIBS ...] [THREADS])
# One GoogleTest executable per area; the shared main creates the Qt application first.
# THREADS marks a program whose tests share data between threads: its tests get the label
# "threads" and the program joins the `thread_tests` target, which `make tsan` builds and runs
# under ThreadSanitizer.
find_package(GTest REQUIRED)

add_library(zerlin_test_main STATIC ${CMAKE_SOURCE_DIR}/tests/support/gmain.cpp)
# audio_graph brings JUCE's headers and definitions to every test program, as many fixtures reach the engine.
target_link_libraries(zerlin_test_main PUBLIC GTest::gtest GTest::gmock Qt6::Widgets Qt6::Test Qt6::Network audio_graph)
target_include_directories(zerlin_test_main PUBLIC ${CMAKE_SOURCE_DIR}/tests)
# ThreadSanitizer stops the test at the first report. Qt, gRPC and the C++ runtime come
# uninstrumented from Debian; the suppressions name the reports that stem from inside them.
# The sanitizers' options are built into the test main (see gmain.cpp): a test's ENVIRONMENT
# property holds one variable safely, as a list it loses the properties that follow it.
# die_after_fork=0: once QProcess has started a program, ThreadSanitizer takes the test process itself
# for the child of a multi-threaded fork (Qt starts the child in a way it cannot follow) and stops
# it at the next thread start; nothing of ours starts threads in a child.
set(ZERLIN_TSAN_OPTIONS
  "halt_on_error=1 second_deadlock_stack=1 die_after_fork=0 suppressions=${CMAKE_SOURCE_DIR}/tests/support/tsan.supp")
target_compile_definitions(zerlin_test_main PRIVATE ZERLIN_TSAN_OPTIONS="${ZERLIN_TSAN_OPTIONS}")
# An object of its own, linked into every program: a static library's member would be left out of
# a program that brings its own main.
add_library(zerlin_test_sanitizer_defaults OBJECT ${CMAKE_SOURCE_DIR}/tests/support/sanitizer_defaults.cpp)
target_compile_definitions(zerlin_test_sanitizer_defaults PRIVATE ZERLIN_TSAN_OPTIONS="${ZERLIN_TSAN_OPTIONS}")

# What every test body is compiled with; the shared precompiled header must be built the same way.
function(zerlin_test_body_options target)
  target_compile_definitions(${target} PRIVATE ZERLIN_TEST_DATA_DIR="${CMAKE_SOURCE_DIR}/tests/data"
                                               ZERLIN_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
  zerlin_warnings(${target})
  # In a unity batch every test file is an included file, so GCC takes a fixture from an
  # anonymous namespace for one declared in a header and warns about each test made from it.
  if(CMAKE_UNITY_BUILD AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    target_compile_options(${target} PRIVATE -Wno-subobject-linkage)
  endif()
  # Test bodies: unoptimised; the libraries under test keep the build's optimisation. Measured on a
  # unity batch of eight test files: -O1 took twice the CPU time, most of it in instrumented gtest code.
  target_compile_options(${target} PRIVATE -O0)
  # Under AddressSanitizer and UndefinedBehaviorSanitizer the test bodies themselves are not
  # instrumented (the code under test is, and the runtime still watches every allocation): measured
  # on a unity batch, the instrumentation of gtest's expanded macros took 38 % of its compile time.
  # ThreadSanitizer keeps them: it sees a race only where both sides are instrumented.
  # ZERLIN_ASAN_BUILD tells the test code what __SANITIZE_ADDRESS__ no longer does there.
  if(ZERLIN_SANITIZE)
    target_compile_options(${target} PRIVATE -fno-sanitize=all)
    target_compile_definitions(${target} PRIVATE ZERLIN_ASAN_BUILD=1)
  endif()
endfunction()

# One precompiled header for every test program, built once (clang only). A test batch spends most
# of its time parsing gtest, Qt's widgets and JUCE; with the header a batch of eight view tests took
# half the CPU time, a batch of plain utility tests a third less. GCC's headers are not shared this
# way: it rebuilds or ignores one whose flags differ, so the ThreadSanitizer build goes without.
set(ZERLIN_TEST_PCH OFF)
if(ZERLIN_PCH AND CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
  set(ZERLIN_TEST_PCH ON)
  # Qt's test library defines each program's own folders, which would make the header fit one
  # program only; nothing here reads them (no QFINDTESTDATA).
  get_target_property(_qt_test_defs Qt6::Test INTERFACE_COMPILE_DEFINITIONS)
  list(FILTER _qt_test_defs EXCLUDE REGEX "^QT_TESTCASE_(BUILD|SOURCE)DIR=")
  set_target_properties(Qt6::Test PROPERTIES INTERFACE_COMPILE_DEFINITIONS "${_qt_test_defs}")
  # An executable like the test programs (the same position-independent code flags), with no tests.
  add_executable(zerlin_test_pch ${CMAKE_SOURCE_DIR}/tests/support/pch_anchor.cpp)
  target_link_libraries(zerlin_test_pch PRIVATE zerlin_test_main)
  zerlin_test_body_options(zerlin_test_pch)
  target_precompile_headers(zerlin_test_pch PRIVATE ${ZERLIN_PCH_DIR}/test_pch.h)
endif()

function(zerlin_add_test name)
  cmake_parse_arguments(ARG "THREADS" "" "SOURCES;LIBS" ${ARGN})
  set(label_args)
  if(ARG_THREADS)
    set(label_args LABELS threads)
    set_property(GLOBAL APPEND PROPERTY ZERLIN_THREAD_TEST_TARGETS ${name})
  endif()
  add_executable(${name} ${ARG_SOURCES} $<TARGET_OBJECTS:zerlin_test_sanitizer_defaults>)
  target_link_libraries(${name} PRIVATE zerlin_test_main ${ARG_LIBS})
  set_target_properties(${name} PROPERTIES AUTOMOC ON)
  zerlin_test_body_options(${name})
  if(ZERLIN_TEST_PCH)
    target_precompile_headers(${name} REUSE_FROM zerlin_test_pch)
    # Most programs' moc file is empty: loading the header would cost it more than it parses.
    set_source_files_properties(${CMAKE_CURRENT_BINARY_DIR}/${name}_autogen/mocs_compilation.cpp
                                PROPERTIES SKIP_PRECOMPILE_HEADERS ON)
  endif()
  # One CTest entry per program: the whole program runs in one process, which is how the tests must
  # pass (each leaves singletons and toasts as it found them) and saves a process start per case.
  add_test(NAME ${name} COMMAND ${name} --gtest_brief=1)
  set_tests_properties(${name} PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen" TIMEOUT 1200 ${label_args})
endfunction()
