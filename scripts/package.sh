#!/usr/bin/env bash
# Builds the Debian package morvanta_<version>_<arch>.deb from the Release tree: the LV2 and VST3
# bundles, the application and the command-line tools as `cmake --install` lays them out under
# /usr, stripped, with man pages, a desktop entry, an icon and the copyright, its dependencies
# computed from the binaries by dpkg-shlibdeps.
#
#   scripts/package.sh [--build-dir DIR] [--out DIR] [--no-build]
#
# --build-dir  the Release tree to take the binaries from (default: build)
# --out        where the .deb goes (default: the build tree)
# --no-build   package what is built; otherwise the installed targets are brought up to date first
#              (configuring the tree when it has never been configured)
#
# Builds share one lock with everything else that builds in the tree (MORVANTA_BUILD_LOCK,
# default /tmp/morvanta-build.lock). Prints the path of the package.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build_dir="$root/build"
out_dir=""
build=1

while [ $# -gt 0 ]; do
    case "$1" in
        --build-dir) build_dir=$(realpath -m "$2"); shift 2 ;;
        --out) out_dir=$(realpath -m "$2"); shift 2 ;;
        --no-build) build=0; shift ;;
        *) echo "usage: scripts/package.sh [--build-dir DIR] [--out DIR] [--no-build]" >&2; exit 2 ;;
    esac
done
out_dir="${out_dir:-$build_dir}"

die() { echo "package: $*" >&2; exit 1; }

for tool in dpkg-deb dpkg-shlibdeps help2man strip gzip; do
    command -v "$tool" >/dev/null || die "$tool is missing (scripts/install-deps.sh installs it)"
done

version=$(sed -nE 's/^[[:space:]]*project[[:space:]]*\([[:space:]]*MORVANTA[[:space:]]+VERSION[[:space:]]+([0-9][0-9.]*).*/\1/p' \
    "$root/CMakeLists.txt")
[ -n "$version" ] || die "no project(MORVANTA VERSION ...) in CMakeLists.txt"
arch=$(dpkg --print-architecture)
package="morvanta_${version}_${arch}.deb"

lock="${MORVANTA_BUILD_LOCK:-/tmp/morvanta-build.lock}"
if [ "$build" -eq 1 ]; then
    if [ ! -f "$build_dir/CMakeCache.txt" ]; then
        flock "$lock" cmake -S "$root" -B "$build_dir" -DCMAKE_BUILD_TYPE=Release
    fi
    flock "$lock" cmake --build "$build_dir" -j2 --target Morvanta_LV2 Morvanta_VST3 Morvanta_Standalone \
        morvanta-render morvanta-phonemes morvanta-hostcheck
fi
[ -f "$build_dir/CMakeCache.txt" ] || die "$build_dir is not a configured build tree"

# Dates in the package (man pages, changelog, file times) follow the last commit, so the same
# commit packs the same way.
if [ -z "${SOURCE_DATE_EPOCH:-}" ]; then
    SOURCE_DATE_EPOCH=$(git -C "$root" log -1 --format=%ct 2>/dev/null || date +%s)
fi
export SOURCE_DATE_EPOCH

work=$(mktemp -d "${TMPDIR:-/tmp}/morvanta-package.XXXXXX")
trap 'rm -rf "$work"' EXIT
# Laid out where dpkg-shlibdeps expects a package being built: debian/<package>.
stage="$work/src/debian/morvanta"

DESTDIR="$stage" cmake --install "$build_dir" --prefix /usr >"$work/install.log" \
    || { cat "$work/install.log" >&2; die "cmake --install failed (is $build_dir built?)"; }

# The tree may have been configured with install folders of its own (scripts/demo.sh gives ~/.lv2
# and ~/.vst3); the package puts the bundles where system-wide hosts look.
place_bundle()
{
    local name=$1 dest=$2 found
    found=$(find "$stage" -type d -name "$name" -prune -print)
    [ -n "$found" ] || die "$name was not installed"
    [ "$(printf '%s\n' "$found" | wc -l)" -eq 1 ] || die "$name installed twice: $found"
    if [ "$found" != "$stage$dest/$name" ]; then
        mkdir -p "$stage$dest"
        mv "$found" "$stage$dest/$name"
    fi
}
place_bundle MORVANTA.lv2 /usr/lib/lv2
place_bundle MORVANTA.vst3 /usr/lib/vst3
find "$stage" -depth -mindepth 1 -type d -empty -delete
strays=$(find "$stage" -mindepth 1 -maxdepth 1 ! -name usr)
[ -z "$strays" ] || die "installed outside /usr: $strays"

is_elf() { [ "$(head -c 4 "$1" | od -An -c | tr -d ' ')" = '177ELF' ]; }

# Stripped, with the permissions Debian expects: programs executable, everything else (the
# plugins' shared objects too) read-only data.
find "$stage" -type d -exec chmod 0755 {} +
find "$stage" -type f -exec chmod 0644 {} +
elves=()
while IFS= read -r -d '' f; do
    if is_elf "$f"; then
        strip --strip-unneeded --remove-section=.comment --remove-section=.note "$f"
        elves+=("$f")
    fi
