#!/usr/bin/env bash
# Installs a build into a scratch prefix and checks what the desktop gets: the desktop file and
# the metainfo validate, the icons lie in hicolor, the installed program starts (offscreen) and
# tells its version; then the Debian package holds the same files and names its dependencies.
#   install_check.sh BUILD_DIR
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "$1" && pwd)
id=$(sed -n 's/^set(VESK_APP_ID "\(.*\)")$/\1/p' "$root/CMakeLists.txt")
version=$(sed -n 's/^#define VESK_VERSION "\(.*\)"$/\1/p' "$build/src/generated/version.h")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "install check: $*" >&2; exit 1; }

# A prefix with a space and a Korean name in it, as a user's home may have.
prefix="$work/사용자 홈/.local"
cmake --install "$build" --prefix "$prefix" >/dev/null
share="$prefix/share"
expected=(
    "bin/Vesk_Item"
    "share/applications/$id.desktop"
    "share/metainfo/$id.metainfo.xml"
    "share/icons/hicolor/scalable/apps/$id.svg"
    "share/icons/hicolor/48x48/apps/$id.png"
    "share/icons/hicolor/256x256/apps/$id.png"
    "share/doc/vesk-item/copyright"
)
for f in "${expected[@]}"; do
    [[ -f "$prefix/$f" ]] || fail "$f was not installed"
done
desktop-file-validate "$share/applications/$id.desktop"
appstreamcli validate --no-net "$share/metainfo/$id.metainfo.xml"
grep -qx "Exec=\"$prefix/bin/Vesk_Item\"" "$share/applications/$id.desktop" ||
    fail "the desktop file does not start the installed program"
grep -q "<release version=\"$version\"" "$share/metainfo/$id.metainfo.xml" ||
    fail "the metainfo does not name release $version"
for size in 48 256; do
    file "$share/icons/hicolor/${size}x${size}/apps/$id.png" | grep -q "$size x $size" ||
        fail "the ${size} px icon is not ${size} px"
done

# The installed program, away from the build tree, with settings and data of its own.
out=$(cd "$work" && env -i PATH=/usr/bin:/bin HOME="$work" QT_QPA_PLATFORM=offscreen \
    "$prefix/bin/Vesk_Item" --version)
[[ "$out" == "Vesk_Item $version" ]] || fail "--version said '$out'"

(cd "$build" && cpack -G DEB -B "$work/deb" >/dev/null)
deb=$(ls "$work"/deb/*.deb)
[[ "$(dpkg-deb -f "$deb" Version)" == "$version" ]] || fail "the package version is not $version"
depends=$(dpkg-deb -f "$deb" Depends)
for lib in libqt6widgets6 libqt6network6 libsqlite3-0 qt6-qpa-plugins; do
    [[ "$depends" == *"$lib"* ]] || fail "the package does not depend on $lib: $depends"
done
listing=$(dpkg-deb -c "$deb")
for f in "${expected[@]}"; do
    grep -q "\./usr/$f\$" <<<"$listing" || fail "the package lacks /usr/$f"
done
echo "install check: $(basename "$deb") with ${#expected[@]} files, depends on: $depends"
