#!/usr/bin/env bash
# Installs what is missing (Debian 12, as root), builds in release mode and
# makes the Debian package build/package/orvandel_<version>_<arch>.deb, and
# the command line for Windows, cross-built with MinGW-w64, as
# build/package/orvandel-cli-<version>-windows-x86_64.zip.
# Install it with: apt install ./build/package/orvandel_<version>_<arch>.deb
set -euo pipefail
cd "$(dirname "$0")"
source tools/deps.sh
ensure_packages "${ORVANDEL_PACKAGES[@]}" "${ORVANDEL_PACKAGE_TOOLS[@]}" "${ORVANDEL_WINDOWS_BUILD_PACKAGES[@]}"
packaging/build-package.sh build/package
packaging/build-windows-zip.sh build/package
