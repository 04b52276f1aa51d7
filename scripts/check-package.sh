#!/usr/bin/env bash
# Makes the Debian package in the build folder and checks it with lintian: errors fail, warnings are shown.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR=${BUILD_DIR:-build}
(cd "$BUILD_DIR" && cpack -G DEB >/dev/null)
deb=$(ls -t "$BUILD_DIR"/welvarin_*.deb | head -1)
lintian --fail-on error --info "$deb"
echo "lintian: no errors in $(basename "$deb")"
