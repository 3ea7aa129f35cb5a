# Quick start: `make run` and `make test`. Everything else here serves those two.
SHELL := /bin/bash
.DEFAULT_GOAL := run

JOBS ?= $(shell nproc 2>/dev/null || echo 2)
RELEASE_DIR := build/release
ASAN_DIR := build/asan
FUZZ_DIR := build/fuzz
FUZZ_SECONDS ?= 60
FUZZ_TARGET ?= parse
# Every libFuzzer target fuzz/CMakeLists.txt defines (fuzz_NAME -> NAME).
FUZZ_TARGETS := $(patsubst fuzz_%,%,$(shell tr '()' '  ' < fuzz/CMakeLists.txt | awk '$$1 == "add_executable" { print $$2 }'))
STAMPS := build/.stamps

APT_PACKAGES := build-essential g++ cmake ninja-build pkg-config nlohmann-json3-dev liburiparser-dev libicu-dev \
                libgtest-dev libgmock-dev libbenchmark-dev clang-14 libclang-rt-14-dev time neovim
# node and npm may come from a package that bundles both (nodejs alone);
# install Debian's only when the commands are missing.

.PHONY: run test deps build-release build-asan unit e2e editors vsix install fuzz fuzz-smoke fuzz-session bench bench-scaling \
        bench-features clean
PREFIX ?= /usr/local
VSCODE_DIR := editors/vscode

# --- setup -----------------------------------------------------------------
$(STAMPS)/apt: Makefile
	@mkdir -p $(STAMPS)
	@missing=$$(for p in $(APT_PACKAGES); do dpkg -s $$p >/dev/null 2>&1 || echo $$p; done; \
	  command -v node >/dev/null || echo nodejs; command -v npm >/dev/null || echo npm); \
	if [ -n "$$missing" ]; then \
	  echo "installing: $$missing"; \
	  SUDO=$$( [ "$$(id -u)" = 0 ] || echo sudo ); \
	  $$SUDO apt-get update -qq && DEBIAN_FRONTEND=noninteractive $$SUDO apt-get install -y -qq $$missing; \
	fi
	@touch $@

$(STAMPS)/npm: tests/e2e/package.json tests/e2e/package-lock.json $(STAMPS)/apt
	@mkdir -p $(STAMPS)
	cd tests/e2e && npm ci --no-audit --no-fund --loglevel=error
	@touch $@

# The VS Code extension's packages: its client library, and the grammar
# test and packaging tools (vscode-textmate, vscode-oniguruma, vsce).
$(STAMPS)/npm-vscode: $(VSCODE_DIR)/package.json $(VSCODE_DIR)/package-lock.json $(STAMPS)/apt
	@mkdir -p $(STAMPS)
	cd $(VSCODE_DIR) && npm ci --no-audit --no-fund --loglevel=error
	@touch $@

deps: $(STAMPS)/apt $(STAMPS)/npm $(STAMPS)/npm-vscode

# --- builds ----------------------------------------------------------------
$(RELEASE_DIR)/build.ninja: $(STAMPS)/apt
	cmake -S . -B $(RELEASE_DIR) -G Ninja -DCMAKE_BUILD_TYPE=Release -DVESK_TESTS=OFF -DVESK_BENCH=ON

build-release: $(RELEASE_DIR)/build.ninja
	cmake --build $(RELEASE_DIR) -j $(JOBS)

$(ASAN_DIR)/build.ninja: $(STAMPS)/apt
	cmake -S . -B $(ASAN_DIR) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DVESK_SANITIZE=ON -DVESK_TESTS=ON

build-asan: $(ASAN_DIR)/build.ninja
	cmake --build $(ASAN_DIR) -j $(JOBS)

$(FUZZ_DIR)/build.ninja: $(STAMPS)/apt
	CC=clang-14 CXX=clang++-14 cmake -S . -B $(FUZZ_DIR) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  -DVESK_TESTS=OFF -DVESK_FUZZ=ON

