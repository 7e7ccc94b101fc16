# Every target does all the set-up it needs on a fresh Debian 12 machine.
BUILD_DIR ?= build
JOBS ?= $(shell nproc)
SEQUENCE ?=

.PHONY: deps configure build run demo test bench clean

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

test: build
	@cd $(BUILD_DIR) && ctest --output-on-failure -j $(JOBS)

bench: build
	@sh bench/run.sh $(BUILD_DIR)

clean:
	rm -rf $(BUILD_DIR)
