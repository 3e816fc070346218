# The two entry points: `make run` starts the editor, `make test` runs every test.
# Both install missing Debian packages first and build only what changed.
JOBS ?= $(shell nproc)
BUILD_DIR ?= build
TEST_BUILD_DIR ?= build-test
TSAN_BUILD_DIR ?= build-tsan
CMAKE_FLAGS ?=
# Ninja: a build with nothing to do returns at once, which `make run` relies on.
GENERATOR ?= -G Ninja
# ccache hits survive a clone in another folder when paths inside the tree are made relative.
export CCACHE_BASEDIR := $(CURDIR)
# Debug info would otherwise tie every cache entry to the build folder's absolute path.
export CCACHE_NOHASHDIR := 1
# Precompiled headers are cached only with these.
export CCACHE_SLOPPINESS := pch_defines,time_macros,include_file_mtime,include_file_ctime
# A miss compiles once: the dependency file the compiler writes replaces a preprocessor run of its
# own (measured on a test batch with an empty cache: 4 % over the bare compiler, 2 % in this mode).
export CCACHE_DEPEND := 1

.PHONY: deps build build-test run test build-tsan tsan bench clean fuzz-build fuzz-check fuzz

deps:
	bash tools/setup-deps.sh

$(BUILD_DIR)/CMakeCache.txt:
	cmake -S . -B $(BUILD_DIR) $(GENERATOR) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZERLIN_BUILD_TESTS=OFF $(CMAKE_FLAGS)

build: deps $(BUILD_DIR)/CMakeCache.txt
	cmake --build $(BUILD_DIR) --target zerlin zerlin_synthesis_standin zerlin_rest_standin -j $(JOBS)

# The editor runs against local stand-ins of the synthesis service and of the REST services
# (127.0.0.1 only), each started unless something already answers on its port and stopped when
# the editor exits; `make run` also points the editor's settings at them.
STANDIN_PORT ?= 5020
REST_STANDIN_PORT ?= 5080

run: build
	@if [ -z "$$DISPLAY" ] && [ -z "$$WAYLAND_DISPLAY" ] && [ -z "$$QT_QPA_PLATFORM" ]; then \
	  echo "No display found. Start the editor under a virtual display instead:"; \
	  echo "    xvfb-run -a make run"; \
	  exit 1; \
	fi
	bash tools/run_editor.sh $(BUILD_DIR) $(STANDIN_PORT) $(REST_STANDIN_PORT)

# Tests build with AddressSanitizer and UndefinedBehaviorSanitizer in a folder of their own, with
# line tables only, which keeps the build short and the traces readable; unoptimised, but for the
# audio engine, the stand-in's voice and the model library, whose tests spend their time computing (see
# zerlin_optimise_in_test_build in CMakeLists.txt). They build with clang:
# it compiles the test programs in about a third less time than GCC (its sanitizer runtimes cannot
# be mixed with GCC's, so the whole folder uses it). The editor itself builds with GCC.
TEST_CC ?= clang
TEST_CXX ?= clang++
$(TEST_BUILD_DIR)/CMakeCache.txt:
	cmake -S . -B $(TEST_BUILD_DIR) $(GENERATOR) -DCMAKE_C_COMPILER=$(TEST_CC) -DCMAKE_CXX_COMPILER=$(TEST_CXX) \
	  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZERLIN_SANITIZE=ON -DZERLIN_BUILD_BENCH=OFF -DZERLIN_SHARED_LIBS=ON \
	  -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O0 -g1 -DNDEBUG" -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O0 -g1 -DNDEBUG" $(CMAKE_FLAGS)

# A test folder configured for another compiler is configured afresh: CMake keeps the first one.
build-test: deps
	@if [ -f $(TEST_BUILD_DIR)/CMakeCache.txt ] && ! grep -q "^CMAKE_CXX_COMPILER:[A-Z]*=.*$(TEST_CXX)$$" $(TEST_BUILD_DIR)/CMakeCache.txt; then \
	  echo "$(TEST_BUILD_DIR) was configured for another compiler: configuring it for $(TEST_CXX)"; \
	  rm -rf $(TEST_BUILD_DIR)/CMakeCache.txt $(TEST_BUILD_DIR)/CMakeFiles; \
	fi
	$(MAKE) $(TEST_BUILD_DIR)/CMakeCache.txt
	cmake --build $(TEST_BUILD_DIR) -j $(JOBS)

