# Two commands matter: `make run` builds the two programs and starts keelwright beside the
# example ship, `make test` builds everything and runs every test.
BUILD ?= build
CMAKE_FLAGS ?=
# As many jobs as the machine has cores (JOBS=2 make ... asks for fewer).
JOBS ?= $(shell nproc 2>/dev/null || getconf _NPROCESSORS_ONLN 2>/dev/null || echo 2)

.PHONY: configure build programs quiet-programs run run-early test windows test-windows dist archives bench picture format check-format clean

configure:
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo $(CMAKE_FLAGS)

build: configure
	cmake --build $(BUILD) -j $(JOBS)

# The two programs and the example ship, without the tests.
programs: configure
	cmake --build $(BUILD) -j $(JOBS) --target keelwright-program keelwright-early example_ship

# The programs built with their output in $(BUILD)/programs.log, shown only when the build
# fails, so that the menu is the first thing on the screen.
quiet-programs:
	@mkdir -p $(BUILD); echo "Building keelwright (the build's output goes to $(BUILD)/programs.log)..."; \
	if ! $(MAKE) --no-print-directory programs > $(BUILD)/programs.log 2>&1; then \
	  cat $(BUILD)/programs.log; exit 1; fi

# The programs end with status 1 when you choose Exit.
run: quiet-programs
	@cd examples && ../$(BUILD)/keelwright || test $$? -eq 1

run-early: quiet-programs
	@cd examples && ../$(BUILD)/keelwright-early || test $$? -eq 1

test: build
	cd $(BUILD) && ctest -j $(JOBS) --output-on-failure

# Every job on the largest models, against the cp floor; RUNS runs after a warm-up.
RUNS ?= 5
bench:
	cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release -DKW_TESTS=OFF
	cmake --build build-bench -j $(JOBS)
	build-bench/kwbench build-bench/keelwright build-bench/keelwright-early $(RUNS)

# keelwright.exe and keelwright-early.exe in build-win/, statically linked.
windows:
	cmake -S . -B build-win -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake -DKW_TESTS=OFF \
	  -DCMAKE_BUILD_TYPE=Release $(CMAKE_FLAGS)
	cmake --build build-win -j $(JOBS)

# The Windows platform checks and every end-to-end test against the .exe files, under Wine.
test-windows: build windows
	tests/windows/run-under-wine.sh $(BUILD)

# The archives of a release, in dist/: keelwright-VERSION-linux-x86_64.tar.gz holds what
# `cmake --install` puts under a prefix, keelwright-VERSION-windows-x64.zip the .exe files with
# the example ship, the README and the manual as text (see cmake/release.cmake), and
# keelwright_ship-VERSION.zip the Blender add-on with both programs inside.
dist: build windows archives

# The archives from the two builds as they stand.
archives:
	rm -rf dist
	cd $(BUILD) && cpack
	cd build-win && cpack
	strip -o $(BUILD)/keelwright-stripped $(BUILD)/keelwright
	cmake -DSOURCE=blender/keelwright_ship \
	  -DOUT=dist/keelwright_ship-$(shell sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' $(BUILD)/CMakeCache.txt).zip \
	  "-DPROGRAMS=linux-x86_64=$(BUILD)/keelwright-stripped;windows-x64=build-win/keelwright.exe" \
	  -P cmake/blender-addon.cmake

# The README's picture of the example ship, docs/ship.svg, drawn by render from the model
# that the README's tags file makes.
picture: build
	rm -rf $(BUILD)/picture && mkdir -p $(BUILD)/picture && cp examples/ship.lwo $(BUILD)/picture/
	printf '10 hardpoint 5\n11 damage 2\n12 pivot KW 1\n' > $(BUILD)/picture/ship.tags
	cd $(BUILD)/picture && $(abspath $(BUILD))/keelwright create --radius 20 --tags ship.tags ship.lwo
	$(BUILD)/keelwright render --size 900 -o docs/ship.svg $(BUILD)/picture/ship.mod

# Lays out every C++ file of the project as .clang-format says; check-format only tells.
format:
	git ls-files '*.cpp' '*.h' | xargs clang-format -i

check-format:
	git ls-files '*.cpp' '*.h' | xargs clang-format --dry-run --Werror

clean:
	rm -rf $(BUILD) build-win build-bench dist
