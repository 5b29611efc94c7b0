#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test; then builds
# the toolkit-free code (everything but the window and the plots) with
# AddressSanitizer and UndefinedBehaviorSanitizer, and again with
# ThreadSanitizer (the corrections read and write on threads of their own),
# and runs its tests in each. Any report fails the run. Last, the command
# line cross-built for Windows runs its tests under Wine and is compared with
# the Linux one (tools/test-windows.sh). ORVANDEL_SKIP_SANITIZERS=1 and
# ORVANDEL_SKIP_WINDOWS=1 leave those stages out.
set -euo pipefail
cd "$(dirname "$0")"
source tools/deps.sh
windows_packages=()
[ "${ORVANDEL_SKIP_WINDOWS:-0}" = "1" ] || windows_packages=("${ORVANDEL_WINDOWS_PACKAGES[@]}")
ensure_packages "${ORVANDEL_PACKAGES[@]}" "${ORVANDEL_TEST_PACKAGES[@]}" "${ORVANDEL_PACKAGE_TOOLS[@]}" \
    "${ORVANDEL_PACKAGE_CHECKS[@]}" "${windows_packages[@]}"

jobs=$(nproc)
cmake -S . -B build/test -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build/test -j"$jobs"
QT_QPA_PLATFORM=offscreen ctest --test-dir build/test --output-on-failure -j"$jobs"

if [ "${ORVANDEL_SKIP_SANITIZERS:-0}" != "1" ]; then
    cmake -S . -B build/sanitize -DCMAKE_BUILD_TYPE=Debug -DORVANDEL_SANITIZE=ON -DORVANDEL_BUILD_UI=OFF -DORVANDEL_BUILD_PLOT=OFF >/dev/null
    cmake --build build/sanitize -j"$jobs"
    ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
        ctest --test-dir build/sanitize --output-on-failure -j"$jobs"
fi

if [ "${ORVANDEL_SKIP_SANITIZERS:-0}" != "1" ]; then
    cmake -S . -B build/tsan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DORVANDEL_SANITIZE_THREADS=ON \
        -DORVANDEL_BUILD_UI=OFF -DORVANDEL_BUILD_PLOT=OFF >/dev/null
    cmake --build build/tsan -j"$jobs"
    TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1 ctest --test-dir build/tsan --output-on-failure -j"$jobs"
fi

if [ "${ORVANDEL_SKIP_WINDOWS:-0}" != "1" ]; then
    tools/test-windows.sh build/test/src/cli/orvandel-cli
fi
