#!/usr/bin/env bash
# Measures the factory state and every factory preset through the built
# bundle and rewrites the preset table in README.md.
set -euo pipefail
cd "$(dirname "$0")/../.."
bash tools/install-deps.sh

build="${VEYRA_BUILD_DIR:-build/release}"
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" -j "$(nproc)" --target veyra-preset-lab
"$build/tools/preset_lab/veyra-preset-lab" --readme README.md
