# The two commands a newcomer needs: `make run` and `make test`.
BUILD_DIR ?= build
JOBS ?= $(shell nproc 2>/dev/null || echo 2)

.PHONY: all build run test deps bench pictures clean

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
	rm -rf $(BUILD_DIR)
