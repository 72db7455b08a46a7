#!/usr/bin/env bash
# Runs a command against an X server of its own: a fresh Xvfb on the first free display from 100
# up, stopped again when the command ends.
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

# Display numbers from 100 up, never the low ones: a JUCE process without DISPLAY connects to :0,
# so an X server of ours there would be joined by other tests and vanish under them. A number
# another server holds makes Xvfb exit at once; then the next one is tried.
start() {
    Xvfb ":$1" -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp -noreset 3>"$dir/display" 2>"$dir/log" &
    xvfb_pid=$!
    # Xvfb writes the display number once it accepts connections.
    for _ in $(seq 200); do
        if [ -s "$dir/display" ] && grep -q . "$dir/display"; then return 0; fi
        if ! kill -0 "$xvfb_pid" 2>/dev/null; then
            wait "$xvfb_pid" 2>/dev/null || true
            xvfb_pid=
            return 1
        fi
        sleep 0.05
    done
    echo "with-xvfb: Xvfb gave no display within 10 s" >&2
    cat "$dir/log" >&2
    exit 1
}

for n in $(seq 100 199); do
    if start "$n"; then break; fi
done

if [ -z "$xvfb_pid" ]; then
    echo "with-xvfb: Xvfb did not start:" >&2
    cat "$dir/log" >&2
    exit 1
fi

status=0
DISPLAY=":$(head -n 1 "$dir/display")" "$@" || status=$?
exit "$status"
