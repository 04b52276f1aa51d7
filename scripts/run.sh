#!/usr/bin/env bash
# Installs what is needed, builds, and starts the program on the shipped database.
# The program folder is the build folder, or WELVARIN_HOME when set.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
scripts/build.sh
exec "${BUILD_DIR:-build}/welvarin"
