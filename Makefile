# Top-level commands. `make test` installs what is missing, configures, builds and runs ctest.
#
# FREERDP=2 or FREERDP=3 chooses the FreeRDP the product is built on; the default is the one the
# system's own archive offers (scripts/freerdp-engine.sh). A build of the other one gets folders
# of its own (build-freerdp3/, ...), so both can stand side by side.
SYSTEM_FREERDP := $(shell scripts/freerdp-engine.sh)
FREERDP    ?= $(SYSTEM_FREERDP)
ENGINE      = $(if $(filter $(SYSTEM_FREERDP),$(FREERDP)),,-freerdp$(FREERDP))
BUILD      ?= build$(ENGINE)
ASAN_BUILD ?= build-asan$(ENGINE)
GCC_BUILD  ?= build-gcc$(ENGINE)
PACKAGE_BUILD ?= build-package$(ENGINE)
FUZZ_BUILD ?= build-fuzz
FUZZ_SECONDS ?= 600
JOBS       ?= $(shell nproc)
CMAKE_ARGS ?=
CONFIGURE   = cmake -S . -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
              -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DKRV_FREERDP=$(FREERDP) \
              $(if $(CI),-DKRV_WERROR=ON) $(CMAKE_ARGS)

.PHONY: deps build build-gcc test test-sanitize test-debian13 fuzz-long package demo format clean

deps:
	@FREERDP=$(FREERDP) scripts/install-deps.sh

build: deps
	$(CONFIGURE) -B $(BUILD)
	cmake --build $(BUILD) -j $(JOBS)

test: build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

# Unit tests, and the tests labelled sanitize, once more under AddressSanitizer and
# UndefinedBehaviorSanitizer.
test-sanitize: deps
	$(CONFIGURE) -B $(ASAN_BUILD) -DKRV_SANITIZE=ON
	cmake --build $(ASAN_BUILD) -j $(JOBS)
	cd $(ASAN_BUILD) && ASAN_OPTIONS=detect_leaks=0 ctest --output-on-failure -j $(JOBS) -L 'unit|sanitize'

# The same sources with the system's default compiler (GCC), warnings as errors; build only.
build-gcc: deps
	cmake -S . -B $(GCC_BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKRV_WERROR=ON \
	  -DKRV_FREERDP=$(FREERDP) $(CMAKE_ARGS)
	cmake --build $(GCC_BUILD) -j $(JOBS)

# Every libFuzzer harness for FUZZ_SECONDS (10 minutes) under AddressSanitizer and
# UndefinedBehaviorSanitizer, as many at once as there are cores; the inputs found that add
# coverage are merged into tests/fuzz/corpus/<harness>/ (commit them). Prints each run's figures.
fuzz-long: deps
	$(CONFIGURE) -B $(FUZZ_BUILD) -DKRV_SANITIZE=ON -DKRV_FUZZ_SECONDS=$(FUZZ_SECONDS) -DKRV_FUZZ_KEEP=ON
	cmake --build $(FUZZ_BUILD) -j $(JOBS) --target fuzzers
	rm -f $(FUZZ_BUILD)/fuzz/*.summary
	cd $(FUZZ_BUILD) && ctest -L fuzz -j $(JOBS) --output-on-failure; status=$$?; \
	  cat fuzz/*.summary; exit $$status

# `make test` on a fresh Debian 13 in a chroot (as root; not part of CI): see the script.
test-debian13:
	scripts/test-debian13.sh

# The Debian package, krvclient_<version>_<arch>.deb in $(PACKAGE_BUILD)/: a product-only build
# (BUILD_TESTING off), which builds nothing of the tests and needs no test library.
package: deps
	$(CONFIGURE) -B $(PACKAGE_BUILD) -DBUILD_TESTING=OFF
	cmake --build $(PACKAGE_BUILD) -j $(JOBS) --target package

# The whole product on this machine as the calling user, without root: with a display the
# client opens there, without one (or DEMO_ARGS=--headless) a headless run prints a summary.
demo: build
	JOBS=$(JOBS) scripts/demo.sh $(DEMO_ARGS) $(BUILD)

format:
	git ls-files '*.cpp' '*.h' '*.c' | xargs clang-format -i

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) $(GCC_BUILD) $(FUZZ_BUILD) $(PACKAGE_BUILD) build-freerdp2 \
	  build-freerdp3 build-asan-freerdp2 build-asan-freerdp3 build-gcc-freerdp2 build-gcc-freerdp3 \
	  build-package-freerdp2 build-package-freerdp3
