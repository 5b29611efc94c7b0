#!/usr/bin/env bash
# Runs a Windows program under Wine: the emulator through which ctest starts
# the Windows build's tests (cmake/mingw-w64.cmake).
#
# Under load, Wine now and then fails to start a program at all: it ends at
# once with a failing status and without a byte of output. A test program
# always prints something, and so does the command line when it fails, so a
# run that fails silently is started again, twice at most. Output is passed
# on byte for byte, stdout to stdout and stderr to stderr.
set -u
wine=/usr/lib/wine/wine64
[ -x "$wine" ] || wine=$(command -v wine64 || command -v wine) || { echo "wine-run.sh: no Wine" >&2; exit 127; }
out=$(mktemp) err=$(mktemp)
trap 'rm -f "$out" "$err"' EXIT
for attempt in 1 2 3; do
    "$wine" "$@" >"$out" 2>"$err"
    status=$?
    if [ "$status" -eq 0 ] || [ -s "$out" ] || [ -s "$err" ]; then break; fi
    echo "wine-run.sh: $1 ended with status $status and no output (attempt $attempt of 3)" >>"${ORVANDEL_WINE_RUN_LOG:-/dev/null}"
done
cat "$out"
cat "$err" >&2
exit "$status"
