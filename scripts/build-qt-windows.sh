#!/usr/bin/env bash
# Builds a static, minimal Qt 6 for Windows with mingw-w64 from Debian's own
# qt6-base source, once, into a cache outside the checkout; later runs reuse it.
#
#   scripts/build-qt-windows.sh [x64|x86]            build the cache if missing; the last
#                                                    line printed is its folder
#   scripts/build-qt-windows.sh --prefix [x64|x86]   print the cache's folder, build nothing
#   scripts/build-qt-windows.sh --present [x64|x86]  exit 0 if the cache is complete, else 1
#   scripts/build-qt-windows.sh --no-build [x64|x86] like the first form, but never build: exit 1
#                                                    when neither the cache nor an archive is there
#
# A prebuilt cache folder, packed as <key>.tar.zst (a zstd tar holding the one folder
# <key>), is unpacked instead of building when its name carries the very key computed
# below. The archives are looked for in $BRINDICE_QT_ARCHIVES, else in shared/qt-cache/
# beside the checkout. An archive of another key is never taken: it was built from other
# packages or options.
#
# The Qt: Core, Gui, Widgets, Test, the windows and offscreen platform plugins
# (offscreen draws text with the bundled FreeType); no OpenGL, network, SQL,
# D-Bus, printing or tablet support. Its source is the qt6-base source package of
# the same version as the host's Qt tools (qt6-base-dev), which the build runs
# as QT_HOST_PATH. It is fetched with `apt-get source` through a private deb-src
# list naming the mirrors of the machine's own apt sources (scripts/debian-mirror.sh;
# BRINDICE_DEBIAN_MIRROR names another); the machine's apt sources and state are not
# touched. The mirror is not part of the cache key: the source's version is.
#
# The cache folder, ${XDG_CACHE_HOME:-~/.cache}/brindice/qt6-<version>-<triple>-<hash>,
# is keyed on the Qt source version, the host Qt, the compiler and headers and the
# options below. The build runs in a folder beside it and is moved into place only
# when it is complete, so an interrupted build never leaves a cache that looks
# complete; the next run resumes it. The first build takes about 40 minutes at -j2
# on a 2-core machine (BRINDICE_QT_JOBS sets the jobs).
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)

mode=build
arch=x64
for arg in "$@"; do
  case "$arg" in
    --prefix) mode=prefix ;;
    --present) mode=present ;;
    --no-build) mode=no-build ;;
    x64|x86) arch=$arg ;;
    *) echo "usage: $0 [--prefix|--present|--no-build] [x64|x86]" >&2; exit 2 ;;
  esac
done
case "$arch" in
  x64) triple=x86_64-w64-mingw32; processor=AMD64; debarch=x86-64 ;;
  x86) triple=i686-w64-mingw32; processor=x86; debarch=i686 ;;
esac

if [ "$mode" = build ] || [ "$mode" = no-build ]; then
  "$here/install-deps.sh" windows-qt
fi

# Versions that go into the cache key. Without the packages there is no cache.
pkgver() { dpkg-query -W -f='${db:Status-Status} ${Version}' "$1" 2>/dev/null | sed -n 's/^installed //p'; }
host_qt=$(pkgver qt6-base-dev)
compiler=$(pkgver "g++-mingw-w64-$debarch-posix")
headers=$(pkgver "mingw-w64-$debarch-dev")
binutils=$(pkgver "binutils-mingw-w64-$debarch")
if [ -z "$host_qt" ] || [ -z "$compiler" ] || [ -z "$headers" ] || [ -z "$binutils" ]; then
  [ "$mode" = present ] && exit 1
  echo "error: qt6-base-dev and the mingw-w64 compiler for $arch are not installed" \
       "(scripts/install-deps.sh windows-qt)" >&2
  exit 1
