#!/usr/bin/env bash
# Installs the Debian 12 packages one purpose needs, given as arguments (default: plugin):
#   plugin   build MORVANTA, install it for this user and run its demo (scripts/demo.sh)
#   package  build the Debian package (scripts/package.sh)
#   test     the whole test suite (scripts/test.sh); includes the two above
# Idempotent: when everything is already installed it changes nothing and needs no network.
set -euo pipefail

# One list per purpose, each package with its reason.
plugin=(
    build-essential cmake pkg-config    # the compiler and the build
    juce-modules-source    # JUCE 7, the plugin framework (VST3 SDK included)
    libfreetype-dev libfontconfig1-dev    # JUCE's font rendering in the editor
    libx11-dev libxext-dev libxrandr-dev libxinerama-dev libxcursor-dev    # JUCE's X11 windows
    libasound2-dev    # ALSA audio and MIDI for the standalone application
    libjack-jackd2-dev    # JUCE's JACK audio device and the standalone's JACK MIDI input
    lv2-dev    # LV2 headers for the host check
    liblilv-dev    # morvanta-hostcheck loads the installed bundle as hosts do
    lilv-utils    # lv2ls: the demo checks that hosts can see the bundle
    pocketsphinx-en-us    # the CMU Pronouncing Dictionary, compiled into the English pronunciation
)
package=(
    dpkg-dev    # dpkg-shlibdeps computes the package's dependencies from the binaries
    help2man    # the man pages, from each command's --help
    lintian    # Debian's package checker
    desktop-file-utils    # desktop-file-validate checks the menu entry
)
test=(
    googletest libgtest-dev    # the unit and host tests
    libbenchmark-dev    # morvanta_peer_bench
    sordi    # sord_validate, beside lv2-dev's lv2_validate, checks the bundle's Turtle
    locales    # locale sources: tests compile a comma-decimal locale
    clang libclang-rt-14-dev    # the sanitizer trees and the libFuzzer targets
    ardour    # ardour7-lua: the plugin in Ardour, headless, both formats
    xvfb xauth fonts-dejavu-core    # the editor's GUI tests: an X server of their own and a font
    jalv jackd2 xdotool imagemagick x11-utils x11-xkb-utils    # the editor driven in jalv.gtk3
    mda-lv2 calf-plugins    # the peers morvanta_peer_bench measures beside MORVANTA
)

purposes=("$@")
[ ${#purposes[@]} -gt 0 ] || purposes=(plugin)

packages=()
for purpose in "${purposes[@]}"; do
    case "$purpose" in
        plugin) packages+=("${plugin[@]}") ;;
        package) packages+=("${plugin[@]}" "${package[@]}") ;;
        test) packages+=("${plugin[@]}" "${package[@]}" "${test[@]}") ;;
        *) echo "install-deps: unknown purpose '$purpose' (plugin, package or test)" >&2; exit 2 ;;
    esac
done

missing=()
for p in "${packages[@]}"; do
    status=$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null || true)
    if [ "$status" != "install ok installed" ]; then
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
