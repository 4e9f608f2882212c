# Two commands for a newcomer: `make run` and `make test`. Everything else is a part of them.
SHELL := /bin/bash
JOBS ?= $(shell nproc)
FUZZ_SECONDS ?= 60
# Where `make install` puts the program; DESTDIR, when set, stages the tree below it.
PREFIX ?= /usr/local

.PHONY: all deps build run dev test unit-test ui-test window-test e2e bench windows-test format clean
.PHONY: install uninstall package install-test
.PHONY: fuzz fuzz-smoke

all: build

deps:
	@scripts/install-deps.sh base

build: deps
	@cmake --preset release >/dev/null
	@cmake --build --preset release -j $(JOBS)

run: build
	@scripts/with-display.sh build/clipsqueeze

# The page from the Vite dev server with hot reload, shown by a debug build of the program.
dev: deps
	@cmake --preset dev >/dev/null
	@cmake --build --preset dev -j $(JOBS)
	@scripts/dev.sh

test: deps build unit-test ui-test window-test e2e windows-test install-test fuzz-smoke
	@echo "All test suites passed."

unit-test: deps
	@cmake --preset asan >/dev/null
	@cmake --build --preset asan -j $(JOBS)
	@ctest --preset asan -L unit -j $(JOBS)

ui-test: deps
	@cd ui && npm test --silent
	@cd ui && npm run --silent test:browser
	@cd ui && npm run --silent budget

window-test: build
	@scripts/with-display.sh tests/window/run.sh

e2e: build
	@scripts/with-display.sh e2e/run.sh

bench: deps build
	@bench/run.sh

# The release build installed under $(DESTDIR)$(PREFIX); `make uninstall` with the same two
# removes it again (it reads the manifest the install left in lib/clipsqueeze).
install: build
	@DESTDIR="$(DESTDIR)" cmake --install build --prefix "$(PREFIX)"

uninstall:
	@DESTDIR="$(DESTDIR)" cmake -DPREFIX="$(PREFIX)" -P cmake/uninstall.cmake

# build/clipsqueeze_<version>_<arch>.deb, installing under /usr.
package: build
	@packaging/build-deb.sh build

install-test: build
	@scripts/with-display.sh tests/install/run.sh

# Each parser of outside input under libFuzzer for FUZZ_SECONDS; the smoke run is part of test.
fuzz: deps
	@scripts/fuzz.sh $(FUZZ_SECONDS)

fuzz-smoke: deps
	@scripts/fuzz.sh 5

windows-test: deps
	@scripts/install-deps.sh windows
	@windows/test.sh

format:
	@git ls-files '*.cpp' '*.hpp' | xargs clang-format -i

clean:
	@rm -rf build ui/dist
