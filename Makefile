# The two commands a newcomer needs: `make run` and `make test`.
BUILD_DIR ?= build
JOBS ?= $(shell nproc 2>/dev/null || echo 2)

.PHONY: all build run test test-sanitize fuzz deps bench pictures deb clean

all: build

# One build folder for `make`, `make run`, `make test`, `make bench`,
# `make pictures` and `make deb`, configured with the same compiler flags each
# time (warnings as errors, as in CI), so that going from one to another builds
# nothing again. The optional parts are asked for by the targets that need them;
# asking for a part that a plain `make` already found changes no flag.
CONFIGURE = cmake -S . -B $(BUILD_DIR) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPLOVENDARQUISTREL_WERROR=ON
EVERY_PART = -DPLOVENDARQUISTREL_TELNET=ON -DPLOVENDARQUISTREL_PICTURES=ON

$(BUILD_DIR)/CMakeCache.txt:
	$(CONFIGURE)

# The door, and the pictures program when its libraries are there.
build: $(BUILD_DIR)/CMakeCache.txt
	cmake --build $(BUILD_DIR) --target programs -j $(JOBS)

run: build
	./$(BUILD_DIR)/plovendarquistrel

# The tests need a few Debian packages; scripts/install-deps adds what is missing.
deps:
	./scripts/install-deps

# Configured again each time, so that tests left out of an earlier plain build
# are picked up once their libraries are installed.
test: deps
	$(CONFIGURE) -DPLOVENDARQUISTREL_REQUIRE_TESTS=ON $(EVERY_PART)
	cmake --build $(BUILD_DIR) -j $(JOBS)
	ctest --test-dir $(BUILD_DIR) --output-on-failure -j $(JOBS) --timeout 300

# The whole suite again, built with AddressSanitizer and UndefinedBehaviorSanitizer
# (g++), in a build folder of its own. The first finding ends the process that
# made it with a failure, and so fails its test.
SANITIZE_BUILD_DIR ?= build-sanitize
SANITIZER_ENV = ASAN_OPTIONS=halt_on_error=1:exitcode=86:detect_leaks=1:strict_string_checks=1:detect_stack_use_after_return=1 \
	UBSAN_OPTIONS=halt_on_error=1:exitcode=86:print_stacktrace=1

test-sanitize: deps
	cmake -S . -B $(SANITIZE_BUILD_DIR) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=g++ \
		-DPLOVENDARQUISTREL_REQUIRE_TESTS=ON $(EVERY_PART) -DPLOVENDARQUISTREL_SANITIZE=ON
	cmake --build $(SANITIZE_BUILD_DIR) -j $(JOBS)
	$(SANITIZER_ENV) ctest --test-dir $(SANITIZE_BUILD_DIR) --output-on-failure -j $(JOBS) --timeout 300

# The libFuzzer targets in fuzz/, built with clang in a build folder of their
# own, each run over its corpus for its share of FUZZ_SECONDS.
FUZZ_BUILD_DIR ?= build-fuzz
FUZZ_CXX ?= clang++-16
FUZZ_SECONDS ?= 90

fuzz:
	./scripts/install-deps fuzz
	cmake -S . -B $(FUZZ_BUILD_DIR) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=$(FUZZ_CXX) \
		-DPLOVENDARQUISTREL_FUZZ=ON -DPLOVENDARQUISTREL_TESTS=OFF
	cmake --build $(FUZZ_BUILD_DIR) -j $(JOBS)
	./scripts/run-fuzz $(FUZZ_BUILD_DIR) $(FUZZ_SECONDS)

bench: deps
	$(CONFIGURE)
	cmake --build $(BUILD_DIR) --target benchmarks view_bench -j $(JOBS)
	./$(BUILD_DIR)/bench/benchmarks
	./$(BUILD_DIR)/bench/view_bench

# The screens in docs/screens/, made again by the pictures program.
# SOURCE_DATE_EPOCH is left out so that the committed files carry its fixed date.
pictures: deps
	$(CONFIGURE) -DPLOVENDARQUISTREL_PICTURES=ON
	cmake --build $(BUILD_DIR) --target plovendarquistrel-pictures -j $(JOBS)
	rm -rf docs/screens
	env -u SOURCE_DATE_EPOCH ./$(BUILD_DIR)/plovendarquistrel-pictures docs/screens

# The Debian packages plovendarquistrel and plovendarquistrel-pictures, in
# $(BUILD_DIR)/packages/, with telnet and the pictures in them.
deb: deps
	$(CONFIGURE) $(EVERY_PART)
	cmake --build $(BUILD_DIR) --target deb -j $(JOBS)

clean:
	rm -rf $(BUILD_DIR) $(SANITIZE_BUILD_DIR) $(FUZZ_BUILD_DIR)
