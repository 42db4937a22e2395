#!/usr/bin/env bash
# Builds the windowed programs for 64-bit Windows with a static Qt and tests them
# under Wine: the Qt from scripts/build-qt-windows.sh (built once into a cache,
# about 40 minutes at -j2 on 2 cores; reused afterwards), the preset windows-qt-x64,
# then every test of that build under Wine (the window tests on Qt's offscreen
# platform) and the end-to-end runs of brindice.exe and setup.exe on a virtual
# display. The folder to ship is build-windows-qt-x64/package/. When the 32-bit Qt
# is in the cache or its prebuilt archive is at hand, the preset windows-qt-x86
# compiles the 32-bit programs.
#   scripts/windows-qt-test.sh                 build the Qt cache if missing, build, test
#   scripts/windows-qt-test.sh --screenshots   also retake docs/wine-*.png
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."

screenshots=
case "${1:-}" in
  --screenshots) screenshots=$PWD/docs ;;
  "") ;;
  *) echo "usage: $0 [--screenshots]" >&2; exit 2 ;;
esac

started=$(date +%s)
scripts/install-deps.sh
scripts/install-deps.sh cross windows-qt
qt=$(scripts/build-qt-windows.sh x64 | tail -n1)
export BRINDICE_QT_X64=$qt

cmake --preset windows-qt-x64
nice -n 5 cmake --build --preset windows-qt-x64 --parallel 2

wine=build-windows-qt-x64/wine.sh
"$wine" start
trap '"$wine" stop' EXIT
# Two at a time; the end-to-end runs, which own the display and the input, run alone.
ctest --preset windows-qt-x64 -j2

# The 32-bit programs with a 32-bit Qt of their own, compiled here: this machine runs no
# 32-bit code (Debian's wine64 has no 32-bit half). scripts/windows-x86-vm.sh runs them and
# their tests in an emulated 32-bit PC.
if qt_x86=$(scripts/build-qt-windows.sh --no-build x86); then
  export BRINDICE_QT_X86=$(tail -n1 <<<"$qt_x86")
  cmake --preset windows-qt-x86
  nice -n 5 cmake --build --preset windows-qt-x86 --parallel 2
else
  echo "Skipped the 32-bit Windows windowed build: no cached or prebuilt 32-bit Qt for Windows" \
       "(scripts/build-qt-windows.sh x86 builds it, in about as long as the 64-bit one)."
fi

if [ -n "$screenshots" ]; then
  shipped=build-windows-qt-x64/package
  wintool=build-windows-qt-x64/bin/wintool.exe
  bash roller/windows/tests/wine_end_to_end.sh "$shipped" "$wintool" "$screenshots"
  bash setup/tests/wine_end_to_end.sh "$shipped" "$wintool" "$screenshots"
fi

seconds=$(( $(date +%s) - started ))
echo "Windows windowed build and its tests under Wine: passed in $((seconds / 60)) min $((seconds % 60)) s"
