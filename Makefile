# Entry points. `make play` and `make test` install what is missing, build and run.
JOBS ?= $(shell nproc)
GEN := -G Ninja
RELEASE_DIR := build/release
TEST_DIR := build/asan
DEMO_DIR := build/demo-game
FUZZ_DIR := build/fuzz
TSAN_DIR := build/tsan
# What every fuzz run is given: no display or sound card, and LeakSanitizer's options for the fuzz
# runs, in tests/fuzz/lsan.options, read from the source root.
FUZZ_ENV := SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy UBSAN_OPTIONS=print_stacktrace=1 \
  LSAN_OPTIONS=include=tests/fuzz/lsan.options

.PHONY: deps build play play-test test tsan-test bench fuzz fuzz-build fuzz-replay clean

deps:
	@bash scripts/setup.sh

$(RELEASE_DIR)/build.ninja: | deps
	cmake -S . -B $(RELEASE_DIR) $(GEN) -DCMAKE_BUILD_TYPE=Release -DPYREL_TESTS=OFF -DPYREL_BENCH=ON

build: deps $(RELEASE_DIR)/build.ninja
	cmake --build $(RELEASE_DIR) -j $(JOBS)

# Builds the demo game's folder with the data writers and starts the player in it.
play: build
	$(RELEASE_DIR)/bin/make_demo $(DEMO_DIR)
	cd $(DEMO_DIR) && ../../$(RELEASE_DIR)/bin/pyrel

# The same demo in test play: the function keys of the game's author (F3, F7, F8 held, F9, F11).
play-test: build
	$(RELEASE_DIR)/bin/make_demo $(DEMO_DIR)
	cd $(DEMO_DIR) && ../../$(RELEASE_DIR)/bin/pyrel Test_Of_Main

$(TEST_DIR)/build.ninja: | deps
	cmake -S . -B $(TEST_DIR) $(GEN) -DCMAKE_BUILD_TYPE=Debug -DPYREL_SANITIZE=ON -DPYREL_WERROR=ON \
	  -DCMAKE_CXX_FLAGS_DEBUG="-O1 -g"

# The whole suite under GCC's sanitizers, then every fuzz target over its corpus under clang's: each
# compiler's ASan and UBSan see faults the other misses (clang reports a pointer formed past the end
# of an empty vector, GCC does not), and the fuzz corpora hold the inputs that once found such faults.
# Last, the test programs that start threads under clang's ThreadSanitizer.
test: deps $(TEST_DIR)/build.ninja
	cmake --build $(TEST_DIR) -j $(JOBS)
	cd $(TEST_DIR) && SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy ctest -j $(JOBS) --output-on-failure --timeout 300
	$(MAKE) --no-print-directory fuzz-replay
	$(MAKE) --no-print-directory tsan-test

# The test programs that start threads (the list is in tests/CMakeLists.txt), built with clang's
# ThreadSanitizer and run with its options from there: the first report fails the test.
$(TSAN_DIR)/build.ninja: | deps
	CC=clang CXX=clang++ cmake -S . -B $(TSAN_DIR) $(GEN) -DCMAKE_BUILD_TYPE=Debug -DPYREL_TSAN=ON \
	  -DCMAKE_CXX_FLAGS_DEBUG="-O1 -g" -DCMAKE_C_FLAGS_DEBUG="-O1 -g"

tsan-test: deps $(TSAN_DIR)/build.ninja
	cmake --build $(TSAN_DIR) -j $(JOBS) --target tsan_tests
	cd $(TSAN_DIR) && SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy ctest -j $(JOBS) --output-on-failure --timeout 300

bench: build
	@for b in $(RELEASE_DIR)/bin/bench_*; do echo "== $$b"; $$b; done

# The fuzz targets, built with clang as libFuzzer programs under ASan and UBSan. Only the fuzz
# programs are built: the test programs have their own build above.
$(FUZZ_DIR)/build.ninja: | deps
	CC=clang CXX=clang++ cmake -S . -B $(FUZZ_DIR) $(GEN) -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  -DPYREL_SANITIZE=ON -DPYREL_FUZZ=ON

fuzz-build: deps $(FUZZ_DIR)/build.ninja
	cmake --build $(FUZZ_DIR) -j $(JOBS) --target fuzz_targets

# Every fuzz target runs each input of its corpus once (no mutations); the first report fails.
fuzz-replay: fuzz-build
	@for f in $(FUZZ_DIR)/bin/fuzz_*; do n=$${f##*/fuzz_}; echo "== clang replay: $$n"; \
	  $(FUZZ_ENV) $$f -runs=0 -timeout=30 -artifact_prefix=$(FUZZ_DIR)/ tests/fuzz/corpus/$$n || exit 1; done

# Real fuzzing with libFuzzer (clang). FUZZ_SECONDS per target. libFuzzer writes the inputs it finds
# into the first corpus folder only: that is one under the build folder, and the repository's corpus
# is read as seeds, so a run never changes the source tree. Inputs worth keeping are copied over by hand.
FUZZ_SECONDS ?= 60
fuzz: fuzz-build
	@for f in $(FUZZ_DIR)/bin/fuzz_*; do n=$${f##*/fuzz_}; echo "== $$n"; mkdir -p $(FUZZ_DIR)/corpus/$$n; \
	  $(FUZZ_ENV) $$f -max_total_time=$(FUZZ_SECONDS) -timeout=30 -artifact_prefix=$(FUZZ_DIR)/ \
	    $(FUZZ_DIR)/corpus/$$n tests/fuzz/corpus/$$n || exit 1; done

clean:
	rm -rf build
