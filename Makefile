# Thin wrapper over CMake; every target first installs what is missing.
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?=
# Warnings are errors with WERROR=ON (CI sets it; so does a developer's own cmake line), never by
# default. Every target configures build/ alike, so that `make demo` then `make test` rebuilds
# nothing: a flag that differs between them would change every compile line.
WERROR ?= OFF
# Seconds each fuzz target runs: FUZZ_SMOKE_SECONDS at the end of test-asan, FUZZ_SECONDS in `make fuzz`.
FUZZ_SMOKE_SECONDS ?= 6
FUZZ_SECONDS ?= 60
# Seconds `make soak` runs its hostile peers.
SOAK_SECONDS ?= 120
GENERATOR := $(shell command -v ninja >/dev/null 2>&1 && echo "-G Ninja")
configure = @cmake -S . -B $(1) $(GENERATOR) $(2) $(CMAKE_FLAGS) >/dev/null

.PHONY: all deps build test test-asan test-tsan fuzz soak bench demo tour docs clean

all: build

deps:
	@bash scripts/deps.sh

build: deps
	$(call configure,build,-DLUAHOST_WERROR=$(WERROR))
	@cmake --build build -j $(JOBS)

test: deps
	$(call configure,build,-DLUAHOST_WERROR=$(WERROR))
	@cmake --build build -j $(JOBS)
	@ctest --test-dir build -j $(JOBS) --output-on-failure

test-asan: deps
	$(call configure,build-asan,-DLUAHOST_WERROR=$(WERROR) -DLUAHOST_SANITIZE=address)
	@cmake --build build-asan -j $(JOBS)
	@ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 ctest --test-dir build-asan -j $(JOBS) --output-on-failure
	@WERROR=$(WERROR) bash scripts/fuzz-smoke.sh build-fuzz $(FUZZ_SMOKE_SECONDS)

# The fault campaign, apart from CI: every fuzz target for FUZZ_SECONDS over its corpus, and the soak
# against hostile peers for SOAK_SECONDS.
fuzz: deps
	@WERROR=$(WERROR) bash scripts/fuzz-smoke.sh build-fuzz $(FUZZ_SECONDS)

soak: build
	@bash scripts/soak.sh build $(SOAK_SECONDS)

test-tsan: deps
	$(call configure,build-tsan,-DLUAHOST_WERROR=$(WERROR) -DLUAHOST_SANITIZE=thread)
	@cmake --build build-tsan -j $(JOBS)
	@TSAN_OPTIONS=halt_on_error=1 ctest --test-dir build-tsan -j $(JOBS) --output-on-failure

bench: deps
	$(call configure,build,-DLUAHOST_WERROR=$(WERROR))
	@cmake --build build -j $(JOBS)
	@bash bench/run.sh build

# The demo needs the player alone.
demo: deps
	$(call configure,build,-DLUAHOST_WERROR=$(WERROR))
	@cmake --build build -j $(JOBS) --target luahost
	@bash examples/demo/run.sh build

# The tour needs the player and the maker of its sample bundle; it starts and stops its own servers.
tour: deps
	$(call configure,build,-DLUAHOST_WERROR=$(WERROR))
	@cmake --build build -j $(JOBS) --target luahost tour_bundle
	@bash examples/tour/run.sh build

# The script API reference, from what the binder registers.
docs: deps
	$(call configure,build,-DLUAHOST_WERROR=$(WERROR))
	@cmake --build build -j $(JOBS) --target luahost
	@build/luahost api > docs/api.md

clean:
	rm -rf build build-asan build-tsan build-fuzz
