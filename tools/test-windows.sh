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
        kill "$server" 2>/dev/null || true
        wait "$server" 2>/dev/null || true
    fi
    rm -rf "$WINEPREFIX"
}
trap stop_wine EXIT
# A persistent server in the foreground, so that its pid is this job's; and
# one program run first, which sets up the prefix and starts Wine's own
# services: otherwise the first test waits for them.
"$wine_dir/wineserver" -f -p &
server=$!
if ! "$wine_dir/wine64" cmd /c exit >/dev/null 2>&1; then
    echo "test-windows.sh: Wine does not start programs" >&2
    exit 1
fi
ctest --test-dir build/windows --output-on-failure -j"$jobs"
