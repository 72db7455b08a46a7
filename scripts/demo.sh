#!/usr/bin/env bash
# The main job: set up, build, install the plugin into ~/.lv2 and ~/.vst3 and the application
# `morvanta` into ~/.local/bin, prove the installed LV2 bundle runs in a host (loaded through lilv,
# one second of audio with MIDI and transport), then render the first preset for four bars at
# 120 BPM through the real processor into a WAV.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh plugin
# The demo installs for this user only: tools into ~/.local/bin, the bundles where hosts look first.
# It builds no tests (they need packages a musician has no use for); scripts/test.sh turns them on
# in the same tree and reuses everything built here.
scripts/build.sh build -DMORVANTA_BUILD_TESTS=OFF -DCMAKE_INSTALL_PREFIX="$HOME/.local" \
    -DMORVANTA_LV2_INSTALL_DIR="$HOME/.lv2" -DMORVANTA_VST3_INSTALL_DIR="$HOME/.vst3"
cmake --install build

export PATH="$HOME/.local/bin:$PATH"
# lv2ls's output captured whole: piped into `grep -q` it would die of SIGPIPE under pipefail.
plugins=$(lv2ls)
grep -qx "https://trundelvik.audio/plugins/morvanta" <<<"$plugins" \
    || { echo "demo: the installed bundle is not visible to LV2 hosts" >&2; exit 1; }
morvanta-hostcheck
[[ -f "$HOME/.vst3/MORVANTA.vst3/Contents/$(uname -m)-linux/MORVANTA.so" ]] \
    || { echo "demo: the VST3 bundle is not installed in ~/.vst3" >&2; exit 1; }
[[ -x "$HOME/.local/bin/morvanta" ]] \
    || { echo "demo: the standalone application is not installed in ~/.local/bin" >&2; exit 1; }

demo="$PWD/build/morvanta-demo.wav"
morvanta-render --preset 0 --bpm 120 --bars 4 -o "$demo"
echo "demo: $demo"
