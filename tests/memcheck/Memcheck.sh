#!/usr/bin/env bash
# Runs orvandel-cli under valgrind's memcheck: `sample`, `process` with every
# step, and `info` on the input and the output. Any memcheck error (invalid
# read or write, use of uninitialised memory, a bad free, a leak of memory no
# longer reachable) fails the test. No suppressions are used.
#
# Usage: Memcheck.sh ORVANDEL_CLI
set -u

cli=$(realpath "$1")
if ! command -v valgrind >/dev/null; then
    echo "valgrind is not installed (tools/deps.sh installs it)" >&2
    exit 1
fi
work=$(mktemp -d "${TMPDIR:-/tmp}/orvandel-memcheck-XXXXXX")
trap 'rm -rf "$work"' EXIT
cd "$work"
failures=0

memcheck() {  # memcheck NAME ARGS...
    local name=$1
    shift
    local start=$SECONDS
    if valgrind --tool=memcheck --error-exitcode=1 --leak-check=full --show-leak-kinds=definite,indirect \
        --errors-for-leak-kinds=definite,indirect --track-origins=yes --log-file="$work/$name.log" \
        "$cli" "$@" >"$work/$name.out" 2>"$work/$name.err"; then
        echo "$name: clean ($((SECONDS - start)) s)"
    else
        echo "FAILED: $name: $*" >&2
        cat "$work/$name.err" "$work/$name.log" >&2
        failures=$((failures + 1))
    fi
}

memcheck sample sample --records 3000 --seed 5 in.qvt
memcheck process process --quiet --remove-duplicates --fields --order --smooth in.qvt
memcheck info info in.qvt in_DupRem_PrcFields_OrdCor_Smoothed.qvt
[ -s "$work/in_DupRem_PrcFields_OrdCor_Smoothed.qvt" ] || { echo "FAILED: no corrected file" >&2; failures=$((failures + 1)); }
[ "$failures" -eq 0 ]
