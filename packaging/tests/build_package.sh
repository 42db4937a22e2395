#!/usr/bin/env bash
# Builds the Debian package from the build folder's install rules (as `cpack -G DEB` does),
# then unpacks it for the other package tests: OUT/root holds its files, OUT/control its
# control files.
# Usage: build_package.sh CPACK CPACK_CONFIG OUT
set -euo pipefail
cpack=$1 config=$2 out=$3

rm -rf "$out"
mkdir -p "$out"
"$cpack" -G DEB --config "$config" -B "$out" > "$out/cpack.log" 2>&1 \
  || { cat "$out/cpack.log" >&2; echo "FAIL: cpack could not build the package" >&2; exit 1; }

debs=("$out"/*.deb)
[ ${#debs[@]} -eq 1 ] && [ -f "${debs[0]}" ] \
  || { echo "FAIL: expected one .deb in $out, found: ${debs[*]}" >&2; exit 1; }
dpkg-deb -x "${debs[0]}" "$out/root"
dpkg-deb -e "${debs[0]}" "$out/control"
echo "built $(basename "${debs[0]}") ($(stat -c %s "${debs[0]}") bytes)"
