#!/usr/bin/env bash
# Builds the plug-in, installs the bundle into ~/.vst3 (or $VEYRA_VST3_DIR)
# and renders the built-in demo through it, exactly as a host loads it.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/install-deps.sh

install_dir="${VEYRA_VST3_DIR:-$HOME/.vst3}"
out_dir="${VEYRA_DEMO_DIR:-$PWD/out}"
mkdir -p "$out_dir"

cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DVEYRA_BUILD_TESTS=OFF -DVEYRA_VST3_DIR="$install_dir"
cmake --build build/release -j "$(nproc)" --target VeyraLumetta veyra-presets veyra-render veyra-host-info
cmake --install build/release >/dev/null

bundle="$install_dir/VeyraLumetta.vst3"
echo "Installed $bundle"
echo "Installed the factory presets in $(sed -n 's/^VEYRA_PRESET_INSTALL_DIR:INTERNAL=//p' build/release/CMakeCache.txt)"
build/release/tools/harness/veyra-host-info "$bundle"
echo
build/release/tools/render/veyra-render --plugin "$bundle" --demo-dir "$out_dir" "$@"
