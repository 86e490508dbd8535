#!/usr/bin/env bash
# Installs what building, running and testing talve needs on Debian 12 (Xvfb
# and openbox: one dialog test runs on an X server with a window manager);
# `install-deps.sh package` also what building and checking its Debian
# package needs. Uses sudo when not run as root.
set -euo pipefail
packages=(
  build-essential cmake ninja-build pkg-config
  qt6-base-dev qt6-translations-l10n libonig-dev libre2-dev libglib2.0-dev libarchive-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  fonts-ipafont-gothic fonts-noto-cjk librsvg2-bin
  attr acl util-linux dbus-daemon
  xvfb openbox
)
if [ "${1:-}" = package ]; then
  packages+=(dpkg-dev file appstream desktop-file-utils man-db bash-completion lintian)
fi
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi
as_root=()
[ "$(id -u)" -eq 0 ] || as_root=(sudo)
"${as_root[@]}" apt-get update
DEBIAN_FRONTEND=noninteractive "${as_root[@]}" apt-get install -y --no-install-recommends "${missing[@]}"
