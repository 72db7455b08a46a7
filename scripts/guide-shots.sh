#!/usr/bin/env bash
# Copies the pictures the user guide shows (docs/guide.md: guide/guide-*.png) from where the
# editor's tests save them into docs/guide/, so the guide shows what the tested build draws.
# Fails, naming them, when the guide shows a picture no test made; pictures the guide no longer
# shows are removed from docs/guide/.
#
#   scripts/guide-shots.sh [BUILD_DIR]    (default: build; the pictures are in BUILD_DIR/screenshots)
set -euo pipefail
cd "$(dirname "$0")/.."

shots="${1:-build}/screenshots"
guide=docs/guide.md
dest=docs/guide

[ -f "$guide" ] || { echo "guide-shots: $guide is missing" >&2; exit 1; }

# grep finds nothing in a guide without pictures: captured first, so pipefail cannot stop us here.
refs=$(grep -oE 'guide/guide-[A-Za-z0-9_-]+\.png' "$guide" || true)
names=$(sed 's#^guide/##' <<<"$refs" | sort -u)
[ -n "$names" ] || { echo "guide-shots: $guide shows no guide/guide-*.png" >&2; exit 1; }

missing=()
for name in $names; do
    [ -f "$shots/$name" ] || missing+=("$name")
done
if [ ${#missing[@]} -gt 0 ]; then
    echo "guide-shots: $guide shows pictures the tests did not make (not in $shots):" >&2
    printf '  %s\n' "${missing[@]}" >&2
    echo "guide-shots: run the GUI tests (ctest --test-dir ${1:-build} -L gui) or fix the names in $guide" >&2
    exit 1
fi

mkdir -p "$dest"
for name in $names; do
    cp -f "$shots/$name" "$dest/$name"
done

for old in "$dest"/guide-*.png; do
    [ -e "$old" ] || continue
    grep -qxF "$(basename "$old")" <<<"$names" || rm -f "$old"
done

echo "guide-shots: $(wc -l <<<"$names") pictures copied into $dest"
