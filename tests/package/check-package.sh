#!/usr/bin/env bash
# Packs the build tree into a .deb and checks it the way a user meets it:
#   check-package.sh SOURCE_DIR BUILD_DIR WORK_DIR
# the package's fields and contents, LV2 hosts finding and playing the plugin unpacked from it,
# the VST3 entry point, the tools running from it, every command with a man page, the desktop
# entry valid and complete, the binaries' libraries all present, and no lintian error.
set -uo pipefail

source_dir=$1
build_dir=$2
work=$3
uri="https://trundelvik.audio/plugins/morvanta"

failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
need() { command -v "$1" >/dev/null || { echo "FAIL: $1 is missing (package it needs: $2)"; exit 1; }; }

need dpkg-deb dpkg
need dpkg-shlibdeps dpkg-dev
need help2man help2man
need lintian lintian
need desktop-file-validate desktop-file-utils
need lv2ls lilv-utils

rm -rf "$work"
mkdir -p "$work/out"

if ! deb=$("$source_dir/scripts/package.sh" --no-build --build-dir "$build_dir" --out "$work/out"); then
    echo "FAIL: scripts/package.sh failed"
    exit 1
fi
echo "package: $deb ($(du -k "$deb" | cut -f1) KiB)"

version=$(sed -nE 's/^[[:space:]]*project[[:space:]]*\([[:space:]]*MORVANTA[[:space:]]+VERSION[[:space:]]+([0-9][0-9.]*).*/\1/p' \
    "$source_dir/CMakeLists.txt")
[ "$(basename "$deb")" = "morvanta_${version}_$(dpkg --print-architecture).deb" ] \
    || fail "package named $(basename "$deb"), version $version"

# --- fields ---------------------------------------------------------------------------------------
field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = morvanta ] || fail "Package: $(field Package)"
[ "$(field Version)" = "$version" ] || fail "Version: $(field Version), expected $version"
depends=$(field Depends)
echo "Depends: $depends"
depends_names=$(tr ',|' '\n\n' <<<"$depends" | sed -E 's/^ +//; s/[ (].*//')
for lib in libc6 libstdc++6 liblilv-0-0 libfreetype6 libasound2 libx11-6 libxext6; do
    grep -qxF "$lib" <<<"$depends_names" || fail "Depends lacks $lib: $depends"
done

# --- contents -------------------------------------------------------------------------------------
listing=$(dpkg-deb -c "$deb") || fail "dpkg-deb -c failed"
for path in \
    ./usr/lib/lv2/MORVANTA.lv2/manifest.ttl ./usr/lib/lv2/MORVANTA.lv2/libMORVANTA.so \
    ./usr/lib/vst3/MORVANTA.vst3/Contents/x86_64-linux/MORVANTA.so \
    ./usr/bin/morvanta ./usr/bin/morvanta-render ./usr/bin/morvanta-phonemes ./usr/bin/morvanta-hostcheck \
    ./usr/share/applications/morvanta.desktop ./usr/share/icons/hicolor/scalable/apps/morvanta.svg \
    ./usr/share/doc/morvanta/copyright ./usr/share/doc/morvanta/changelog.gz; do
    [[ "$listing" == *" $path"$'\n'* || "$listing" == *" $path" ]] || fail "the package lacks $path"
done
owners=$(awk '{ print $2 }' <<<"$listing" | sort -u)
[ "$owners" = "root/root" ] || fail "files not owned by root: $owners"

root="$work/root"
dpkg-deb -x "$deb" "$root" || { fail "dpkg-deb -x failed"; exit 1; }

# --- the plugins ----------------------------------------------------------------------------------
# Only the unpacked folder on the LV2 path: a bundle installed elsewhere must not stand in for it.
found=$(LV2_PATH="$root/usr/lib/lv2" lv2ls 2>&1)
grep -qxF "$uri" <<<"$found" || fail "lv2ls does not list $uri from the package: $found"
played=$(LV2_PATH="$root/usr/lib/lv2" "$root/usr/bin/morvanta-hostcheck" --bundle "$root/usr/lib/lv2/MORVANTA.lv2" 2>&1)
status=$?
{ [ $status -eq 0 ] && grep -qx "ok" <<<"$played"; } \
    || fail "morvanta-hostcheck could not play the packaged bundle (status $status): $played"

