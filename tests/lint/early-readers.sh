#!/usr/bin/env bash
# Fails when a shell script that runs under pipefail pipes a producer into a reader that may quit
# before the producer is done (grep -q, grep -m, head): the producer then dies of SIGPIPE and
# pipefail turns a match into a failure, at random, depending on how much is left to write.
set -euo pipefail
root=${1:?usage: early-readers.sh REPOSITORY}
cd "$root"

found=0
while IFS= read -r -d '' file; do
    text=$(cat "$file")
    [[ $text == *pipefail* ]] || continue
    hits=$(grep -n -E '\|[[:space:]]*(grep[[:space:]]+(-[A-Za-z]*[qm]|--quiet|--max-count)|head([[:space:]]|$))' "$file" || true)
    if [ -n "$hits" ]; then
        echo "$file:" >&2
        echo "$hits" >&2
        found=1
    fi
done < <(find scripts tools tests .ci -type f \( -name '*.sh' -o -path '.ci/*' \) -print0)

if [ $found -ne 0 ]; then
    echo "early-readers: capture the producer's output first, then grep it" >&2
    exit 1
fi
echo "early-readers: no early reader in a pipefail script"