fi
source_pkg=$(dpkg-query -W -f='${source:Package}' qt6-base-dev)
source_ver=$(dpkg-query -W -f='${source:Version}' qt6-base-dev)
qt_ver=${source_ver%%+*}
qt_ver=${qt_ver%%-*}
multiarch=$(dpkg-architecture -qDEB_HOST_MULTIARCH 2>/dev/null || gcc -print-multiarch)

# The toolchain Qt is built with (the project's own is kept separate, so that
# editing it does not throw away this cache). The assembler flag: GCC cannot
# align the Windows stack beyond 16 bytes, so AVX code that spills registers
# must use unaligned moves.
toolchain="set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR $processor)
set(CMAKE_C_COMPILER $triple-gcc-posix)
set(CMAKE_CXX_COMPILER $triple-g++-posix)
set(CMAKE_RC_COMPILER $triple-windres)
set(CMAKE_FIND_ROOT_PATH /usr/$triple)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
set(CMAKE_C_FLAGS_INIT \"-Wa,-muse-unaligned-vector-move\")
set(CMAKE_CXX_FLAGS_INIT \"-Wa,-muse-unaligned-vector-move\")
"

options=(
  -DCMAKE_BUILD_TYPE=Release
  -DBUILD_SHARED_LIBS=OFF
  -DFEATURE_relocatable=ON
  -DQT_BUILD_EXAMPLES=OFF -DQT_BUILD_TESTS=OFF -DQT_BUILD_BENCHMARKS=OFF
  # Modules: Core, Gui, Widgets and Test only.
  -DFEATURE_gui=ON -DFEATURE_widgets=ON -DFEATURE_testlib=ON
  -DFEATURE_network=OFF -DFEATURE_sql=OFF -DFEATURE_dbus=OFF -DFEATURE_printsupport=OFF
  -DFEATURE_concurrent=OFF -DFEATURE_xml=OFF
  # OpenGL stays out only with all three.
  -DINPUT_opengl=no -DFEATURE_opengl=OFF -DFEATURE_dynamicgl=OFF
  -DFEATURE_vulkan=OFF -DFEATURE_direct2d=OFF
  # Qt 6.4 compiles the DirectWrite 3 font database only along with Direct2D, yet the
  # windows plugin refers to it whenever DirectWrite 3 is on: without Direct2D the
  # programs then fail to link. GDI draws the text, as by default.
  -DFEATURE_directwrite3=OFF
  # Debian's +dfsg source has no src/3rdparty/wintab, which tablet support needs.
  -DFEATURE_tabletevent=OFF
  # Everything else from Qt's bundled copies: the offscreen platform needs FreeType.
  -DFEATURE_pkg_config=OFF
  -DFEATURE_freetype=ON -DFEATURE_system_freetype=OFF
  -DFEATURE_harfbuzz=ON -DFEATURE_system_harfbuzz=OFF
  -DFEATURE_png=ON -DFEATURE_system_png=OFF -DFEATURE_jpeg=OFF
  -DFEATURE_system_zlib=OFF -DFEATURE_system_pcre2=OFF -DFEATURE_system_doubleconversion=OFF
  -DFEATURE_system_libb2=OFF
  -DFEATURE_zstd=OFF -DFEATURE_icu=OFF
  # Debian's cross.patch would build the Android deployment tool when cross-compiling.
  -DFEATURE_androiddeployqt=OFF
)
# Bump when the steps below change what lands in the cache.
recipe=1

key_text="recipe $recipe
source $source_pkg $source_ver
host-qt $host_qt ($multiarch)
compiler $triple g++-posix $compiler
headers $headers
binutils $binutils
options ${options[*]}
toolchain:
$toolchain"
hash=$(printf '%s' "$key_text" | sha256sum | cut -c1-12)
key=qt6-$qt_ver-$triple-$hash
root=${XDG_CACHE_HOME:-$HOME/.cache}/brindice
prefix=$root/$key
stamp=brindice-qt.txt

case "$mode" in
  prefix) echo "$prefix"; exit 0 ;;
  present) [ -f "$prefix/$stamp" ]; exit ;;
