#!/usr/bin/env bash
# Builds Orvandel in release mode in BUILD_DIR (default build/package) and
# makes the Debian package there with CPack; prints the package's path as its
# last line. Installs nothing: ./package.sh installs what this needs first.
# Usage: packaging/build-package.sh [BUILD_DIR]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/package}

# Debian's hardening flags (fortified functions, stack protector, read-only
# relocations, immediate binding), without the debugging information: the
# package's programs are stripped.
export DEB_BUILD_MAINT_OPTIONS=hardening=+all
compile_flags=()
for flag in $(dpkg-buildflags --get CPPFLAGS) $(dpkg-buildflags --get CXXFLAGS); do
    [ "$flag" = -g ] || compile_flags+=("$flag")
done
link_flags=$(dpkg-buildflags --get LDFLAGS)

cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DORVANDEL_BUILD_TESTS=OFF -DORVANDEL_BUILD_UI=ON \
    -DCMAKE_CXX_FLAGS="${compile_flags[*]}" -DCMAKE_EXE_LINKER_FLAGS="$link_flags" >/dev/null
cmake --build "$build" -j"$(nproc)"
if [ ! -x "$build/src/ui/orvandel" ]; then
    echo "build-package.sh: the window was not built (is Qt 6 Widgets installed?)" >&2
    exit 1
fi

output=$(cd "$build" && cpack -G DEB 2>&1) || { printf '%s\n' "$output" >&2; exit 1; }
package=$(sed -n 's/^CPack: - package: \(.*\) generated\.$/\1/p' <<<"$output")
if [ -z "$package" ] || [ ! -f "$package" ]; then
    printf '%s\n' "$output" >&2
    echo "build-package.sh: cpack made no package" >&2
    exit 1
fi
printf '%s\n' "$package"
