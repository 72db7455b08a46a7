#!/usr/bin/env bash
# The main job: set up, build, install the plugin into ~/.lv2 and prove the installed bundle runs
# in a host (loaded through lilv, one second of audio with MIDI and transport).
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh
scripts/build.sh build
cmake --install build

export PATH="$HOME/.local/bin:$PATH"
lv2ls | grep -qx "https://trundelvik.audio/plugins/morvanta" \
    || { echo "demo: the installed bundle is not visible to LV2 hosts" >&2; exit 1; }
morvanta-hostcheck