vst3="$root/usr/lib/vst3/MORVANTA.vst3/Contents/x86_64-linux/MORVANTA.so"
exports=$(nm -D --defined-only "$vst3" 2>&1)
grep -qw GetPluginFactory <<<"$exports" || fail "the VST3 module exports no GetPluginFactory"

# --- the tools ------------------------------------------------------------------------------------
help=$("$root/usr/bin/morvanta-render" --help 2>&1) || fail "morvanta-render --help failed"
grep -q "^usage: morvanta-render" <<<"$help" || fail "morvanta-render --help: $help"
wav="$work/render.wav"
rendered=$("$root/usr/bin/morvanta-render" --preset 1 --bars 1 -o "$wav" 2>&1) \
    || fail "morvanta-render failed: $rendered"
[ "$(head -c 4 "$wav" 2>/dev/null)" = RIFF ] && [ "$(stat -c %s "$wav")" -gt 100000 ] \
    || fail "morvanta-render wrote no WAV: $rendered"
phonemes=$("$root/usr/bin/morvanta-phonemes" --rules hej 2>&1) || fail "morvanta-phonemes failed: $phonemes"
grep -qE '^ +0 +HEJ +h eː j ' <<<"$phonemes" || fail "morvanta-phonemes hej: $phonemes"

# Every library every binary needs is on this system, and none comes from the build tree.
while IFS= read -r -d '' f; do
    [ "$(head -c 4 "$f" | od -An -c | tr -d ' ')" = '177ELF' ] || continue
    libs=$(ldd "$f" 2>&1)
    if grep -q "not found" <<<"$libs"; then fail "$f: $(grep "not found" <<<"$libs")"; fi
    if grep -qF "$build_dir" <<<"$libs"; then fail "$f loads from the build tree"; fi
done < <(find "$root/usr" -type f -print0)

# --- man pages, desktop entry ---------------------------------------------------------------------
for bin in "$root"/usr/bin/*; do
    page="$root/usr/share/man/man1/$(basename "$bin").1.gz"
    [ -f "$page" ] || { fail "no man page for $(basename "$bin")"; continue; }
    text=$(zcat "$page" | LC_ALL=C.UTF-8 MANWIDTH=80 man -l - 2>&1)
    grep -qE "^NAME" <<<"$text" && grep -qE "^ +$(basename "$bin") - " <<<"$text" \
        || fail "the man page of $(basename "$bin") has no NAME line: $(head -5 <<<"$text")"
done

desktop="$root/usr/share/applications/morvanta.desktop"
validated=$(desktop-file-validate "$desktop" 2>&1) && [ -z "$validated" ] \
    || fail "desktop-file-validate: $validated"
entry=$(cat "$desktop")
exec_name=$(sed -n 's/^Exec=\([^ ]*\).*/\1/p' <<<"$entry")
icon_name=$(sed -n 's/^Icon=//p' <<<"$entry")
[ -n "$exec_name" ] && [ -x "$root/usr/bin/$exec_name" ] || fail "the desktop entry runs \"$exec_name\", not in /usr/bin"
[ -n "$icon_name" ] && [ -f "$root/usr/share/icons/hicolor/scalable/apps/$icon_name.svg" ] \
    || fail "the desktop entry's icon \"$icon_name\" is not in the package"
grep -qE '^Categories=.*AudioVideo;.*Audio;' <<<"$entry" || fail "the desktop entry is not in the Audio menu"

# --- lintian --------------------------------------------------------------------------------------
report=$(timeout 600 lintian --fail-on error "$deb" 2>&1)
status=$?
echo "lintian (status $status):"
echo "$report"
[ $status -eq 0 ] || fail "lintian exited with status $status"
if grep -q "^E: " <<<"$report"; then fail "lintian reports errors"; fi

if [ $failures -gt 0 ]; then
    echo "$failures check(s) failed"
    exit 1
fi
echo "all package checks passed"
