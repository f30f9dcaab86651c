# KevoMusic Desktop — the two commands.
#   make run   install what is missing, build, start the demo frontend and the shell
#   make test  install what is missing, build, run every test (unit and end-to-end)
# and, after an edit, make check T=<ctest regex> to rebuild and run some of them.

SHELL := /bin/bash
JOBS ?= $(shell nproc)
DEMO_PORT ?= 47300
# One line a step: the compiler's output goes to a log in the build tree and
# is shown only when the step fails; CMake's own makes do not announce every
# directory they enter and leave.
MAKEFLAGS += --no-print-directory
STEP := tools/logged-step.sh

BUILD_DEPS := build-essential cmake pkg-config gperf \
  libgtk-3-dev libwebkit2gtk-4.1-dev libsoup-3.0-dev glib-networking \
  libcurl4-openssl-dev libsodium-dev libarchive-dev libbrotli-dev nlohmann-json3-dev \
  libx11-dev libxtst-dev libayatana-appindicator3-1

.PHONY: run test check build-test build-demo deps-build deps-test deps-bench bench clean

# The packages of the GStreamer plugins the image carries, read from the
# plugin list itself (its second column), so the two cannot drift.
GSTREAMER_DEPS := $(sort $(shell awk '!/^[[:space:]]*(\#|$$)/ {print $$2}' packaging/gstreamer-plugins.txt))

# What `make package` needs beyond the build: the image tools, and the Debian
# packages whose files the image carries (packaging/README.md).
PACKAGE_DEPS := $(BUILD_DEPS) fuse3 libfuse3-dev libsquashfuse-dev liblz4-dev libzstd-dev \
  squashfs-tools appstream desktop-file-utils minisign binutils libglib2.0-bin libgtk-3-common \
  gsettings-desktop-schemas dconf-gsettings-backend shared-mime-info librsvg2-common \
  $(GSTREAMER_DEPS)

# What `make test` needs: the build, the image checks, and the desktop
# session, bus, key, signing and fuzzing tools of the tests.
TEST_DEPS := $(PACKAGE_DEPS) googletest libgtest-dev libgmock-dev debootstrap zstd \
  xvfb openbox dbus dbus-bin libglib2.0-bin at-spi2-core libatspi2.0-dev iproute2 util-linux \
  xdotool x11-utils minisign openssl libappimage-dev playerctl \
  clang-16 libclang-rt-16-dev libc++-16-dev libc++abi-16-dev llvm-16 $(EXTRA_TEST_DEPS)

# What `make bench` needs beyond the tests: a sound server whose null sink
# plays in real time, for the playback benchmark.
BENCH_DEPS := $(TEST_DEPS) pulseaudio pulseaudio-utils

# Installs the Debian packages that are missing: with apt-get when root,
# otherwise prints the one line to run and stops.
define ensure_packages
	@missing=$$(for p in $(1); do dpkg-query -W -f='$${Status}\n' $$p 2>/dev/null | grep -q '^install ok installed' || echo $$p; done | tr '\n' ' '); \
	if [ -n "$$missing" ]; then \
	  if [ "$$(id -u)" = 0 ]; then \
	    echo "Installing: $$missing"; \
	    apt-get -o DPkg::Lock::Timeout=900 update -qq && DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=900 install -y -qq --no-install-recommends $$missing >/dev/null || exit 1; \
	  else \
	    echo "Missing packages. Run:"; echo "  sudo apt-get install $$missing"; exit 1; \
	  fi; \
	fi
endef

deps-build:
	$(call ensure_packages,$(BUILD_DEPS))

deps-test:
	$(call ensure_packages,$(TEST_DEPS))

deps-bench:
	$(call ensure_packages,$(BENCH_DEPS))

# Every benchmark beside its peer (bench/run.sh); not part of `make test`.
bench: deps-bench
	@bench/run.sh

build-demo: deps-build
	@$(STEP) build/demo/build.log "Building the shell and the demo server in build/demo" bash -c ' \
	  cmake -S . -B build/demo -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKEVO_BUILD_TESTS=OFF \
	    -DKEVO_SHELL_URL=http://127.0.0.1:$(DEMO_PORT) && \
	  cmake --build build/demo -j$(JOBS) --target kevo-desktop kevo-demo-server'

run: build-demo
	@if [ -z "$$DISPLAY" ]; then echo "make run needs a graphical session: DISPLAY is not set."; exit 1; fi
	@tools/run-demo.sh build/demo $(DEMO_PORT)

CONFIGURE_TEST := cmake -S . -B build/test -DCMAKE_BUILD_TYPE=Debug -DKEVO_SANITIZE=ON -DKEVO_WERROR=ON

build-test: deps-test
	@$(STEP) build/test/build.log "Building the test tree in build/test" bash -c ' \
	  $(CONFIGURE_TEST) && cmake --build build/test -j$(JOBS)'

test: build-test
	@JOBS=$(JOBS) tests/run-all.sh build/test

# make check T=<ctest regex>: rebuilds what the matching tests run, then runs
# them (a plain `ctest -R` would run the binaries of the last build).
check: deps-test
	@if [ -z "$(T)" ]; then echo "usage: make check T=<test name or ctest regex>"; exit 1; fi
	@[ -f build/test/CMakeCache.txt ] || $(STEP) build/test/build.log "Configuring build/test" $(CONFIGURE_TEST)
	@JOBS=$(JOBS) tests/run-one.sh build/test '$(T)'

# build/KevoMusic-<version>-x86_64.AppImage from a release build; with
# MINISIGN_KEY=/path/to/release.key (kept outside the repository) and
# RELEASE_URL=<where the update host serves the image> also its signature and
# the release manifest build/latest.json.
.PHONY: package
package:
	$(call ensure_packages,$(PACKAGE_DEPS))
	@MINISIGN_KEY="$(MINISIGN_KEY)" RELEASE_URL="$(RELEASE_URL)" JOBS=$(JOBS) packaging/make-package.sh

clean:
	rm -rf build
