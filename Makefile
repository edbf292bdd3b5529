# make run   builds the programmer alone and starts it
# make test  builds and runs every test
# make demo  builds and starts the radio simulator and the programmer connected to it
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

# Only the programmer (and the help file it finds beside itself): the tests
# are built by `make test`.
run: configure
	cmake --build $(BUILD) --target qtx750 -j $(JOBS)
	$(BUILD)/bin/qtx750

# The tests on the virtual clock first, one more at a time than there are
# cores (some spend part of their time waiting on the disk or on a child
# process); then the real-time ones all at once: they spend their seconds
# waiting on the radio's clock.
TEST_JOBS ?= $(shell echo $$(( $(JOBS) + 1 )))

test: build
	@cd $(BUILD) && { ctest --output-on-failure -j $(TEST_JOBS) -LE real_time; first=$$?; \
	    ctest --output-on-failure -j 8 -L real_time; second=$$?; [ $$first -eq 0 ] && [ $$second -eq 0 ]; }

# The programmer, the simulator and the tool the demo's hints name.
demo: configure
	cmake --build $(BUILD) --target qtx750 qtx750-radiosim qtx750-cli -j $(JOBS)
	bash scripts/demo.sh $(BUILD)

package: build
	cd $(BUILD) && cpack -G DEB
	@ls -1 $(BUILD)/package/*.deb

package-check: package
	@bash scripts/setup.sh package
	bash scripts/package-smoke.sh $(BUILD)

clean:
	rm -rf $(BUILD)
