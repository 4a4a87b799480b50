# Thin wrapper over CMake; every target first installs what is missing.
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?=
# Seconds each fuzz target runs at the end of test-asan.
FUZZ_SECONDS ?= 6
GENERATOR := $(shell command -v ninja >/dev/null 2>&1 && echo "-G Ninja")

.PHONY: all deps build test test-asan test-tsan bench demo clean

all: build

deps:
	@bash scripts/deps.sh

build: deps
	@cmake -S . -B build $(GENERATOR) $(CMAKE_FLAGS) >/dev/null
	@cmake --build build -j $(JOBS)

test: build
	@ctest --test-dir build -j $(JOBS) --output-on-failure

test-asan: deps
	@cmake -S . -B build-asan $(GENERATOR) -DLUAHOST_SANITIZE=address $(CMAKE_FLAGS) >/dev/null
	@cmake --build build-asan -j $(JOBS)
	@ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 ctest --test-dir build-asan -j $(JOBS) --output-on-failure
	@bash scripts/fuzz-smoke.sh build-fuzz $(FUZZ_SECONDS)

test-tsan: deps
	@cmake -S . -B build-tsan $(GENERATOR) -DLUAHOST_SANITIZE=thread $(CMAKE_FLAGS) >/dev/null
	@cmake --build build-tsan -j $(JOBS)
	@TSAN_OPTIONS=halt_on_error=1 ctest --test-dir build-tsan -j $(JOBS) --output-on-failure

bench: build
	@bash bench/run.sh build

demo: build
	@bash examples/demo/run.sh build

clean:
	rm -rf build build-asan build-tsan build-fuzz
