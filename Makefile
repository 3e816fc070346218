# The two entry points: `make run` starts the editor, `make test` runs every test.
# Both install missing Debian packages first and build only what changed.
JOBS ?= $(shell nproc)
BUILD_DIR ?= build
TEST_BUILD_DIR ?= build-test
TSAN_BUILD_DIR ?= build-tsan
CMAKE_FLAGS ?=
# ccache hits survive a clone in another folder when paths inside the tree are made relative.
export CCACHE_BASEDIR := $(CURDIR)

.PHONY: deps build build-test run test tsan bench clean

deps:
	bash tools/setup-deps.sh

$(BUILD_DIR)/CMakeCache.txt:
	cmake -S . -B $(BUILD_DIR) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZERLIN_BUILD_TESTS=OFF $(CMAKE_FLAGS)

build: deps $(BUILD_DIR)/CMakeCache.txt
	cmake --build $(BUILD_DIR) --target zerlin -j $(JOBS)

run: build
	@if [ -z "$$DISPLAY" ] && [ -z "$$WAYLAND_DISPLAY" ] && [ -z "$$QT_QPA_PLATFORM" ]; then \
	  echo "No display found. Start the editor under a virtual display instead:"; \
	  echo "    xvfb-run -a make run"; \
	  exit 1; \
	fi
	./$(BUILD_DIR)/src/zerlin

# Tests build with AddressSanitizer and UndefinedBehaviorSanitizer in a folder of their own,
# lightly optimised with line tables only, which keeps the build short and the traces readable.
$(TEST_BUILD_DIR)/CMakeCache.txt:
	cmake -S . -B $(TEST_BUILD_DIR) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZERLIN_SANITIZE=ON -DZERLIN_BUILD_BENCH=OFF \
	  -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g1 -DNDEBUG" -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O1 -g1 -DNDEBUG" $(CMAKE_FLAGS)

build-test: deps $(TEST_BUILD_DIR)/CMakeCache.txt
	cmake --build $(TEST_BUILD_DIR) -j $(JOBS)

test: build-test
	cd $(TEST_BUILD_DIR) && QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j $(JOBS)

# The programs marked THREADS (target thread_tests, label "threads") under ThreadSanitizer, in a
# folder of their own; the rest of the tree is not built there.
$(TSAN_BUILD_DIR)/CMakeCache.txt:
	cmake -S . -B $(TSAN_BUILD_DIR) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZERLIN_TSAN=ON -DZERLIN_BUILD_BENCH=OFF \
	  -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g1 -DNDEBUG" -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O1 -g1 -DNDEBUG" $(CMAKE_FLAGS)

tsan: deps $(TSAN_BUILD_DIR)/CMakeCache.txt
	cmake --build $(TSAN_BUILD_DIR) --target thread_tests -j $(JOBS)
	cd $(TSAN_BUILD_DIR) && QT_QPA_PLATFORM=offscreen ctest -L threads --output-on-failure -j $(JOBS)

bench: deps
	cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release -DZERLIN_BUILD_TESTS=OFF $(CMAKE_FLAGS)
	cmake --build build-bench -j $(JOBS)

clean:
	rm -rf $(BUILD_DIR) $(TEST_BUILD_DIR) $(TSAN_BUILD_DIR) build-bench
