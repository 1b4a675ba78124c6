#!/usr/bin/env bash
# Builds everything and runs every test: a release build with warnings as
# errors, then the same suite under AddressSanitizer and UBSan.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/install-deps.sh

jobs=$(nproc)

# A compiler cache keyed on paths relative to the checkout, so repeated runs
# (and fresh clones on the same machine) rebuild only what changed.
export CCACHE_BASEDIR="$PWD"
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
