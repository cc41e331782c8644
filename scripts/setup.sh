#!/usr/bin/env bash
# Installs the Debian packages that building, running and testing need, only when one is missing.
set -euo pipefail

packages=(
    build-essential cmake ninja-build pkg-config
    qt6-base-dev qt6-translations-l10n libgl-dev
    libsqlite3-dev sqlite3
    libcsv-dev
    mdbtools-dev
    fonts-noto-cjk
)
if [[ "${1:-}" == "--test" ]]; then
    # Fuzzers and sanitizer runs need clang and its runtime.
    packages+=(clang libclang-rt-14-dev)
    # Checking what an install gives the desktop, and the Debian package.
    packages+=(desktop-file-utils appstream librsvg2-bin file dpkg-dev)
fi

missing=()
for p in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
        missing+=("$p")
    fi
done
[[ ${#missing[@]} -eq 0 ]] && exit 0

echo "설치할 패키지: ${missing[*]}"
sudo=()
[[ $(id -u) -ne 0 ]] && sudo=(sudo)
export DEBIAN_FRONTEND=noninteractive
"${sudo[@]}" apt-get update -qq
"${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
