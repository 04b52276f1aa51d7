#!/usr/bin/env bash
# Installs what is needed, builds, and runs every test (offscreen).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
scripts/build.sh
cd "${BUILD_DIR:-build}"
ctest --output-on-failure -j"$(nproc)"
cd - >/dev/null
scripts/check-package.sh
