#!/bin/sh
# Runs a command the way a script that relies on it would, and checks what such a script checks:
#   expect-run.sh STATUS PATTERN OUT COMMAND [ARG...]
# the exit status is STATUS; the run prints exactly one line, on stdout when it succeeds and on
# stderr when it fails, matching the extended regular expression PATTERN; OUT exists after a
# success, and after a failure neither OUT nor a temporary beside it is left behind.
set -u

expected=$1
pattern=$2
out=$3
shift 3
command="$*"

logs=$(mktemp -d) || exit 1
trap 'rm -rf "$logs"' EXIT

fail()
{
    echo "FAIL: $*"
    echo "--- command: $command"
    echo "--- stdout:"; cat "$logs/stdout"
    echo "--- stderr:"; cat "$logs/stderr"
    exit 1
}

rm -f "$out"
"$@" >"$logs/stdout" 2>"$logs/stderr"
status=$?

[ "$status" -eq "$expected" ] || fail "exit status $status, expected $expected"

if [ "$expected" -eq 0 ]; then
    said="$logs/stdout" quiet="$logs/stderr"
else
    said="$logs/stderr" quiet="$logs/stdout"
fi

[ "$(wc -l <"$said")" -eq 1 ] || fail "expected exactly one line of output"
[ ! -s "$quiet" ] || fail "unexpected output on the other stream"
grep -Eq -- "$pattern" "$said" || fail "output does not match: $pattern"

if [ "$expected" -eq 0 ]; then
    [ -s "$out" ] || fail "$out was not written"
else
    [ ! -e "$out" ] || fail "$out was left behind"
fi

name=$(basename "$out")
if [ -d "$(dirname "$out")" ]; then
    leftovers=$(find "$(dirname "$out")" -maxdepth 1 -name "${name%.*}_temp*")
    [ -z "$leftovers" ] || fail "temporary left behind: $leftovers"
fi

exit 0
