#!/usr/bin/env bash
# Configures and builds everything in Release into ./build (or $1).
set -euo pipefail
cd "$(dirname "$0")/.."

build_dir="${1:-build}"

cmake -S . -B "$build_dir" -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_INSTALL_PREFIX="$HOME/.local" \
    -DMORVANTA_LV2_INSTALL_DIR="$HOME/.lv2"
cmake --build "$build_dir" -j2
