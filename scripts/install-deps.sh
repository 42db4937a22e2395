#!/usr/bin/env bash
# Installs every Debian package that the build, the tests and the benchmarks need.
# The lists live in scripts/packages/*.txt (one package a line, '#' comments).
# Idempotent: when everything is present it touches nothing and needs no network.
# Usage: scripts/install-deps.sh [list-name ...]
#   (default: every list except cross.txt and windows-qt.txt, which are installed only when named)
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)

lists=()
if [ $# -gt 0 ]; then
  for name in "$@"; do lists+=("$here/packages/$name.txt"); done
else
  for f in "$here"/packages/*.txt; do
    case "$(basename "$f")" in
      cross.txt|windows-qt.txt) ;;
      *) lists+=("$f") ;;
    esac
  done
fi

mapfile -t wanted < <(sed -e 's/#.*//' -e 's/[[:space:]]//g' "${lists[@]}" | grep -v '^$' | sort -u)
missing=()
for pkg in "${wanted[@]}"; do
  status=$(dpkg-query -W -f='${db:Status-Status}' "$pkg" 2>/dev/null || true)
  [ "$status" = installed ] || missing+=("$pkg")
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}"
sudo=()
if [ "$(id -u)" -ne 0 ]; then
  command -v sudo >/dev/null || { echo "error: need root or sudo to install: ${missing[*]}" >&2; exit 1; }
  sudo=(sudo)
fi
"${sudo[@]}" apt-get update -q
"${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -q "${missing[@]}"