esac

if [ -f "$prefix/$stamp" ]; then
  echo "Qt for $triple: using the cache $prefix"
  echo "$prefix"
  exit 0
fi

archive=${BRINDICE_QT_ARCHIVES:-$(dirname "$here")/../shared/qt-cache}/$key.tar.zst
if [ "$mode" = no-build ] && [ ! -f "$archive" ]; then
  echo "Qt for $triple: no cache $prefix and no archive $archive" >&2
  exit 1
fi

mkdir -p "$root"
work=$root/.build-$key
log=$root/$key.log
exec 9>"$root/.lock-$key"
if ! flock -n 9; then
  echo "Qt for $triple: another run is building or unpacking it; waiting"
  flock 9
fi
if [ -f "$prefix/$stamp" ]; then
  echo "$prefix"
  exit 0
fi

# A prebuilt archive of this very key: unpack it beside the cache and move it into
# place only when it is whole, as a build is.
if [ -f "$archive" ]; then
  echo "Qt for $triple: unpacking $archive"
  unpack=$root/.unpack-$key
  rm -rf "$unpack"
  mkdir -p "$unpack"
  if tar -C "$unpack" --zstd -xf "$archive" && [ -f "$unpack/$key/$stamp" ]; then
    rm -rf "$prefix"
    mv "$unpack/$key" "$prefix"
    rm -rf "$unpack"
    echo "$prefix"
    exit 0
  fi
  rm -rf "$unpack"
  echo "Qt for $triple: $archive is damaged or holds no $key/$stamp" >&2
  [ "$mode" = no-build ] && exit 1
  echo "Qt for $triple: building instead" >&2
fi

mkdir -p "$work"
echo "Qt for $triple: building $source_pkg $source_ver into $prefix"
echo "  (about 40 minutes at -j2 on 2 cores; log: $log)"
started=$(date +%s)
: >>"$log"
echo "=== $(date -u +%FT%TZ) build of $key" >>"$log"

