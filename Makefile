# Quick start: `make demo` builds the program alone and renders
# examples/demo.qvn to demo.jpg; `make test` builds and runs every test;
# `make install PREFIX=DIR` builds the program and the library and installs
# them with the header, the pkg-config file, the CMake package, the manual
# page and the documents.
BUILD ?= build
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
PREFIX ?= /usr/local
INSTALL_BUILD ?= build-install

.PHONY: all setup build demo test test-asan test-tsan install clean

all: build

setup:
	@scripts/setup.sh

build: setup
	@cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release -DQV_TESTS=ON -DQV_BENCH=ON -DQV_PYTHON=ON >/dev/null
	@cmake --build $(BUILD) -j $(JOBS)

# The program alone: neither GoogleTest nor Ghostscript is needed.
demo:
	@scripts/setup.sh program
	@cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release -DQV_TESTS=OFF -DQV_BENCH=OFF -DQV_PYTHON=OFF >/dev/null
	@cmake --build $(BUILD) -j $(JOBS) --target qvdraw
	$(BUILD)/qvdraw < examples/demo.qvn > demo.jpg
	@echo "wrote demo.jpg"

test: build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

test-asan: setup
	@cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g" -DQV_SANITIZE=ON >/dev/null
	@cmake --build build-asan -j $(JOBS)
	cd build-asan && ctest --output-on-failure -j $(JOBS)

test-tsan: setup
	@cmake -S . -B build-tsan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g" -DQV_TSAN=ON >/dev/null
	@cmake --build build-tsan -j $(JOBS)
	cd build-tsan && TSAN_OPTIONS=halt_on_error=1 ctest --output-on-failure -j $(JOBS)

# A build of its own without the tests, so that installing needs neither
# GoogleTest nor a build of the tests and benchmarks.
install:
	@cmake -S . -B $(INSTALL_BUILD) -DCMAKE_BUILD_TYPE=Release -DQV_TESTS=OFF -DQV_PYTHON=OFF >/dev/null
	@cmake --build $(INSTALL_BUILD) -j $(JOBS) --target qvdraw qvdraw_shared qvdraw_static
	DESTDIR="$(DESTDIR)" cmake --install $(INSTALL_BUILD) --prefix "$(PREFIX)"

clean:
	rm -rf $(BUILD) build-asan build-tsan build-fuzz $(INSTALL_BUILD) demo.jpg
