# Thin wrapper over CMake/Ninja/CTest. `make run` and `make test` are the two commands of the README.
JOBS    ?= $(shell nproc)
BUILD   ?= build
# Every build of this Makefile treats a compiler warning as an error.
CMAKE    = cmake -G Ninja -Wno-dev -DCMAKE_COMPILE_WARNING_AS_ERROR=ON
# ctest gets three slots per core: a test takes as many as thirds of a core it keeps busy
# (tests/load-*.txt), so tests that mostly wait run beside the busy ones.
SLOTS    = $(shell echo $$((3 * $(JOBS))))
# Xvfb gives the benchmarks that draw a display; each test that needs one starts its own.
XVFB     = $(if $(shell command -v xvfb-run),xvfb-run -a -s "-screen 0 1280x1024x24",)

.PHONY: all deps build test test-main test-asan test-tsan run clean fuzz bench format-check

all: build

deps:
	@scripts/install-deps

$(BUILD)/build.ninja: | deps
	$(CMAKE) -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo

build: deps $(BUILD)/build.ninja
	@ninja -C $(BUILD)

test: test-main test-asan test-tsan

# Every C++ file of the tree is formatted as .clang-format says (clang-format 14).
format-check: deps
	@git ls-files -z '*.cpp' '*.h' '*.cc' | xargs -0 clang-format-14 --dry-run -Werror
	@echo "format-check: every C++ file is formatted"

test-main: build
	cd $(BUILD) && ctest -j$(SLOTS) --output-on-failure

# Every non-GUI target and test under AddressSanitizer and UndefinedBehaviorSanitizer, built with
# clang so the same build also links the fuzz targets with libFuzzer and runs each one briefly.
# Debug keeps the asserts; -O1 keeps the programs small (2 GB for the build where -O0 took 5 GB)
# and makes the same reports, as is usual for AddressSanitizer.
build-asan/build.ninja: | deps
	CC=clang CXX=clang++ $(CMAKE) -S . -B build-asan -DCMAKE_BUILD_TYPE=Debug \
	  -DCMAKE_C_FLAGS=-O1 -DCMAKE_CXX_FLAGS=-O1 -DZO_WITH_GUI=OFF \
	  -DZO_BENCH=OFF -DZO_SANITIZE=address,undefined -DZO_FUZZ=ON

test-asan: deps build-asan/build.ninja
	@ninja -C build-asan
	cd build-asan && ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
	  ctest -j$(SLOTS) --output-on-failure

# Only the threaded tests, under ThreadSanitizer; the camera stress test runs its full minute here.
# The suppressions path is in quotes within TSAN_OPTIONS, whose values otherwise end at a blank.
build-tsan/build.ninja: | deps
	$(CMAKE) -S . -B build-tsan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZO_WITH_GUI=OFF -DZO_BENCH=OFF \
	  -DZO_SANITIZE=thread

test-tsan: deps build-tsan/build.ninja
	@ninja -C build-tsan build.ninja
	@targets=$$(cat build-tsan/threaded-targets.txt); \
	  if [ -n "$$targets" ]; then ninja -C build-tsan $$targets zo-sim zo-cli && \
	  cd build-tsan && ZO_STRESS_SECONDS=60 \
	    TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 suppressions='$(CURDIR)/scripts/tsan.supp'" \
	    setarch $$(uname -m) -R ctest -j$(SLOTS) -L threaded --output-on-failure; \
	  else echo "no threaded tests"; fi

# The main job: the client against the bundled simulated camera.
run: build
	@scripts/run-demo $(BUILD)

bench: build
	@for b in $(BUILD)/bench/bench_*; do echo "== $$b"; $(XVFB) $$b; done

# The libFuzzer targets (clang, ASan+UBSan), for longer runs by hand: build-asan/fuzz/fuzz_*.
fuzz: deps build-asan/build.ninja
	ninja -C build-asan

clean:
	rm -rf $(BUILD) build-asan build-tsan
