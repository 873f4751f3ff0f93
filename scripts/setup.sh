#!/usr/bin/env bash
# Installs the Debian packages the build, the tests and the player need. Safe to run again: it only
# calls apt-get when something is missing.
set -euo pipefail

PACKAGES=(
  build-essential cmake ninja-build pkg-config git
  libgtest-dev libgmock-dev libbenchmark-dev clang libclang-rt-14-dev
  libsdl2-dev
  libpixman-1-dev
  libfreetype-dev libfontconfig-dev
  fonts-ipafont-gothic fonts-ipafont-mincho fonts-noto-cjk fonts-liberation fonts-dejavu-core
  libpng-dev libjpeg62-turbo-dev libtiff-dev
  libogg-dev libvorbis-dev libopusfile-dev libsndfile1-dev libmpg123-dev libspeexdsp-dev
  libfluidsynth-dev fluid-soundfont-gm
  libtheora-dev libavcodec-dev libavformat-dev libavutil-dev libswscale-dev libswresample-dev
  libminizip-dev zlib1g-dev
  libcurl4-openssl-dev
)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

if [ "$(id -u)" -ne 0 ]; then
  echo "pyrel: these Debian packages are missing: ${missing[*]}" >&2
  echo "pyrel: run 'sudo apt-get install ${missing[*]}' (or run make as root) and try again." >&2
  exit 1
fi

export DEBIAN_FRONTEND=noninteractive
echo "pyrel: installing ${missing[*]}"
apt-get update -qq
apt-get install -y -qq --no-install-recommends "${missing[@]}"
