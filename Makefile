# Every target does all the set-up it needs on a fresh Debian 12 machine.
BUILD_DIR ?= build
JOBS ?= $(shell nproc)
SEQUENCE ?=
PREFIX ?= /usr/local

.PHONY: deps format function-lengths configure build sanitize-build tsan-build fuzz-build run demo install package test soak bench clean

deps:
	@sh scripts/deps.sh

# Every tracked C++ file as .clang-format has it; the tests check that none differs.
format: deps
	@sh scripts/format.sh .

# Every function of the program, outside tests/, within 60 lines; the tests check it too.
function-lengths: deps
	@python3 scripts/function-lengths.py .

configure: deps
	@cmake -S . -B $(BUILD_DIR) -DCMAKE_BUILD_TYPE=Release >/dev/null

build: configure
	@cmake --build $(BUILD_DIR) -j $(JOBS)

run: build
	@sh scripts/run.sh $(BUILD_DIR)

demo: build
	@sh scripts/demo.sh $(BUILD_DIR) "$(SEQUENCE)"

# Below $(DESTDIR) when that is set; through sudo when the folder is not ours to write.
install: build
	@sh scripts/install.sh $(BUILD_DIR) $(PREFIX)

# $(BUILD_DIR)/depth-cloud-viewer_<version>_<architecture>.deb
package: build
	@cd $(BUILD_DIR) && cpack -G DEB

# The viewer and the virtual camera with AddressSanitizer and UndefinedBehaviorSanitizer, for the soak run.
sanitize-build: deps
	@cmake -S . -B $(BUILD_DIR)/sanitize -DDCV_SANITIZE=ON -DDCV_TESTS=OFF -DDCV_BENCH=OFF \
		-DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
	@cmake --build $(BUILD_DIR)/sanitize -j $(JOBS) --target depth-cloud-viewer VirtualCamera

# The viewer and the virtual camera with ThreadSanitizer, for the check of the frame worker.
tsan-build: deps
	@cmake -S . -B $(BUILD_DIR)/tsan -DDCV_TSAN=ON -DDCV_TESTS=OFF -DDCV_BENCH=OFF \
		-DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
	@cmake --build $(BUILD_DIR)/tsan -j $(JOBS) --target depth-cloud-viewer VirtualCamera

# The recording reader under libFuzzer, built with clang, for the bounded fuzz run of the tests.
fuzz-build: deps
	@cmake -S . -B $(BUILD_DIR)/fuzz -DCMAKE_CXX_COMPILER=clang++ -DDCV_FUZZ=ON -DDCV_TESTS=OFF -DDCV_BENCH=OFF \
		-DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
	@cmake --build $(BUILD_DIR)/fuzz -j $(JOBS) --target recording_fuzzer

test: build sanitize-build tsan-build fuzz-build
	@cd $(BUILD_DIR) && ctest --output-on-failure -j $(JOBS)

soak: build sanitize-build
	@cd $(BUILD_DIR) && ctest --output-on-failure -L soak

bench: build
	@sh bench/run.sh $(BUILD_DIR)

clean:
	rm -rf $(BUILD_DIR)