# --- the two commands ------------------------------------------------------
# `check` runs on both examples first: shop should be clean (status 0), broken
# should report its errors (status 1, which is not a failure here). Any other
# status is reported; status 2 (unusable binary or path) stops the run.
run: deps build-release
	@for pair in examples/shop:0 examples/broken:1; do \
	  dir=$${pair%:*}; want=$${pair#*:}; \
	  echo "\$$ vesk-lsp check $$dir"; \
	  $(RELEASE_DIR)/vesk-lsp check $$dir; got=$$?; \
	  echo "# exit status $$got (expected $$want)"; \
	  if [ $$got -eq 2 ]; then exit 2; fi; \
	  if [ $$got -ne $$want ]; then echo "# warning: unexpected exit status for $$dir"; fi; \
	done
	node tests/e2e/transcript.mjs $(RELEASE_DIR)/vesk-lsp examples/shop

test: deps build-asan unit e2e editors fuzz-smoke

unit: build-asan
	ASAN_OPTIONS=detect_leaks=1 ctest --test-dir $(ASAN_DIR) --output-on-failure -j $(JOBS)

e2e: build-asan $(STAMPS)/npm
	cd tests/e2e && VESK_LSP_BIN=$(abspath $(ASAN_DIR))/vesk-lsp node --test --test-concurrency=2 *.test.mjs

# The editor integrations: the TextMate grammar against the lexer (fixtures,
# keyword list, every .vesk file of the repository, long lines), the
# extension's client logic and packaging, and headless Neovim against the
# server.
editors: build-asan $(STAMPS)/npm-vscode
	cd $(VSCODE_DIR) && VESK_LEX_DUMP=$(abspath $(ASAN_DIR))/tests/editors/vesk-lex-dump \
	  node --test --test-concurrency=2 test/*.test.mjs
	tests/editors/nvim/run.sh $(abspath $(ASAN_DIR))/vesk-lsp

# An installable VS Code extension, built from the committed files and the
# installed packages only (no network): build/vesk.vsix.
vsix: $(STAMPS)/npm-vscode
	@mkdir -p build
	cd $(VSCODE_DIR) && node node_modules/@vscode/vsce/vsce package --allow-missing-repository --skip-license \
	  -o $(abspath build)/vesk.vsix

# The release binary into $(DESTDIR)$(PREFIX)/bin (PREFIX=$$HOME/.local for
# your own account). Only the server is built, not the benchmarks.
install: $(RELEASE_DIR)/build.ninja
	cmake --build $(RELEASE_DIR) -j $(JOBS) --target vesk-lsp
	install -d $(DESTDIR)$(PREFIX)/bin
	install -m 755 $(RELEASE_DIR)/vesk-lsp $(DESTDIR)$(PREFIX)/bin/vesk-lsp

# --- fuzzing ---------------------------------------------------------------
# fuzz-smoke: every target briefly (parse 30 s, the others 15 s each).
# fuzz: one target (FUZZ_TARGET, default parse) for FUZZ_SECONDS.
fuzz-smoke: $(FUZZ_DIR)/build.ninja
	cmake --build $(FUZZ_DIR) -j $(JOBS) --target $(addprefix fuzz_,$(FUZZ_TARGETS))
	@for target in $(FUZZ_TARGETS); do \
	  seconds=$$([ $$target = parse ] && echo 30 || echo 15); \
	  scripts/fuzz.sh $(FUZZ_DIR) $$seconds $$target || exit 1; \
	done

fuzz: $(FUZZ_DIR)/build.ninja
	cmake --build $(FUZZ_DIR) -j $(JOBS) --target fuzz_$(FUZZ_TARGET)
	scripts/fuzz.sh $(FUZZ_DIR) $(FUZZ_SECONDS) $(FUZZ_TARGET)

# The session fuzzer runs on the ASan build: a long session's memory faults and
# undefined behaviour then stop the run where they happen instead of passing
# as a lucky result, and the build is the one `make test` already has. Each
# run starts at a new seed unless SESSION_SEED is given; a failure prints its
# seed and keeps its step file under build/session-fuzz for --replay.
# SESSION_LARGE_INSERT sets the size of the occasional large insert;
# SESSION_FLAGS adds options, e.g. --awkward-large (large inserts that are one
# long line or binary bytes).
SESSION_SEED ?= $(shell date +%s)
SESSION_LARGE_INSERT ?= 8192
SESSION_FLAGS ?=
fuzz-session: $(ASAN_DIR)/build.ninja
	cmake --build $(ASAN_DIR) -j $(JOBS) --target vesk-session-fuzz
	@mkdir -p build/session-fuzz
	$(ASAN_DIR)/tests/session/vesk-session-fuzz --seed $(SESSION_SEED) --seconds $(FUZZ_SECONDS) \
	  --large-insert $(SESSION_LARGE_INSERT) --out build/session-fuzz $(SESSION_FLAGS)

# --- benchmarks ------------------------------------------------------------
bench: deps build-release
	scripts/bench.sh $(RELEASE_DIR)

# Time and peak memory at N and 10*N of each input dimension (a few minutes;
# every run has a timeout). SCALING_ARGS passes options, e.g. --only chain.
bench-scaling: deps build-release
	bench/scaling.sh $(RELEASE_DIR) $(SCALING_ARGS)

# Latency of each editor request through the real client on a generated
# 1,000-file project (a minute or two). FEATURES_ARGS: files and samples,
# e.g. FEATURES_ARGS="1000 50".
bench-features: deps build-release
	bench/features_bench.sh $(RELEASE_DIR)/vesk-lsp $(FEATURES_ARGS)

clean:
	rm -rf build
