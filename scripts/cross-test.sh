#!/usr/bin/env bash
# Installs what is missing, cross-compiles the parts that need no Qt for
# 32- and 64-bit Windows with mingw-w64, and runs the 64-bit tests under Wine.
# The 32-bit build is compiled only: this machine runs no 32-bit code.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
scripts/install-deps.sh
scripts/install-deps.sh cross
cmake --preset windows-x86
cmake --build --preset windows-x86
cmake --preset windows-x64
cmake --build --preset windows-x64
wine=build-windows-x64/wine.sh
"$wine" start
trap '"$wine" stop' EXIT
ctest --preset windows-x64
