# The two commands a newcomer needs: `make run` and `make test`.
BUILD_DIR ?= build
JOBS ?= $(shell nproc 2>/dev/null || echo 2)

.PHONY: all build run test test-sanitize fuzz deps bench bench-web pictures deb clean web web-serve web-test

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
	$(MAKE) web-test

# The whole suite again, built with AddressSanitizer and UndefinedBehaviorSanitizer
# (g++), in a build folder of its own. The first finding ends the process that
# made it with a failure, and so fails its test. The real-terminal runs are left
# out: they take minutes on a small machine, and show what the terminals do,
# which the sanitizers do not change.
SANITIZE_BUILD_DIR ?= build-sanitize
SANITIZER_ENV = ASAN_OPTIONS=halt_on_error=1:exitcode=86:detect_leaks=1:strict_string_checks=1:detect_stack_use_after_return=1 \
	UBSAN_OPTIONS=halt_on_error=1:exitcode=86:print_stacktrace=1

test-sanitize: deps
	cmake -S . -B $(SANITIZE_BUILD_DIR) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=g++ \
		-DPLOVENDARQUISTREL_REQUIRE_TESTS=ON $(EVERY_PART) -DPLOVENDARQUISTREL_SANITIZE=ON
	cmake --build $(SANITIZE_BUILD_DIR) -j $(JOBS)
	$(SANITIZER_ENV) ctest --test-dir $(SANITIZE_BUILD_DIR) --output-on-failure -j $(JOBS) --timeout 300 \
		--label-exclude realterm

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

# The session benchmark sets the program against the build of an earlier
# commit, made once in a git worktree of its own under the build folder and
# configured with the same flags; SESSION_RUNS runs of each, taking turns.
BASELINE_COMMIT ?= eef90c1
BASELINE_DIR = $(BUILD_DIR)/baseline-$(BASELINE_COMMIT)
SESSION_RUNS ?= 5

bench: deps
	$(CONFIGURE)
	cmake --build $(BUILD_DIR) --target benchmarks view_bench start_up_bench session_bench plovendarquistrel -j $(JOBS)
	test -e $(BASELINE_DIR)/src/.git || git worktree add --detach $(BASELINE_DIR)/src $(BASELINE_COMMIT)
	cmake -S $(BASELINE_DIR)/src -B $(BASELINE_DIR)/build -DCMAKE_BUILD_TYPE=RelWithDebInfo \
		-DPLOVENDARQUISTREL_WERROR=ON -DPLOVENDARQUISTREL_TESTS=OFF
	cmake --build $(BASELINE_DIR)/build --target plovendarquistrel -j $(JOBS)
	./$(BUILD_DIR)/bench/benchmarks
	./$(BUILD_DIR)/bench/view_bench
	./$(BUILD_DIR)/bench/start_up_bench
	./$(BUILD_DIR)/bench/session_bench $(BUILD_DIR)/plovendarquistrel $(BASELINE_DIR)/build/plovendarquistrel $(SESSION_RUNS)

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

# The web edition (README "On a web page"): the page's font from the native
# build's tool (libansilove), then the module and the page by emscripten, in
# build-web/ (web/CMakeLists.txt gives emscripten's optimizer its NODE_PATH).
WEB_BUILD_DIR ?= build-web
WEB_PORT ?= 8437

web:
	./scripts/install-deps web
	$(CONFIGURE) -DPLOVENDARQUISTREL_PICTURES=ON
	cmake --build $(BUILD_DIR) --target font_file plovendarquistrel -j $(JOBS)
	emcmake cmake -S . -B $(WEB_BUILD_DIR) -DCMAKE_BUILD_TYPE=MinSizeRel -DPLOVENDARQUISTREL_WERROR=ON \
		-DPLOVENDARQUISTREL_FONT_TOOL=$(abspath $(BUILD_DIR))/font_file
	cmake --build $(WEB_BUILD_DIR) -j $(JOBS)

# On 127.0.0.1 only; WEB_PORT=0 takes any free port.
web-serve: web
	node scripts/web-serve.mjs $(WEB_BUILD_DIR) $(WEB_PORT)

# The core's suites under node, then the page in headless Chromium
# (web/test/, with the terminal edition of $(BUILD_DIR) as the yardstick).
web-test: web
	cmake --build $(WEB_BUILD_DIR) --target web_test_suites -j $(JOBS)
	ctest --test-dir $(WEB_BUILD_DIR)/web --output-on-failure -j $(JOBS) --timeout 300
	cd web && npm ci --no-audit --no-fund --loglevel=error
	cd web && PLOVENDARQUISTREL_WEB_BUILD=$(abspath $(WEB_BUILD_DIR)) \
		PLOVENDARQUISTREL_BINARY=$(abspath $(BUILD_DIR))/plovendarquistrel node --test test/*.test.mjs

# The web edition's budgets, measured in headless Chromium over BENCH_WEB_RUNS
# whole requests.
BENCH_WEB_RUNS ?= 5
bench-web: web
	cd web && npm ci --no-audit --no-fund --loglevel=error
	PLOVENDARQUISTREL_WEB_BUILD=$(abspath $(WEB_BUILD_DIR)) node bench/web/budgets.mjs $(BENCH_WEB_RUNS)

clean:
	rm -rf $(BUILD_DIR) $(SANITIZE_BUILD_DIR) $(FUZZ_BUILD_DIR) $(WEB_BUILD_DIR)
