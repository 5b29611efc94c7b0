#!/usr/bin/env bash
# Cross-builds orvandel-cli.exe for 64-bit Windows in release mode (MinGW-w64,
# cmake/mingw-w64.cmake; without the window and the plots, which need Qt for
# Windows) in BUILD_DIR (default build/package-windows), and makes
# OUT_DIR/orvandel-cli-<version>-windows-x86_64.zip (default OUT_DIR
# build/package) holding the static, stripped exe, the README and the
# LICENSE; prints the zip's path as its last line. A BUILD_DIR that is
# already configured for Windows (the Windows stage of ./test.sh passes its
# own) is built as it is. Installs nothing:
# ./package.sh installs what this needs first.
# Usage: packaging/build-windows-zip.sh [OUT_DIR [BUILD_DIR]]
set -euo pipefail
cd "$(dirname "$0")/.."
out=${1:-build/package}
build=${2:-build/package-windows}

launcher=()
if command -v ccache >/dev/null; then launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache); fi
if [ ! -f "$build/CMakeCache.txt" ]; then
    cmake -S . -B "$build" -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake -DCMAKE_BUILD_TYPE=Release \
        -DORVANDEL_BUILD_TESTS=OFF -DORVANDEL_BUILD_UI=OFF -DORVANDEL_BUILD_PLOT=OFF "${launcher[@]}" >/dev/null
fi
grep -q '^CMAKE_TOOLCHAIN_FILE:.*mingw-w64.cmake' "$build/CMakeCache.txt" ||
    { echo "build-windows-zip.sh: $build is not a Windows build" >&2; exit 1; }
cmake --build "$build" -j"$(nproc)" --target orvandel-cli
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
[ -n "$version" ] || { echo "build-windows-zip.sh: no version in $build/CMakeCache.txt" >&2; exit 1; }

stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT
name=orvandel-cli-$version-windows-x86_64
mkdir "$stage/$name"
x86_64-w64-mingw32-strip -o "$stage/$name/orvandel-cli.exe" "$build/src/cli/orvandel-cli.exe"
cp README.md LICENSE "$stage/$name/"
mkdir -p "$out"
zip="$(cd "$out" && pwd)/$name.zip"
rm -f "$zip"
(cd "$stage" && zip -q -r -X "$zip" "$name")
printf '%s\n' "$zip"
