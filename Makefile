# Two commands do everything on a fresh Debian 12 machine:
#   make run    installs what is missing, builds, and starts Kalvor
#   make test   installs what is missing, builds, and runs every test headless
BUILD ?= build
GENERATOR ?= Ninja
# locales: the locale sources from which a test generates a comma-decimal locale.
PACKAGES = cmake ninja-build g++ ccache pkg-config qt6-base-dev \
           qt6-svg-dev libgl-dev libgtest-dev libgmock-dev googletest libbenchmark-dev locales \
           libcli11-dev
# The firmware and its simulator test.
PACKAGES += gcc-avr avr-libc binutils-avr libsimavr-dev libelf-dev
# Installing and packaging: the desktop validators, the MIME compiler, the
# man page formatter and what CPack's Debian generator runs.
PACKAGES += desktop-file-utils appstream shared-mime-info man-db file dpkg-dev qt6-qpa-plugins lintian
# The fuzzing build: Debian's clang and its libFuzzer.
PACKAGES += clang libclang-rt-14-dev
# Sound tracks: decoding, the sound card, and a sound server whose null sink
# the audio tests play into.
PACKAGES += libsndfile1-dev qt6-multimedia-dev pulseaudio
# The windows' placement is tested on a real X server with a window manager.
PACKAGES += xvfb openbox x11-utils
# Live controls: game controllers and joysticks, MIDI through the ALSA sequencer.
PACKAGES += libsdl2-dev libasound2-dev
SUDO := $(shell [ "$$(id -u)" = 0 ] || echo sudo)

.PHONY: all deps build run test test-tsan bench lint clean package fuzz

all: build

deps:
	@missing=""; for p in $(PACKAGES); do \
	  dpkg-query -W -f='$${Status}' $$p 2>/dev/null | grep -q "ok installed" || missing="$$missing $$p"; \
	done; \
	if [ -n "$$missing" ]; then \
	  echo "Installing:$$missing"; \
	  $(SUDO) apt-get update -q && DEBIAN_FRONTEND=noninteractive $(SUDO) apt-get install -y -q $$missing; \
	fi

$(BUILD)/build.ninja: CMakeLists.txt
	cmake -S . -B $(BUILD) -G $(GENERATOR) -DCMAKE_BUILD_TYPE=RelWithDebInfo

build: deps $(BUILD)/build.ninja
	cmake --build $(BUILD)

# Starts the editor with the demo robot, whose port Comm1 is the built-in
# virtual controller, so no hardware is needed. The program copies the demo
# into a folder of the build on its first run, so saving never changes the
# checkout.
run: build
	./$(BUILD)/src/kalvor --config-dir $(BUILD)/run-config

test: build
	cd $(BUILD) && QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j2 --timeout 300

bench: build
	@for b in $(BUILD)/bench/bench_*; do [ -x "$$b" ] && "$$b"; done

# The player's, the link's and the command layer's tests under ThreadSanitizer,
# in $(BUILD)-tsan.
TSAN_TESTS = tests/link/link_tests tests/app/test_app tests/motion/motion_tests
test-tsan: deps
	cmake -S . -B $(BUILD)-tsan -G $(GENERATOR) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKALVOR_TSAN=ON -DKALVOR_BUILD_BENCH=OFF
	cmake --build $(BUILD)-tsan --target $(notdir $(TSAN_TESTS)) recovery_child
	set -e; for t in $(TSAN_TESTS); do \
	  echo "== $$t"; (cd $(BUILD)-tsan/$$(dirname $$t) && TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1" QT_QPA_PLATFORM=offscreen ./$$(basename $$t)); \
	done

# clang-tidy with the checks in .clang-tidy (why each is there is said there)
# over the program's sources, using the build's compile commands.
lint: PACKAGES += clang-tidy
lint: build
	run-clang-tidy -quiet -p $(BUILD) -j 2 '^$(CURDIR)/src/'

# The libFuzzer targets, built with clang in $(BUILD)-fuzz, each run for
# FUZZ_SECONDS on a fresh copy of its seed corpus.
FUZZ_SECONDS ?= 300
fuzz: deps
	cmake -S . -B $(BUILD)-fuzz -G $(GENERATOR) -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  -DCMAKE_CXX_COMPILER=clang++ -DKALVOR_FUZZ=ON
	cmake --build $(BUILD)-fuzz --target fuzz_storage_readers
	corpus="$$(mktemp -d)" && cp tests/storage/corpus/* "$$corpus" && \
	  $(BUILD)-fuzz/tests/storage/fuzz_storage_readers -max_total_time=$(FUZZ_SECONDS) -print_final_stats=1 -artifact_prefix=$(BUILD)-fuzz/ "$$corpus"; \
	  status=$$?; rm -rf "$$corpus"; exit $$status

# A Debian package of the install tree (build/kalvor_<version>_<arch>.deb).
package: build
	cd $(BUILD) && cpack -G DEB

clean:
	rm -rf $(BUILD)
