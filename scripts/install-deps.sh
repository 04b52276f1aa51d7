#!/usr/bin/env bash
# Installs every Debian package the build, the program and the tests need.
set -euo pipefail
SUDO=""
[ "$(id -u)" -eq 0 ] || SUDO="sudo"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends \
  build-essential cmake pkg-config ccache \
  qt6-base-dev qt6-base-dev-tools libqt6sql6-sqlite libgl-dev libegl-dev \
  libsqlite3-dev libarchive-dev libcups2-dev libxlsxwriter-dev \
  libbenchmark-dev \
  fonts-arphic-uming fonts-arphic-ukai fonts-wqy-microhei fonts-hanazono fonts-noto-color-emoji \
  qt6-translations-l10n \
  cups cups-client cups-bsd cups-filters \
  xvfb xauth x11-utils openbox valgrind imagemagick poppler-utils \
  librsvg2-bin dpkg-dev file desktop-file-utils appstream lintian >/dev/null
