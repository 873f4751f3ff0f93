# Entry points. `make play` and `make test` install what is missing, build and run.
JOBS ?= $(shell nproc)
GEN := -G Ninja
RELEASE_DIR := build/release
TEST_DIR := build/asan
DEMO_DIR := build/demo-game

.PHONY: deps build play play-test test bench fuzz clean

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

test: deps $(TEST_DIR)/build.ninja
	cmake --build $(TEST_DIR) -j $(JOBS)
	cd $(TEST_DIR) && SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy ctest -j $(JOBS) --output-on-failure --timeout 300

bench: build
	@for b in $(RELEASE_DIR)/bin/bench_*; do echo "== $$b"; $$b; done

# Real fuzzing with libFuzzer (clang). FUZZ_SECONDS per target. LeakSanitizer's options for the fuzz
# runs (suppressions and whole stacks) are in tests/fuzz/lsan.options, read from the source root.
FUZZ_SECONDS ?= 60
fuzz: deps
	CC=clang CXX=clang++ cmake -S . -B build/fuzz $(GEN) -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  -DPYREL_SANITIZE=ON -DPYREL_FUZZ=ON
	cmake --build build/fuzz -j $(JOBS)
	@for f in build/fuzz/bin/fuzz_*; do n=$${f##*/fuzz_}; echo "== $$n"; \
	  SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy LSAN_OPTIONS=include=tests/fuzz/lsan.options \
	  $$f -max_total_time=$(FUZZ_SECONDS) -timeout=30 tests/fuzz/corpus/$$n || exit 1; done

clean:
	rm -rf build
