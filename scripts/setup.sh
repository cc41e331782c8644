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
    # cpack -G DEB reads the program's libraries with these.
    file dpkg-dev
)
if [[ "${1:-}" == "--test" ]]; then
    # Fuzzers and sanitizer runs need clang and its runtime.
    packages+=(clang libclang-rt-14-dev)
    # Checking what an install gives the desktop, and the Debian package.
    packages+=(desktop-file-utils appstream librsvg2-bin)
fi
if [[ "${1:-}" == "--windows" ]]; then
    # The Windows cross build (scripts/windows.sh): MinGW-w64 with POSIX threads, the source
    # packages' tools, SQLite's amalgamation (tclsh), the zip, the installer and Wine for the tests.
    packages+=(g++-mingw-w64-x86-64-posix mingw-w64-tools binutils-mingw-w64-x86-64
               debian-archive-keyring xz-utils patch tcl zip nsis wine64 librsvg2-bin icoutils)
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
