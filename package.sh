#!/usr/bin/env bash
# Installs what is missing (Debian 12, as root), builds in release mode and
# makes the Debian package build/package/orvandel_<version>_<arch>.deb.
# Install it with: apt install ./build/package/orvandel_<version>_<arch>.deb
set -euo pipefail
cd "$(dirname "$0")"
source tools/deps.sh
ensure_packages "${ORVANDEL_PACKAGES[@]}" "${ORVANDEL_PACKAGE_TOOLS[@]}"
packaging/build-package.sh build/package
