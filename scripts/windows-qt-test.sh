#!/usr/bin/env bash
# Builds the windowed programs for 64-bit Windows with a static Qt and tests them
# under Wine: the Qt from scripts/build-qt-windows.sh (built once into a cache,
# about 40 minutes at -j2 on 2 cores; reused afterwards), the preset windows-qt-x64,
# then every test of that build under Wine (the window tests on Qt's offscreen
# platform) and the end-to-end runs of brindice.exe and setup.exe on a virtual
# display. The folder to ship is build-windows-qt-x64/package/.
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

scripts/install-deps.sh
scripts/install-deps.sh cross windows-qt
qt=$(scripts/build-qt-windows.sh x64 | tail -n1)
export BRINDICE_QT_X64=$qt

cmake --preset windows-qt-x64
cmake --build --preset windows-qt-x64

wine=build-windows-qt-x64/wine.sh
"$wine" start
trap '"$wine" stop' EXIT
ctest --preset windows-qt-x64

if [ -n "$screenshots" ]; then
  bin=build-windows-qt-x64/bin
  bash roller/tests/wine_end_to_end.sh "$bin" "$bin/wintool.exe" "$screenshots"
  bash setup/tests/wine_end_to_end.sh "$bin" "$bin/wintool.exe" "$screenshots"
fi
