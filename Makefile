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

# The tests on the virtual clock first, a test per core; then the real-time
# ones all at once: they spend their seconds waiting on the radio's clock.
test: build
	@cd $(BUILD) && { ctest --output-on-failure -j $(JOBS) -LE real_time; first=$$?; \
	    ctest --output-on-failure -j 8 -L real_time; second=$$?; [ $$first -eq 0 ] && [ $$second -eq 0 ]; }

demo: build
	bash scripts/demo.sh $(BUILD)

package: build
	cd $(BUILD) && cpack -G DEB
	@ls -1 $(BUILD)/package/*.deb

package-check: package
	@bash scripts/setup.sh package
	bash scripts/package-smoke.sh $(BUILD)

clean:
	rm -rf $(BUILD)
