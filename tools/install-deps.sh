#!/usr/bin/env bash
# Installs the Debian packages the build, the tests and the renderer need.
# As root it runs apt-get; otherwise it prints the line to run and fails.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config ccache
  clang libclang-rt-14-dev
  juce-modules-source-data
  libgtest-dev libgmock-dev libbenchmark-dev
  libcairo2-dev libpango1.0-dev libfontconfig-dev libfreetype-dev fonts-open-sans
  libx11-dev libxext-dev libxtst-dev xvfb xauth
  libsndfile1-dev libfftw3-dev
  libglib2.0-dev at-spi2-core dbus-daemon gir1.2-atspi-2.0 python3-gi
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

if [ "$(id -u)" -eq 0 ]; then
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}"
else
  echo "Missing packages. Run as root:" >&2
  echo "  apt-get update && apt-get install -y ${missing[*]}" >&2
  exit 1
fi
