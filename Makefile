# make test: install what is missing, build the host, win32, win64, sanitizer and fuzz presets and the release, run every test.
.PHONY: all deps host win32 win64 host-asan fuzz test test-dist demo bench dist clean

all: host win32 win64

deps:
	bash scripts/install-deps.sh

host: deps
	cmake --preset host
	cmake --build --preset host

win32: deps
	cmake --preset win32
	cmake --build --preset win32

# Keyloom64.dll and the 64-bit programs. Its Wine tests that mix both widths
# take the 32-bit programs from build/win32.
win64: deps
	cmake --preset win64
	cmake --build --preset win64

# The host tests again under AddressSanitizer and UndefinedBehaviorSanitizer.
host-asan: deps
	cmake --preset host-asan
	cmake --build --preset host-asan

# The fuzz targets, each run for 20 seconds by ctest (tests/fuzz/README.md).
fuzz: deps
	cmake --preset fuzz
	cmake --build --preset fuzz

# The builds one after the other, then the presets' tests side by side: each
# group runs on its own (the Wine tests of win32 and win64 in prefixes of
# their own), and each group's output is shown whole once it ends.
TEST_GROUPS := test-host test-win32 test-win64 test-host-asan test-fuzz
.PHONY: $(TEST_GROUPS)

test: host win32 win64 host-asan fuzz dist
	$(MAKE) --no-print-directory -j6 --output-sync=target $(TEST_GROUPS) test-dist

$(TEST_GROUPS):
	ctest --preset $(@:test-%=%)

# The release's tests (tests/dist/), a project of their own over build/dist.
test-dist:
	cmake -S tests/dist -B build/dist-tests -G Ninja >/dev/null
	ctest --test-dir build/dist-tests --output-on-failure -j4

demo: win32 win64 dist
	bash scripts/demo.sh
	bash scripts/demo-tray.sh
	bash scripts/demo-installer.sh

# The benchmarks and a summary of their targets (docs/performance.md); not part of make test.
bench: deps win32 win64
	cmake --preset bench
	cmake --build --preset bench
	bash bench/run.sh

# The release in build/dist: the zip, the installer and SHA256SUMS (dist/README.md).
dist: win32 win64
	python3 dist/package.py

clean:
	rm -rf build