# 1. The source package, through a private deb-src list and apt state.
if [ ! -d "$work/src" ]; then
  # The mirrors of this machine's own apt sources (or BRINDICE_DEBIAN_MIRROR for the archive,
  # BRINDICE_DEBIAN_SECURITY_MIRROR for the security archive): the installed qt6-base-dev
  # came from one of them, so its source is there too.
  codename=$(. /etc/os-release && echo "$VERSION_CODENAME")
  . "$here/debian-mirror.sh"
  mirror=${BRINDICE_DEBIAN_MIRROR:-$(debian_mirror "$codename")}
  security=${BRINDICE_DEBIAN_SECURITY_MIRROR:-$(debian_mirror "$codename-security" 2>/dev/null || true)}
  keyring=/usr/share/keyrings/debian-archive-keyring.gpg
  apt_dir=$work/apt
  rm -rf "$apt_dir" "$work/src.tmp"
  mkdir -p "$apt_dir/lists/partial" "$apt_dir/cache/archives/partial" "$work/src.tmp"
  {
    echo "deb-src [signed-by=$keyring] $mirror $codename main"
    echo "deb-src [signed-by=$keyring] $mirror $codename-updates main"
    if [ -n "$security" ]; then
      echo "deb-src [signed-by=$keyring] $security $codename-security main"
    else
      echo "Qt for $triple: no apt source serves $codename-security; fetching from $mirror only" >&2
    fi
  } >"$apt_dir/sources.list"
  echo "Qt for $triple: the source from $mirror${security:+ and $security}" >>"$log"
  apt_opts=(
    -o "Dir::Etc::SourceList=$apt_dir/sources.list" -o Dir::Etc::SourceParts=/dev/null
    -o "Dir::State::Lists=$apt_dir/lists" -o "Dir::Cache=$apt_dir/cache"
    -o "APT::Sandbox::User=$(id -un)" -q
  )
  echo "Qt for $triple: fetching the source of $source_pkg $source_ver"
  apt-get "${apt_opts[@]}" update >>"$log" 2>&1
  (cd "$work/src.tmp" && apt-get "${apt_opts[@]}" source --download-only "$source_pkg=$source_ver") >>"$log" 2>&1
  (cd "$work/src.tmp" && dpkg-source -x ./*.dsc qtbase) >>"$log" 2>&1
  mv "$work/src.tmp" "$work/src"
fi
src=$work/src/qtbase

# 2. Configure (again, if an earlier configure did not finish).
printf '%s' "$toolchain" >"$work/toolchain.cmake"
if [ ! -f "$work/build/build.ninja" ]; then
  rm -rf "$work/build"
  echo "Qt for $triple: configuring"
  cmake -S "$src" -B "$work/build" -G Ninja \
        -DCMAKE_TOOLCHAIN_FILE="$work/toolchain.cmake" \
        -DCMAKE_INSTALL_PREFIX="$work/prefix" \
        -DQT_HOST_PATH=/usr -DQT_HOST_PATH_CMAKE_DIR="/usr/lib/$multiarch/cmake" \
        "${options[@]}" >>"$log" 2>&1 ||
    { echo "error: configuring Qt failed; see $log" >&2; exit 1; }
fi

# 3. Build and install into the work folder (ninja resumes an interrupted build).
echo "Qt for $triple: compiling (-j${BRINDICE_QT_JOBS:-2})"
cmake --build "$work/build" --parallel "${BRINDICE_QT_JOBS:-2}" >>"$log" 2>&1 ||
  { echo "error: building Qt failed; see $log (run again to resume)" >&2; exit 1; }
rm -rf "$work/prefix"
cmake --install "$work/build" >>"$log" 2>&1 ||
  { echo "error: installing Qt failed; see $log" >&2; exit 1; }

# 4. What a program linked with this Qt must pass on: the licences of Qt and of
#    the third-party code built into it, Debian's copyright summary of the
#    source, and the source package's description with its checksums.
lic=$work/prefix/licenses/qtbase
mkdir -p "$lic/3rdparty"
cp "$src"/LICENSES/LGPL-3.0-only.txt "$src"/LICENSES/GPL-3.0-only.txt \
   "$src"/LICENSES/GPL-2.0-only.txt "$src"/LICENSES/BSD-3-Clause.txt "$src"/LICENSES/MIT.txt "$lic/"
cp "$src/debian/copyright" "$lic/debian-copyright.txt"
cp "$work"/src/*.dsc "$lic/"
for d in blake2 double-conversion easing freetype harfbuzz-ng icc libpng md4 md4c md5 pcre2 \
         rfc6234 sha1 sha3 tinycbor zlib; do
  [ -d "$src/src/3rdparty/$d" ] || continue
  mkdir -p "$lic/3rdparty/$d"
  find "$src/src/3rdparty/$d" -maxdepth 1 -type f \
       \( -name 'qt_attribution.json' -o -iname 'LICENSE*' -o -iname 'COPYING*' -o -iname '*LICENSE.txt' \) \
       -exec cp {} "$lic/3rdparty/$d/" \;
done

# 5. The record of what this cache is, written last; then move it into place.
seconds=$(( $(date +%s) - started ))
{
  echo "Static Qt $qt_ver for $triple, built by scripts/build-qt-windows.sh"
  echo "built $(date -u +%FT%TZ) in $((seconds / 60)) min $((seconds % 60)) s with -j${BRINDICE_QT_JOBS:-2}"
  echo "cache key $hash from:"
  echo "$key_text"
} >"$work/prefix/$stamp.tmp"
mv "$work/prefix/$stamp.tmp" "$work/prefix/$stamp"
rm -rf "$prefix"
mv "$work/prefix" "$prefix"
rm -rf "$work"
size=$(du -sh "$prefix" | cut -f1)
echo "Qt for $triple: built in $((seconds / 60)) min $((seconds % 60)) s; $size in $prefix"
echo "$prefix"
