#!/usr/bin/env bash
# Builds a release of the committed HEAD from a clean copy of it and writes dist/:
#   brindice_<version>_amd64.deb               the Debian package
#   brindice-<version>-windows-x64.zip         the Windows folder (setup.exe, brindice.exe, the font,
#   brindice-<version>-windows-x86.zip         the notice, the licences, the source), each when the
#                                              static Qt for Windows of that kind is in the cache
#   brindice-<version>-source.tar.gz           the source of that commit
#   SHA256SUMS                                 their checksums, for sha256sum -c
# The same commit gives the same bytes wherever, whenever and by whomever it is built: the
# build takes its times from the commit (SOURCE_DATE_EPOCH), maps its folders out of the
# programs (BRINDICE_REPRODUCIBLE) and packs every archive in a fixed order, with fixed times,
# owners and modes. scripts/reproducible-test.sh builds twice and compares.
#
#   scripts/release.sh [--out DIR]   DIR: where the files go (default dist/ in the checkout);
#                                    it must be empty or hold only an earlier release's files
# Uncommitted changes are not in the release. The build runs in a temporary folder
# (under TMPDIR), which is removed afterwards; BRINDICE_RELEASE_JOBS sets the jobs (default 2).
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
repo=$PWD

out=$repo/dist
while [ $# -gt 0 ]; do
  case "$1" in
    --out) [ $# -ge 2 ] || { echo "usage: $0 [--out DIR]" >&2; exit 2; }; out=$2; shift 2 ;;
    *) echo "usage: $0 [--out DIR]" >&2; exit 2 ;;
  esac
done
case "$out" in /*) ;; *) out=$PWD/$out ;; esac

# Refuse before building anything if the output folder holds what a release did not write.
if [ -d "$out" ]; then
  strangers=$(find "$out" -mindepth 1 -maxdepth 1 ! \( -type f \( -name 'brindice[_-]*' -o -name SHA256SUMS \) \) \
                -printf '%f ' )
  if [ -n "$strangers" ]; then
    echo "error: $out holds files that no release wrote (${strangers% }); move them away or name another folder with --out" >&2
    exit 1
  fi
fi

started=$(date +%s)
step() { echo "== $* ($(( $(date +%s) - started )) s)"; }

scripts/install-deps.sh base release

git rev-parse --verify -q HEAD >/dev/null || { echo "error: $repo is not a git checkout with a commit" >&2; exit 1; }
commit=$(git rev-parse HEAD)
version=$(git show HEAD:CMakeLists.txt | sed -n 's/^project(brindice VERSION \([0-9.]*\).*/\1/p')
[ -n "$version" ] || { echo "error: no 'project(brindice VERSION ...)' in CMakeLists.txt" >&2; exit 1; }
if [ -n "$(git status --porcelain --untracked-files=no)" ]; then
  echo "note: the working tree has uncommitted changes; the release is built from the commit $commit without them"
fi

# Everything that takes a time takes the commit's.
export SOURCE_DATE_EPOCH
SOURCE_DATE_EPOCH=$(git log -1 --format=%ct HEAD)
# Only the project's own flags and no compiler cache: a release compiles everything itself.
unset CFLAGS CXXFLAGS CPPFLAGS LDFLAGS CMAKE_C_COMPILER_LAUNCHER CMAKE_CXX_COMPILER_LAUNCHER
export CCACHE_DISABLE=1
export CMAKE_BUILD_PARALLEL_LEVEL=${BRINDICE_RELEASE_JOBS:-2}

work=$(mktemp -d "${TMPDIR:-/tmp}/brindice-release.XXXXXXXX")
trap 'rm -rf "$work"' EXIT
name=brindice-$version
mkdir -p "$work/dist"

# --- The source: the commit's tree, which is also what the build starts from ---------------
# git archive writes every file with the commit's time, root as owner and modes from the
# tree alone; the settings that could change its bytes are pinned. gzip -n: no name, no time.
step "source of $commit ($name, SOURCE_DATE_EPOCH=$SOURCE_DATE_EPOCH)"
source_tar=$work/dist/$name-source.tar.gz
git -c tar.umask=0022 -c core.autocrlf=false archive --format=tar --prefix="$name/" HEAD | gzip -9n >"$source_tar"
tar -C "$work" --no-same-owner -xzf "$source_tar"
src=$work/$name

