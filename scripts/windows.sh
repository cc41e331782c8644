#!/usr/bin/env bash
# Cross-builds the program for Windows x64 with MinGW-w64, from Debian's packages and Debian's
# source packages, and makes the portable zip and the NSIS installer in build-windows/.
#   --test   also run the test suite under Wine (offscreen) and the installed program's --version
# The Windows-side libraries (Qt, SQLite, libcsv, libmdb) are built once into a cache outside
# the clone, one folder per library named by a hash of its version, its build lines and its
# patches: VESK_WINDOWS_CACHE (default ~/.cache/vesk-windows).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
want_tests=0
[[ "${1:-}" == "--test" ]] && want_tests=1

bash "$root/scripts/setup.sh" --windows
jobs=$(nproc)
cache=${VESK_WINDOWS_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/vesk-windows}
build=$root/build-windows
triplet=x86_64-w64-mingw32
mkdir -p "$cache" "$build"

step() { printf '\n== %s (%s)\n' "$1" "$(date +%T)"; }

# The cross toolchain, kept in the cache because Qt's own toolchain file loads it by its path.
toolchain=$cache/mingw-w64-posix.cmake
cat >"$toolchain.new" <<EOF
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(CMAKE_C_COMPILER $triplet-gcc-posix)
set(CMAKE_CXX_COMPILER $triplet-g++-posix)
set(CMAKE_RC_COMPILER $triplet-windres)
list(APPEND CMAKE_FIND_ROOT_PATH /usr/$triplet)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
EOF
cmp -s "$toolchain.new" "$toolchain" || mv "$toolchain.new" "$toolchain"
rm -f "$toolchain.new"

# Source packages come through apt with a sources file and lists of our own: the system's apt
# configuration is neither read for sources nor changed.
apt_dir=$cache/apt
apt_opts=(-o "Dir::Etc::sourcelist=$apt_dir/sources.list" -o "Dir::Etc::sourceparts=-"
          -o "Dir::State::Lists=$apt_dir/lists" -o "Dir::Cache=$apt_dir/cache")
