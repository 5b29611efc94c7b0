#!/usr/bin/env bash
# Installs what is missing, builds in release mode and starts the window.
# Arguments are passed to the program.
set -euo pipefail
cd "$(dirname "$0")"
source tools/deps.sh
ensure_packages "${ORVANDEL_PACKAGES[@]}"

cmake -S . -B build/release -DCMAKE_BUILD_TYPE=Release -DORVANDEL_BUILD_TESTS=OFF >/dev/null
cmake --build build/release -j"$(nproc)"
exec build/release/src/ui/orvandel "$@"
