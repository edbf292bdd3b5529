# make run   builds and starts the programmer
# make test  builds and runs every test
# make demo  starts the radio simulator and the programmer connected to it
# make package  builds the Debian package into build/package
# make package-check  installs that package (as root) and checks the installed programs
BUILD ?= build
JOBS ?= $(shell nproc 2>/dev/null || echo 2)

.PHONY: all setup configure build run test demo package package-check clean

all: build

setup:
	@bash scripts/setup.sh

configure: setup
	@if [ ! -f $(BUILD)/CMakeCache.txt ]; then cmake -S . -B $(BUILD) -G Ninja; fi

build: configure
	cmake --build $(BUILD) -j $(JOBS)

run: build
	$(BUILD)/bin/qtx750

test: build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

demo: build
	bash scripts/demo.sh $(BUILD)

package: build
	cd $(BUILD) && cpack -G DEB
	@ls -1 $(BUILD)/package/*.deb

package-check: package
	bash scripts/package-smoke.sh $(BUILD)

clean:
	rm -rf $(BUILD)
