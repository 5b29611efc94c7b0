#!/usr/bin/env bash
# The Windows stage of ./test.sh: cross-builds the command line and the test
# programs that need no Qt with MinGW-w64 (cmake/mingw-w64.cmake) in
# build/windows, and runs them under Wine with ctest, beside a comparison
# of orvandel-cli.exe with LINUX_CLI (tests/windows). Wine runs in a prefix
# of its own in a temporary folder, with a wineserver this script starts
# and stops by its pid, also on failure. Installs nothing: ./test.sh
# installs what this needs first.
# Usage: tools/test-windows.sh LINUX_CLI
set -euo pipefail
cd "$(dirname "$0")/.."
linux_cli=$(realpath "$1")
jobs=$(nproc)
wine_dir=/usr/lib/wine

launcher=()
if command -v ccache >/dev/null; then launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache); fi
cmake -S . -B build/windows -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake -DCMAKE_BUILD_TYPE=Release \
    -DORVANDEL_BUILD_UI=OFF -DORVANDEL_BUILD_PLOT=OFF -DORVANDEL_LINUX_CLI="$linux_cli" "${launcher[@]}" >/dev/null
cmake --build build/windows -j"$jobs"

WINEPREFIX=$(mktemp -d /tmp/orvandel-wine-XXXXXX)
export WINEPREFIX WINEDEBUG=-all
server=""
stop_wine() {
    if [ -n "$server" ]; then
        # Wine's own services (services.exe, winedevice.exe, ...) outlive
        # a server ended by a signal: the server ends them first.
        "$wine_dir/wineserver" -k 2>/dev/null || true
        kill "$server" 2>/dev/null || true
        wait "$server" 2>/dev/null || true
    fi
    rm -rf "$WINEPREFIX" "$WINEPREFIX.setup" "$WINEPREFIX.restarts"
}
trap stop_wine EXIT
# A persistent server in the foreground, so that its pid is this job's; and
# one program run first, which sets up the prefix and starts Wine's own
# services: otherwise the first test waits for them.
"$wine_dir/wineserver" -f -p &
server=$!
# Setting up the new prefix goes on after that first program has ended:
# wineboot runs on, and a test started meanwhile can end before it runs,
# with no output. wineboot says on the first program's stderr, which it
# shares, when it is done.
setup_log="$WINEPREFIX.setup"
if ! "$wine_dir/wine64" cmd /c exit >"$setup_log" 2>&1; then
    echo "test-windows.sh: Wine does not start programs" >&2
    cat "$setup_log" >&2
    exit 1
fi
for _ in $(seq 1 900); do
    grep -q 'has been updated' "$setup_log" && break
    sleep 0.2
done
if ! grep -q 'has been updated' "$setup_log"; then
    echo "test-windows.sh: Wine did not finish setting up its prefix in three minutes" >&2
    cat "$setup_log" >&2
    exit 1
fi
# The programs Wine failed to start, and tools/wine-run.sh started again.
export ORVANDEL_WINE_RUN_LOG="$WINEPREFIX.restarts"
: >"$ORVANDEL_WINE_RUN_LOG"
ctest_status=0
ctest --test-dir build/windows --output-on-failure -j"$jobs" || ctest_status=$?
if [ -s "$ORVANDEL_WINE_RUN_LOG" ]; then
    echo "test-windows.sh: Wine failed to start $(wc -l <"$ORVANDEL_WINE_RUN_LOG") time(s), each started again:"
    cat "$ORVANDEL_WINE_RUN_LOG"
fi
[ "$ctest_status" -eq 0 ] || exit "$ctest_status"

# The zip ./package.sh makes, from this build: the exe, README and LICENSE,
# and the exe in it starts.
zip_dir="$WINEPREFIX/zip"
zip=$(packaging/build-windows-zip.sh "$zip_dir" build/windows | tail -n 1)
listed=$(unzip -Z1 "$zip" | sort | tr '\n' ' ')
name=$(basename "$zip" .zip)
expected="$name/ $name/LICENSE $name/README.md $name/orvandel-cli.exe "
[ "$listed" = "$expected" ] || { echo "test-windows.sh: $zip holds: $listed" >&2; exit 1; }
unzip -q "$zip" -d "$zip_dir"
version=$("$wine_dir/wine64" "$zip_dir/$name/orvandel-cli.exe" --version)
[[ "$version" == "orvandel-cli "* ]] || { echo "test-windows.sh: the exe in $zip says: $version" >&2; exit 1; }
echo "test-windows.sh: $(basename "$zip") holds the exe, the README and the LICENSE, and the exe starts"