# The test programs wait on sockets, timers and child processes for about a third of their time:
# twice as many programs as cores fill it (on two cores the run took 272 s instead of 362).
TEST_JOBS ?= $(shell echo $$(( 2 * $(JOBS) )))
test: build-test
	cd $(TEST_BUILD_DIR) && QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j $(TEST_JOBS)
	$(MAKE) fuzz-check

# Fuzzing of the project file readers and the MIDI import (clang + libFuzzer, ASan + UBSan), in a small build of its own.
# `make test` runs each target briefly; `make fuzz` runs them longer (FUZZ_LONG_SECONDS each, in parallel).
# A memory cap well under 2 GB makes a file that asks for too much memory fail the run. The time
# limit per input is generous: the longest pattern a file may hold takes seconds under ASan on a busy machine.
FUZZ_BUILD_DIR ?= build-fuzz
FUZZ_TARGETS := native_project legacy_project score_json midi_file
FUZZ_SECONDS ?= 20
FUZZ_LONG_SECONDS ?= 600
FUZZ_FLAGS ?= -rss_limit_mb=1024 -malloc_limit_mb=512 -timeout=60
# Reproduce a crash: build-fuzz/<target>_fuzzer <file from build-fuzz/artifacts>.

$(FUZZ_BUILD_DIR)/CMakeCache.txt:
	cmake -S fuzz -B $(FUZZ_BUILD_DIR) $(GENERATOR) -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo

fuzz-build: deps $(FUZZ_BUILD_DIR)/CMakeCache.txt
	cmake --build $(FUZZ_BUILD_DIR) -j $(JOBS)
	./$(FUZZ_BUILD_DIR)/make_fuzz_seeds $(FUZZ_BUILD_DIR)/seeds

fuzz-run-%:
	mkdir -p $(FUZZ_BUILD_DIR)/corpus/$* $(FUZZ_BUILD_DIR)/artifacts
	./$(FUZZ_BUILD_DIR)/$*_fuzzer $(FUZZ_FLAGS) -max_total_time=$(FUZZ_SECONDS) -print_final_stats=1 \
	  -artifact_prefix=$(FUZZ_BUILD_DIR)/artifacts/$*- $(FUZZ_BUILD_DIR)/corpus/$* \
	  $(FUZZ_BUILD_DIR)/seeds/$(firstword $(subst _, ,$*)) > $(FUZZ_BUILD_DIR)/$*.log 2>&1 \
	  || { tail -n 60 $(FUZZ_BUILD_DIR)/$*.log; exit 1; }
	@grep -h "stat::number_of_executed_units" $(FUZZ_BUILD_DIR)/$*.log | sed 's/^/$*: /'

fuzz-check: fuzz-build
	$(MAKE) -j 3 $(addprefix fuzz-run-,$(FUZZ_TARGETS))

fuzz: fuzz-build
	$(MAKE) -j 3 FUZZ_SECONDS=$(FUZZ_LONG_SECONDS) $(addprefix fuzz-run-,$(FUZZ_TARGETS))

# The programs marked THREADS (target thread_tests, label "threads") under ThreadSanitizer, in a
# folder of their own; the rest of the tree is not built there.
$(TSAN_BUILD_DIR)/CMakeCache.txt:
	cmake -S . -B $(TSAN_BUILD_DIR) $(GENERATOR) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZERLIN_TSAN=ON -DZERLIN_BUILD_BENCH=OFF -DZERLIN_SHARED_LIBS=ON \
	  -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g1 -DNDEBUG" -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O1 -g1 -DNDEBUG" $(CMAKE_FLAGS)

build-tsan: deps $(TSAN_BUILD_DIR)/CMakeCache.txt
	cmake --build $(TSAN_BUILD_DIR) --target thread_tests -j $(JOBS)

tsan: build-tsan
	cd $(TSAN_BUILD_DIR) && QT_QPA_PLATFORM=offscreen ctest -L threads --output-on-failure -j $(JOBS)

bench: deps
	cmake -S . -B build-bench $(GENERATOR) -DCMAKE_BUILD_TYPE=Release -DZERLIN_BUILD_TESTS=OFF $(CMAKE_FLAGS)
	cmake --build build-bench -j $(JOBS)

clean:
	rm -rf $(BUILD_DIR) $(TEST_BUILD_DIR) $(TSAN_BUILD_DIR) build-bench $(FUZZ_BUILD_DIR)
