# make test: install what is missing, build the host, win32, sanitizer and fuzz presets, run every test.
.PHONY: all deps host win32 host-asan fuzz test demo bench clean

all: host win32

deps:
	bash scripts/install-deps.sh

host: deps
	cmake --preset host
	cmake --build --preset host

win32: deps
	cmake --preset win32
	cmake --build --preset win32

# The host tests again under AddressSanitizer and UndefinedBehaviorSanitizer.
host-asan: deps
	cmake --preset host-asan
	cmake --build --preset host-asan

# The fuzz targets, each run for 20 seconds by ctest (tests/fuzz/README.md).
fuzz: deps
	cmake --preset fuzz
	cmake --build --preset fuzz

test: host win32 host-asan fuzz
	ctest --preset host
	ctest --preset win32
	ctest --preset host-asan
	ctest --preset fuzz

demo: win32
	bash scripts/demo.sh

# The benchmarks and a summary of their targets (README.md, "Performance"); not part of make test.
bench: deps win32
	cmake --preset bench
	cmake --build --preset bench
	bash bench/run.sh

clean:
	rm -rf build
