#!/usr/bin/env bash
# Installs what the build and the tests need on Debian 12. As root it runs
# apt-get; otherwise it prints the line to run and fails.
# `setup.sh package` adds what checking the Debian package needs (make
# package-check): lintian and desktop-file-validate.
set -euo pipefail

packages=(cmake g++ make ninja-build qt6-base-dev qt6-serialport-dev libgl1-mesa-dev
          fonts-liberation fonts-dejavu-core xvfb xauth x11-utils imagemagick
          poppler-utils python3 xdotool clang-format time ccache man-db)
if [ "${1:-}" = package ]; then
    packages+=(lintian desktop-file-utils)
fi

missing=()
for p in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
        missing+=("$p")
    fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

if [ "$(id -u)" -ne 0 ]; then
    echo "Missing packages. Run as root:" >&2
    echo "  apt-get install -y ${missing[*]}" >&2
    exit 1
fi
export DEBIAN_FRONTEND=noninteractive
apt-get update -qq
apt-get install -y -qq "${missing[@]}"
