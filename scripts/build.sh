#!/usr/bin/env bash
# Configures and builds everything in Release into ./build (or $1). Further arguments go to the
# configure step, e.g. the install folders scripts/demo.sh chooses.
set -euo pipefail
cd "$(dirname "$0")/.."

build_dir="${1:-build}"
shift $(( $# > 0 ? 1 : 0 ))

cmake -S . -B "$build_dir" -DCMAKE_BUILD_TYPE=Release "$@"
cmake --build "$build_dir" -j2
