# The two commands a newcomer needs: `make run` and `make test`.
BUILD_DIR ?= build
JOBS ?= $(shell nproc 2>/dev/null || echo 2)

.PHONY: all build run test test-sanitize fuzz deps bench pictures clean

all: build

$(BUILD_DIR)/CMakeCache.txt:
	cmake -S . -B $(BUILD_DIR) -DCMAKE_BUILD_TYPE=RelWithDebInfo

build: $(BUILD_DIR)/CMakeCache.txt
	cmake --build $(BUILD_DIR) --target plovendarquistrel -j $(JOBS)

run: build
	./$(BUILD_DIR)/plovendarquistrel

# The tests need a few Debian packages; scripts/install-deps adds what is missing.
deps:
	./scripts/install-deps

# Configured again each time, so that tests left out of an earlier plain build
# are picked up once their libraries are installed.
test: deps
	cmake -S . -B $(BUILD_DIR) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPLOVENDARQUISTREL_REQUIRE_TESTS=ON -DPLOVENDARQUISTREL_WERROR=ON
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
		-DPLOVENDARQUISTREL_REQUIRE_TESTS=ON -DPLOVENDARQUISTREL_SANITIZE=ON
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
	cmake -S . -B $(BUILD_DIR) -DCMAKE_BUILD_TYPE=RelWithDebInfo
	cmake --build $(BUILD_DIR) --target benchmarks view_bench -j $(JOBS)
	./$(BUILD_DIR)/bench/benchmarks
	./$(BUILD_DIR)/bench/view_bench

# The screens in docs/screens/, made again by the export. SOURCE_DATE_EPOCH is
# left out so that the committed files carry the export's fixed date.
pictures: deps
	cmake -S . -B $(BUILD_DIR) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPLOVENDARQUISTREL_REQUIRE_EXPORT=ON
	cmake --build $(BUILD_DIR) --target plovendarquistrel -j $(JOBS)
	rm -rf docs/screens
	env -u SOURCE_DATE_EPOCH ./$(BUILD_DIR)/plovendarquistrel --export=docs/screens

clean:
	rm -rf $(BUILD_DIR) $(SANITIZE_BUILD_DIR) $(FUZZ_BUILD_DIR)
