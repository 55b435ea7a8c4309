#!/usr/bin/env bash
# Installs the Debian packages the project builds and runs with, only those that are missing.
set -euo pipefail

packages=(
  cmake ninja-build g++ clang clang-format pkg-config ccache
  zlib1g-dev libdeflate-dev libicu-dev libsqlite3-dev libpq-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  libssl-dev openssl rsyslog sqlite3
  postgresql libsodium-dev
  libxlsxwriter-dev python3-openpyxl
  libcairo2-dev libpango1.0-dev fonts-wqy-microhei poppler-utils
  qt6-base-dev xvfb xauth libpoppler-qt6-dev
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "installing: ${missing[*]}"
sudo_cmd=()
[ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
export DEBIAN_FRONTEND=noninteractive
"${sudo_cmd[@]}" apt-get update -qq
"${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
