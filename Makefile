# Every target does all the set-up it needs on a fresh Debian 12 machine.
BUILD_DIR ?= build
JOBS ?= $(shell nproc)
SEQUENCE ?=

.PHONY: deps configure build sanitize-build run demo test soak bench clean

deps:
	@sh scripts/deps.sh

configure: deps
	@cmake -S . -B $(BUILD_DIR) -DCMAKE_BUILD_TYPE=Release >/dev/null

build: configure
	@cmake --build $(BUILD_DIR) -j $(JOBS)

run: build
	@sh scripts/run.sh $(BUILD_DIR)

demo: build
	@sh scripts/demo.sh $(BUILD_DIR) "$(SEQUENCE)"

# The viewer and the virtual camera with AddressSanitizer and UndefinedBehaviorSanitizer, for the soak run.
sanitize-build: deps
	@cmake -S . -B $(BUILD_DIR)/sanitize -DDCV_SANITIZE=ON -DDCV_TESTS=OFF -DDCV_BENCH=OFF \
		-DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
	@cmake --build $(BUILD_DIR)/sanitize -j $(JOBS) --target depth-cloud-viewer VirtualCamera

test: build sanitize-build
	@cd $(BUILD_DIR) && ctest --output-on-failure -j $(JOBS)

soak: build sanitize-build
	@cd $(BUILD_DIR) && ctest --output-on-failure -L soak

bench: build
	@sh bench/run.sh $(BUILD_DIR)

clean:
	rm -rf $(BUILD_DIR)
