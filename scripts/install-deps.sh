#!/usr/bin/env bash
# Installs the Debian 12 packages the build and the tests need. Idempotent: when everything is
# already installed it changes nothing and needs no network.
set -euo pipefail

packages=(
    build-essential cmake pkg-config
    juce-modules-source
    libfreetype-dev libfontconfig1-dev libasound2-dev
    libjack-jackd2-dev    # JUCE's JACK audio device and the standalone's JACK MIDI input
    libx11-dev libxext-dev libxrandr-dev libxinerama-dev libxcursor-dev
    googletest libgtest-dev
    liblilv-dev lilv-utils lv2-dev sordi
    locales    # locale sources: tests compile a comma-decimal locale
    libbenchmark-dev
    clang libclang-rt-14-dev    # the sanitizer trees and the libFuzzer targets of scripts/test.sh
    ardour    # ardour7-lua: the test that runs the plugin in Ardour, headless
    xvfb xauth fonts-dejavu-core    # the editor's GUI tests: an X server of their own and a font
    jalv jackd2 xdotool imagemagick x11-utils x11-xkb-utils    # the editor driven in jalv.gtk3 (tests/e2e)
    mda-lv2 calf-plugins    # the peers morvanta_peer_bench measures beside MORVANTA
)

missing=()
for p in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
        missing+=("$p")
    fi
done

if [ ${#missing[@]} -eq 0 ]; then
    exit 0
fi

if [ "$(id -u)" -eq 0 ]; then
    as_root=()
elif command -v sudo >/dev/null; then
    as_root=(sudo)
else
    echo "install-deps: need root or sudo to install: ${missing[*]}" >&2
    exit 1
fi

echo "install-deps: installing ${missing[*]}"
"${as_root[@]}" apt-get update -qq
DEBIAN_FRONTEND=noninteractive "${as_root[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