# Root downloads into folders of its own; the _apt user could not write there.
[[ $(id -u) -eq 0 ]] && apt_opts+=(-o "APT::Sandbox::User=root")
mirror=${VESK_DEBIAN_MIRROR:-http://deb.debian.org/debian}
apt_ready=0
apt_lists() {
    [[ $apt_ready == 1 ]] && return
    mkdir -p "$apt_dir/lists/partial" "$apt_dir/cache/archives/partial"
    local keyring=/usr/share/keyrings/debian-archive-keyring.gpg
    {
        echo "deb-src [signed-by=$keyring] $mirror bookworm main"
        echo "deb-src [signed-by=$keyring] $mirror bookworm-updates main"
        # Bookworm's mdbtools source is no longer on the mirrors; trixie's 1.0.1 is.
        echo "deb-src [signed-by=$keyring] $mirror trixie main"
    } >"$apt_dir/sources.list"
    apt-get "${apt_opts[@]}" -qq update
    apt_ready=1
}

# Unpacks Debian's source package NAME=VERSION (its patches applied) under $cache/src and
# prints the folder.
source_package() {
    local name=$1 version=$2
    local dir=$cache/src/$name-$version
    if [[ ! -f $dir/.unpacked ]]; then
        apt_lists
        rm -rf "$dir" && mkdir -p "$dir/dl"
        (cd "$dir/dl" && apt-get "${apt_opts[@]}" -qq source --download-only "$name=$version") >&2
        dpkg-source --no-check -x "$dir"/dl/*.dsc "$dir/tree" >/dev/null
        touch "$dir/.unpacked"
    fi
    echo "$dir/tree"
}

# The cache folder of a library: its name, version and a hash of the recipe and patches given.
cache_dir() {
    local name=$1 version=$2 recipe=$3
    shift 3
    local key
    key=$({ printf '%s\n' "$recipe"; cat "$toolchain" "$@"; } | sha256sum | cut -c1-12)
    # Builds of other versions or recipes are not used again.
    find "$cache" -maxdepth 1 -name "$name-*" ! -name "$name-$version-$key" -exec rm -rf {} +
    echo "$cache/$name-$version-$key"
}

patches=$root/scripts/windows
cc=$triplet-gcc-posix

# --- Qt, shared, with the host's moc, rcc and uic ---------------------------------------------
qt_version=$(dpkg-query -W -f='${Version}' qt6-base-dev)
qt_cmake_args=(
    -DQT_HOST_PATH=/usr -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake
    -DCMAKE_BUILD_TYPE=Release -DBUILD_SHARED_LIBS=ON
    -DQT_BUILD_EXAMPLES=OFF -DQT_BUILD_TESTS=OFF -DQT_BUILD_BENCHMARKS=OFF
    -DFEATURE_sql=OFF -DINPUT_opengl=no -DFEATURE_opengl=OFF -DFEATURE_dynamicgl=OFF
    -DFEATURE_dbus=OFF -DFEATURE_icu=OFF
    -DFEATURE_openssl=OFF -DFEATURE_vulkan=OFF -DFEATURE_zstd=OFF -DFEATURE_printsupport=OFF
    -DFEATURE_system_zlib=OFF -DFEATURE_system_png=OFF -DFEATURE_system_harfbuzz=OFF
    -DFEATURE_system_freetype=OFF -DFEATURE_system_pcre2=OFF -DFEATURE_system_jpeg=OFF
    -DFEATURE_system_doubleconversion=OFF -DFEATURE_system_libb2=OFF
    -DFEATURE_freetype=ON -DFEATURE_harfbuzz=ON -DFEATURE_jpeg=OFF -DFEATURE_gif=OFF
    # Debian's source leaves out wintab.h.
    -DFEATURE_tabletevent=OFF
    -DFEATURE_concurrent=ON -DFEATURE_testlib=ON -DFEATURE_network=ON -DFEATURE_widgets=ON
    -DFEATURE_xml=ON
)
qt=$(cache_dir qt6-base "$qt_version" "${qt_cmake_args[*]}")
if [[ ! -f $qt/.done ]]; then
    step "Qt $qt_version for Windows (once; about 15 minutes on 2 cores)"
    src=$(source_package qt6-base "$qt_version")
    rm -rf "$qt" "$cache/qt-build"
    cmake -S "$src" -B "$cache/qt-build" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
        -DCMAKE_INSTALL_PREFIX="$qt" "${qt_cmake_args[@]}" >"$cache/qt-configure.log" 2>&1 ||
        { tail -40 "$cache/qt-configure.log"; exit 1; }
    # Qt's own warnings are not ours to mend: its output goes to a log, shown when it fails.
    cmake --build "$cache/qt-build" -j "$jobs" >"$cache/qt-build.log" 2>&1 ||
        { tail -40 "$cache/qt-build.log"; exit 1; }
    cmake --install "$cache/qt-build" >/dev/null
    rm -rf "$cache/qt-build"
    touch "$qt/.done"
fi

# --- SQLite: the amalgamation is made natively (its tools run on the build machine), then
# compiled with Debian's flags, the session extension and the pre-update hook among them ------
sqlite_version=$(dpkg-query -W -f='${Version}' libsqlite3-dev)
sqlite_flags=(-O2 -fno-strict-aliasing
    -DSQLITE_SECURE_DELETE -DSQLITE_ENABLE_COLUMN_METADATA
    -DSQLITE_ENABLE_FTS3 -DSQLITE_ENABLE_FTS3_PARENTHESIS
    -DSQLITE_ENABLE_RTREE=1 -DSQLITE_SOUNDEX=1 -DSQLITE_ENABLE_UNLOCK_NOTIFY
    -DSQLITE_OMIT_LOOKASIDE=1 -DSQLITE_ENABLE_DBSTAT_VTAB -DSQLITE_ALLOW_ROWID_IN_VIEW
    -DSQLITE_ENABLE_UPDATE_DELETE_LIMIT=1 -DSQLITE_ENABLE_LOAD_EXTENSION -DSQLITE_ENABLE_JSON1
    -DSQLITE_LIKE_DOESNT_MATCH_BLOBS -DSQLITE_THREADSAFE=1 -DSQLITE_ENABLE_FTS3_TOKENIZER=1
    -DSQLITE_USE_URI=1 -DSQLITE_MAX_SCHEMA_RETRY=25 -DSQLITE_ENABLE_PREUPDATE_HOOK
    -DSQLITE_ENABLE_SESSION -DSQLITE_ENABLE_STMTVTAB -DSQLITE_MAX_VARIABLE_NUMBER=250000)
sqlite=$(cache_dir sqlite3 "$sqlite_version" "${sqlite_flags[*]}")
if [[ ! -f $sqlite/.done ]]; then
    step "SQLite $sqlite_version for Windows"
    src=$(source_package sqlite3 "$sqlite_version")
    work=$cache/sqlite-build
    rm -rf "$sqlite" "$work" && mkdir -p "$work" "$sqlite/bin" "$sqlite/lib" "$sqlite/include"
    (cd "$work" && "$src/configure" --disable-tcl >/dev/null && make -s sqlite3.c >/dev/null)
    $cc "${sqlite_flags[@]}" -shared -o "$sqlite/bin/libsqlite3-0.dll" "$work/sqlite3.c" \
        -Wl,--out-implib,"$sqlite/lib/libsqlite3.dll.a"
    cp "$work/sqlite3.h" "$work/sqlite3ext.h" "$sqlite/include/"
    rm -rf "$work"
    touch "$sqlite/.done"
fi

# --- libcsv: its one C file ------------------------------------------------------------------
csv_version=$(dpkg-query -W -f='${Version}' libcsv-dev)
csv_flags=(-O2 -shared)
csv=$(cache_dir libcsv "$csv_version" "${csv_flags[*]}")
if [[ ! -f $csv/.done ]]; then
    step "libcsv $csv_version for Windows"
    src=$(source_package libcsv "$csv_version")
    rm -rf "$csv" && mkdir -p "$csv/bin" "$csv/lib" "$csv/include"
    $cc "${csv_flags[@]}" -o "$csv/bin/libcsv-3.dll" "$src/libcsv.c" -I"$src" \
        -Wl,--out-implib,"$csv/lib/libcsv.dll.a"
    cp "$src/csv.h" "$csv/include/"
    touch "$csv/.done"
fi

# --- libmdb: mdbtools' library with its own GLib replacement; bookworm's source is gone from
# the mirrors, trixie's is taken --------------------------------------------------------------
mdb_version=1.0.1-0.1
mdb_flags=(-O2 -DTLS=_Thread_local)
mdb_patches=("$patches/mdbtools-win32-utf8.patch")
mdb=$(cache_dir mdbtools "$mdb_version" "${mdb_flags[*]}" "${mdb_patches[@]}")
if [[ ! -f $mdb/.done ]]; then
    step "libmdb $mdb_version for Windows"
    src=$(source_package mdbtools "$mdb_version")
    work=$cache/mdb-build
    rm -rf "$mdb" "$work" && cp -r "$src" "$work"
    for p in "${mdb_patches[@]}"; do patch -s -d "$work" -p1 <"$p"; done
    mkdir -p "$mdb/bin" "$mdb/lib/pkgconfig" "$mdb/include"
    sed -e 's/@HAVE_ICONV_H@/0/' -e 's/@HAVE_XLOCALE_H@/0/' \
        -e 's/@GLIB_INCLUDE_HEADER@/mdbfakeglib.h/' -e 's/@LOCALE_T@/_locale_t/' \
        "$work/include/mdbtools.h.in" >"$mdb/include/mdbtools.h"
    sed -e 's/@PACKAGE@/mdbtools/' -e "s/@VERSION@/${mdb_version%-*}/" \
        "$work/include/mdbver.h.in" >"$work/include/mdbver.h"
    cp "$work/include/mdbfakeglib.h" "$mdb/include/"
    lib=$work/src/libmdb
    $cc "${mdb_flags[@]}" -shared -o "$mdb/bin/libmdb-3.dll" -I"$mdb/include" -I"$work/include" \
        "$lib"/{catalog,file,table,data,dump,backend,money,sargs,index,like,write,stats,map}.c \
        "$lib"/{props,worktable,options,iconv,version,rc4,fakeglib}.c \
        -Wl,--out-implib,"$mdb/lib/libmdb.dll.a"
    cat >"$mdb/lib/pkgconfig/libmdb.pc" <<PC
prefix=$mdb
Name: libmdb
Description: MDB Tools library
Version: ${mdb_version%-*}
Libs: -L\${prefix}/lib -lmdb
Cflags: -I\${prefix}/include
PC
    rm -rf "$work"
    touch "$mdb/.done"
fi

# --- The program ------------------------------------------------------------------------------
step "Vesk_Item for Windows"
icons=$root/data/icons
for size in 16 32; do
    rsvg-convert -w $size -h $size "$icons/vesk_item.svg" -o "$build/vesk_item_$size.png"
done
icotool -c -o "$build/vesk_item.ico" "$build/vesk_item_16.png" "$build/vesk_item_32.png" \
    "$icons/vesk_item_48.png" "$icons/vesk_item_256.png"
tests=(-DBUILD_TESTING=OFF)
wine=$(command -v wine64 || echo /usr/lib/wine/wine64)
[[ $want_tests == 1 ]] && tests=(-DBUILD_TESTING=ON -DCMAKE_CROSSCOMPILING_EMULATOR="$wine")
PKG_CONFIG_LIBDIR=$mdb/lib/pkgconfig PKG_CONFIG_PATH='' \
    cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_TOOLCHAIN_FILE="$qt/lib/cmake/Qt6/qt.toolchain.cmake" \
    -DCMAKE_FIND_ROOT_PATH="$sqlite;$csv;$mdb" "${tests[@]}" \
    -DVESK_WINDOWS_ICON="$build/vesk_item.ico" >/dev/null
cmake --build "$build" -j "$jobs"

# --- The portable folder: the program, the DLLs it loads, Qt's plugins, the license texts ----
version=$(sed -n 's/^project(Vesk_Item VERSION \([0-9.]*\).*/\1/p' "$root/CMakeLists.txt")
name=Vesk_Item-$version-windows-x64
dist=$build/dist/$name
step "$name.zip"
rm -rf "$build/dist" && mkdir -p "$dist/platforms" "$dist/styles" "$dist/translations" \
    "$dist/licenses"
cp "$build/src/app/Vesk_Item.exe" "$dist/"
cp "$qt/plugins/platforms/qwindows.dll" "$dist/platforms/"
cp "$qt/plugins/styles/qwindowsvistastyle.dll" "$dist/styles/"
cp /usr/share/qt6/translations/qtbase_ko.qm "$dist/translations/"
gcc_dir=$(dirname "$($cc -print-libgcc-file-name)")
dll_dirs=("$qt/bin" "$sqlite/bin" "$csv/bin" "$mdb/bin" "$gcc_dir" /usr/$triplet/lib)
# Every DLL the program and its plugins import, found in the folders above; the system's own
# (kernel32 and the like) are in none of them.
imports() { $triplet-objdump -p "$1" | sed -n 's/^\s*DLL Name: //p'; }
declare -A shipped=()
queue=("$dist/Vesk_Item.exe" "$dist/platforms/qwindows.dll" "$dist/styles/qwindowsvistastyle.dll")
while [[ ${#queue[@]} -gt 0 ]]; do
    file=${queue[0]}
    queue=("${queue[@]:1}")
    for dll in $(imports "$file"); do
        [[ -n ${shipped[${dll,,}]:-} ]] && continue
        for d in "${dll_dirs[@]}"; do
            if [[ -f $d/$dll ]]; then
                cp "$d/$dll" "$dist/"
                shipped[${dll,,}]=1
                queue+=("$dist/$dll")
                break
            fi
        done
    done
done
$triplet-strip --strip-unneeded "$dist"/*.dll "$dist"/*/*.dll
cp "$root/LICENSE" "$dist/licenses/Vesk_Item.txt"
for pkg in qt6-base:"$qt_version" sqlite3:"$sqlite_version" libcsv:"$csv_version" \
    mdbtools:"$mdb_version"; do
    cp "$cache/src/${pkg%%:*}-${pkg#*:}/tree/debian/copyright" "$dist/licenses/${pkg%%:*}.txt"
done
cp "$cache/src/qt6-base-$qt_version/tree/LICENSES/LGPL-3.0-only.txt" "$dist/licenses/"
cp "$cache/src/mdbtools-$mdb_version/tree/COPYING.LIB" "$dist/licenses/mdbtools-COPYING.LIB.txt"
cp /usr/share/doc/gcc-mingw-w64-base/copyright "$dist/licenses/gcc-runtime.txt"
cp /usr/share/doc/mingw-w64-common/copyright "$dist/licenses/mingw-w64-runtime.txt"
(cd "$build/dist" && rm -f "$build/$name.zip" && zip -qr "$build/$name.zip" "$name")

# --- The installer ----------------------------------------------------------------------------
setup=Vesk_Item-$version-setup.exe
step "$setup"
(cd "$dist" && find . -type f | sort -r | sed 's|^\./||; s|/|\\|g; s|^|    Delete "$INSTDIR\\|; s|$|"|'
 cd "$dist" && find . -mindepth 1 -type d | sort -r | sed 's|^\./||; s|/|\\|g; s|^|    RMDir "$INSTDIR\\|; s|$|"|'
) >"$build/uninstall-files.nsh"
makensis -V2 -DVERSION="$version" -DFILES="$dist" -DOUTFILE="$build/$setup" \
    -DICON="$build/vesk_item.ico" -DFILELIST="$build/uninstall-files.nsh" \
    "$root/scripts/windows/installer.nsi"
ls -l "$build/$name.zip" "$build/$setup"
[[ $want_tests == 1 ]] || exit 0

# --- Under Wine: the suite, then the installer ------------------------------------------------
step "tests under Wine"
winpath() { printf 'Z:%s' "${1//\//\\}"; }
export WINEPREFIX=$cache/wine WINEARCH=win64 WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
export WINEPATH="$(winpath "$qt/bin");$(winpath "$sqlite/bin");$(winpath "$csv/bin");$(winpath "$mdb/bin");$(winpath "$gcc_dir");$(winpath /usr/$triplet/lib)"
# Wine keeps variables named QT_* from Windows programs and hands them WINEQT_* as QT_*. QtTest
# writes to standard error only when asked, and the offscreen plugin on Windows finds fonts only
# in the folder named.
export WINEQT_QPA_PLATFORM=offscreen WINEQT_FORCE_STDERR_LOGGING=1
export WINEQT_QPA_FONTDIR=$(winpath /usr/share/fonts/opentype/noto)
wineserver=$(command -v wineserver || echo /usr/lib/wine/wineserver64)
# Wine's server is started here, with no pipe of ours: started by the first test it would keep
# that test's output open, and ctest would wait for it until the timeout.
mkdir -p "$WINEPREFIX"
"$wineserver" -p </dev/null >/dev/null 2>&1 || true # one may be running already
trap '"$wineserver" -k >/dev/null 2>&1 || true' EXIT
"$wine" wineboot --init </dev/null >/dev/null 2>&1
ctest --test-dir "$build" --output-on-failure -j "$jobs"

step "the installer under Wine"
profile=$WINEPREFIX/drive_c/users/${USER:-$(id -un)}/AppData
install_dir=$profile/Local/Programs/Vesk_Item
# The user's data, which the uninstaller must leave.
data_file=$profile/Roaming/Vesk_Item/uninstall-check.mdb
mkdir -p "$(dirname "$data_file")" && echo kept >"$data_file"
"$wine" "$build/$setup" /S </dev/null >/dev/null 2>&1
[[ -f $install_dir/Vesk_Item.exe && -f $install_dir/Uninstall.exe ]] ||
    { echo "the installer left no program in $install_dir" >&2; exit 1; }
shown=$("$wine" "$install_dir/Vesk_Item.exe" --version </dev/null 2>/dev/null | tr -d '\r')
[[ $shown == "Vesk_Item $version" ]] ||
    { echo "the installed program says '$shown' to --version" >&2; exit 1; }
echo "installed: $shown"
"$wine" "$install_dir/Uninstall.exe" /S </dev/null >/dev/null 2>&1
for _ in $(seq 100); do [[ -e $install_dir ]] || break; sleep 0.2; done
[[ ! -e $install_dir ]] || { echo "the uninstaller left $install_dir" >&2; exit 1; }
[[ -f $data_file ]] || { echo "the uninstaller took the user's data" >&2; exit 1; }
rm -f "$data_file"
echo "uninstalled, the data kept"
