#!/usr/bin/env bash
# Runs a command against an X server of its own: a fresh Xvfb on a display it picks itself
# (-displayfd, so parallel tests never race for a number), stopped again when the command ends.
# Usage: with-xvfb.sh COMMAND [ARGS...]; the exit status is the command's.
set -euo pipefail

dir=$(mktemp -d "${TMPDIR:-/tmp}/morvanta-xvfb.XXXXXX")
xvfb_pid=

stop() {
    if [ -n "$xvfb_pid" ]; then
        kill "$xvfb_pid" 2>/dev/null || true
        wait "$xvfb_pid" 2>/dev/null || true
    fi
    rm -rf "$dir"
}
trap stop EXIT

Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp -noreset 3>"$dir/display" 2>"$dir/log" &
xvfb_pid=$!

# Xvfb writes the display number once it accepts connections.
for _ in $(seq 200); do
    if [ -s "$dir/display" ] && grep -q . "$dir/display"; then break; fi
    if ! kill -0 "$xvfb_pid" 2>/dev/null; then
        echo "with-xvfb: Xvfb did not start:" >&2
        cat "$dir/log" >&2
        exit 1
    fi
    sleep 0.05
done

if ! grep -q . "$dir/display"; then
    echo "with-xvfb: Xvfb gave no display within 10 s" >&2
    exit 1
fi

status=0
DISPLAY=":$(head -n 1 "$dir/display")" "$@" || status=$?
exit "$status"