common=(-DBRINDICE_BUILD_TESTS=OFF -DBRINDICE_BUILD_BENCH=OFF -DBRINDICE_REPRODUCIBLE=ON)

# --- Linux: the Debian package ---------------------------------------------------------------
step "Debian package"
(
  cd "$src"
  cmake --preset default "${common[@]}" >"$work/linux-configure.log" ||
    { cat "$work/linux-configure.log" >&2; exit 1; }
  nice cmake --build --preset default >"$work/linux-build.log" || { tail -n 50 "$work/linux-build.log" >&2; exit 1; }
  cd build
  # CPack gives the package's own members (debian-binary, control.tar.gz, data.tar.xz) the
  # modes of the temporary files it writes them from, which the umask narrows.
  umask 022
  cpack -G DEB -B "$work/deb" >"$work/cpack.log" || { cat "$work/cpack.log" >&2; exit 1; }
)
cp "$work/deb/brindice_${version}_amd64.deb" "$work/dist/"

# --- Windows: the folder that is shipped, as a zip --------------------------------------------
# zip stores local times (hence TZ=UTC), and modes from the files (hence the chmod, whatever
# the umask was); -X leaves out owners and the extra time fields; the names come sorted.
windows_zip() {  # ARCH QT
  local arch=$1 qt=$2 build stage zip
  step "Windows $arch (Qt $qt)"
  (
    cd "$src"
    export "BRINDICE_QT_${arch^^}=$qt"
    cmake --preset "windows-qt-$arch" "${common[@]}" -DBRINDICE_SOURCE_ARCHIVE="$source_tar" \
      >"$work/windows-$arch-configure.log" || { cat "$work/windows-$arch-configure.log" >&2; exit 1; }
    nice cmake --build --preset "windows-qt-$arch" >"$work/windows-$arch-build.log" ||
      { tail -n 50 "$work/windows-$arch-build.log" >&2; exit 1; }
  )
  build=$src/build-windows-qt-$arch
  stage=$work/zip-$arch/$name-windows-$arch
  zip=$work/dist/$name-windows-$arch.zip
  mkdir -p "$stage"
  cp -R "$build/package/." "$stage/"
  find "$stage" -type d -exec chmod 0755 {} +
  find "$stage" -type f -exec chmod 0644 {} +
  find "$stage" -exec touch -h -d "@$SOURCE_DATE_EPOCH" {} +
  (cd "$work/zip-$arch" && find "$name-windows-$arch" | LC_ALL=C sort | TZ=UTC zip -X -q -@ "$zip")
}
# A static Qt for Windows is used when it is in the cache or a prebuilt archive of it is at
# hand (scripts/build-qt-windows.sh --no-build unpacks it, and installs the compilers); it is
# never built here, which takes the better part of an hour.
qt_cache=${XDG_CACHE_HOME:-$HOME/.cache}/brindice
qt_archives=${BRINDICE_QT_ARCHIVES:-$repo/../shared/qt-cache}
left_out=()
for arch in x64 x86; do
  case "$arch" in x64) triple=x86_64-w64-mingw32 ;; x86) triple=i686-w64-mingw32 ;; esac
  if { compgen -G "$qt_cache/qt6-*-$triple-*/brindice-qt.txt" || compgen -G "$qt_archives/qt6-*-$triple-*.tar.zst"; } \
       >/dev/null && qt=$(scripts/build-qt-windows.sh --no-build "$arch" | tail -n1); then
    windows_zip "$arch" "$qt"
  else
    left_out+=("$arch")
  fi
done

# --- Checksums, then the files into place ------------------------------------------------------
step "checksums"
(cd "$work/dist" && find . -maxdepth 1 -type f -printf '%f\n' | LC_ALL=C sort | xargs sha256sum --) >"$work/SHA256SUMS"
mv "$work/SHA256SUMS" "$work/dist/"
rm -rf "$out"
mkdir -p "$(dirname "$out")"
mv "$work/dist" "$out"

echo "Release $version of $commit in $out, in $(( $(date +%s) - started )) s:"
sed 's/^/  /' "$out/SHA256SUMS"
if [ ${#left_out[@]} -gt 0 ]; then
  echo "Left out the Windows ${left_out[*]} archive(s): no static Qt for Windows ${left_out[*]} of this" \
       "machine's key in $qt_cache or $qt_archives (scripts/build-qt-windows.sh ${left_out[0]} builds it)."
fi
