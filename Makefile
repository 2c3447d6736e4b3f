# make test: install what is missing, build both presets, run every test.
.PHONY: all deps host win32 test demo bench clean

all: host win32

deps:
	bash scripts/install-deps.sh

host: deps
	cmake --preset host
	cmake --build --preset host

win32: deps
	cmake --preset win32
	cmake --build --preset win32

test: host win32
	ctest --preset host
	ctest --preset win32

demo: win32
	@echo "make demo: the end-to-end demonstration is not built yet."

clean:
	rm -rf build