done < <(find "$stage" -type f -print0 | sort -z)
[ ${#elves[@]} -gt 0 ] || die "no binaries installed"
chmod 0755 "$stage"/usr/bin/*

# Every command gets a man page: written by hand (packaging/man/NAME.1) or made from its --help
# (packaging/man/NAME.h2m holds its name line and extra sections). help2man runs the command through
# a wrapper of the same name, which passes the --help text through NAME.help.awk when there is one.
man_dir="$stage/usr/share/man/man1"
mkdir -p "$man_dir" "$work/help2man"
man_date=$(date -u -d "@$SOURCE_DATE_EPOCH" +"%B %Y")
for bin in "$stage"/usr/bin/*; do
    name=$(basename "$bin")
    if [ -f "$root/packaging/man/$name.1" ]; then
        sed -e "s/@VERSION@/$version/g" -e "s/@DATE@/$man_date/g" "$root/packaging/man/$name.1" >"$man_dir/$name.1"
    elif [ -f "$root/packaging/man/$name.h2m" ]; then
        wrapper="$work/help2man/$name"
        filter="$root/packaging/man/$name.help.awk"
        if [ -f "$filter" ]; then
            printf '#!/bin/sh\ntext=$("%s" "$@") || exit\nprintf "%%s\\n" "$text" | awk -f "%s"\n' \
                "$bin" "$filter" >"$wrapper"
            chmod 0755 "$wrapper"
        else
            ln -s "$bin" "$wrapper"
        fi
        help2man --locale=C.UTF-8 --no-info --no-discard-stderr --version-string="$version" \
            --include="$root/packaging/man/$name.h2m" --output="$man_dir/$name.1" "$wrapper"
    else
        die "no man page for $name: add packaging/man/$name.1 or $name.h2m"
    fi
    gzip -9n "$man_dir/$name.1"
done

install -D -m 0644 "$root/packaging/morvanta.desktop" "$stage/usr/share/applications/morvanta.desktop"
install -D -m 0644 "$root/packaging/morvanta.svg" "$stage/usr/share/icons/hicolor/scalable/apps/morvanta.svg"

doc="$stage/usr/share/doc/morvanta"
maintainer="Trundelvik AUDIO <morvanta@trundelvik.audio>"
install -D -m 0644 "$root/packaging/copyright" "$doc/copyright"
{
    printf 'morvanta (%s) unstable; urgency=medium\n\n' "$version"
    printf '  * MORVANTA %s.\n\n' "$version"
    printf ' -- %s  %s\n' "$maintainer" "$(date -u -R -d "@$SOURCE_DATE_EPOCH")"
} | gzip -9n >"$doc/changelog.gz"
chmod 0644 "$doc/changelog.gz"

# dpkg-shlibdeps reads the package's name from a debian/control; a minimal one in the work folder
# serves.
printf 'Source: morvanta\n\nPackage: morvanta\nArchitecture: any\n' >"$work/src/debian/control"
shlibs=$(cd "$work/src" && dpkg-shlibdeps -O "${elves[@]}" 2>"$work/shlibdeps.log") \
    || { cat "$work/shlibdeps.log" >&2; die "dpkg-shlibdeps failed"; }
depends=${shlibs#shlibs:Depends=}
[ -n "$depends" ] && [ "$depends" != "$shlibs" ] || die "dpkg-shlibdeps found no dependencies: $shlibs"

# JUCE opens libX11 and libXext when the first window opens (the editor in any host, the
# application), and JACK, the cursors and the screen layout when it can, all with dlopen, so
# dpkg-shlibdeps never sees them.
# JUCE's sources are compiled in; Debian records the version they came from.
juce=$(dpkg-query -W -f='${source:Package} (= ${source:Version})' juce-modules-source 2>/dev/null || true)

mkdir -p "$stage/DEBIAN"
(cd "$stage" && find usr -type f -print0 | sort -z | xargs -0 md5sum) >"$stage/DEBIAN/md5sums"
chmod 0644 "$stage/DEBIAN/md5sums"

{
    cat <<EOF
Package: morvanta
Version: $version
Architecture: $arch
Maintainer: $maintainer
Installed-Size: $(du -sk --exclude=DEBIAN "$stage" | cut -f1)
Depends: $depends, libx11-6, libxext6
Recommends: libjack-jackd2-0 | libjack-0.125, libxcursor1, libxinerama1, libxrandr2, fonts-dejavu-core
Suggests: jackd2
EOF
    [ -z "$juce" ] || echo "Built-Using: $juce"
    cat <<'EOF'
Section: sound
Priority: optional
Homepage: https://trundelvik.audio
Description: voice machine: typed text as a rhythmic, sung or robotic voice
 MORVANTA is an instrument that turns a typed phrase into a rhythmic, pitched,
 robotic or sung voice in time with the host's tempo, in Swedish or English,
 through a formant speech synthesiser of its own. Pitch follows held MIDI keys,
 a melody and an autotune that snaps it to a scale; a choir adds chords; a
 vocoder can also be driven by an audio input such as a microphone or a
 track. A chain of effects and 205 factory presets complete it.
 .
 The package holds the LV2 and VST3 plugins, the standalone application
 "morvanta" (JACK or ALSA, with MIDI from ALSA, JACK and an on-screen
 keyboard) and the command-line tools: morvanta-render renders the
 instrument offline to a WAV file, morvanta-phonemes shows how a text is
 read, and morvanta-hostcheck proves that LV2 hosts load and play the plugin.
EOF
} >"$stage/DEBIAN/control"
chmod 0644 "$stage/DEBIAN/control"

mkdir -p "$out_dir"
# Built beside its final name and moved into place, so nobody reading the folder sees half a
# package.
dpkg-deb --root-owner-group -Zxz --build "$stage" "$out_dir/.$package.tmp" >/dev/null
mv -f "$out_dir/.$package.tmp" "$out_dir/$package"
echo "$out_dir/$package"
