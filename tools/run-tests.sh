#!/usr/bin/env bash
# Builds everything and runs every test: a release build with warnings as
# errors, then the same suite under AddressSanitizer and UBSan, the tests
# where threads meet under ThreadSanitizer, and every fuzz target for a
# bounded time (VEYRA_FUZZ_SECONDS, 30 by default). VEYRA_SOAK_BLOCKS=1000000
# runs the full soak instead of its 2·10^4 blocks. VEYRA_SKIP_SANITIZERS,
# VEYRA_SKIP_TSAN and VEYRA_SKIP_FUZZ leave a pass out.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/install-deps.sh

jobs=$(nproc)

# A compiler cache keyed on paths relative to the checkout, so repeated runs
# (and fresh clones on the same machine) rebuild only what changed.
export CCACHE_BASEDIR="$PWD"
# Debug builds record the build folder; it differs between clones, not the code.
export CCACHE_NOHASHDIR=1
launcher=()
if command -v ccache >/dev/null; then
  launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
fi

cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DVEYRA_WERROR=ON -DVEYRA_BUILD_TESTS=ON -DVEYRA_BUILD_BENCH=ON "${launcher[@]}"
cmake --build build/release -j "$jobs"
ctest --test-dir build/release --output-on-failure -j "$jobs"

if [ "${VEYRA_SKIP_SANITIZERS:-0}" != 1 ]; then
  cmake -S . -B build/sanitize -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DVEYRA_WERROR=ON -DVEYRA_SANITIZE=ON -DVEYRA_BUILD_TESTS=ON -DVEYRA_BUILD_BENCH=OFF "${launcher[@]}"
  cmake --build build/sanitize -j "$jobs"
  ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    ctest --test-dir build/sanitize --output-on-failure -j "$jobs" -LE no_sanitize
fi

# Only the tests labelled "threads" are built and run here; the soak plays a
# shorter session, since every access is watched.
if [ "${VEYRA_SKIP_TSAN:-0}" != 1 ]; then
  cmake -S . -B build/tsan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DVEYRA_WERROR=ON -DVEYRA_TSAN=ON -DVEYRA_BUILD_TESTS=ON -DVEYRA_BUILD_BENCH=OFF "${launcher[@]}"
  cmake --build build/tsan -j "$jobs" --target veyra_thread_tests
  TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1 VEYRA_SOAK_BLOCKS="${VEYRA_TSAN_SOAK_BLOCKS:-2000}" \
    ctest --test-dir build/tsan --output-on-failure -j "$jobs" -L threads
fi

if [ "${VEYRA_SKIP_FUZZ:-0}" != 1 ]; then
  cmake --preset fuzz "${launcher[@]}"
  cmake --build build/fuzz -j "$jobs" --target veyra_fuzzers
  bash fuzz/run-fuzzers.sh build/fuzz "${VEYRA_FUZZ_SECONDS:-30}"
fi
