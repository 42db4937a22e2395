#!/usr/bin/env bash
# Installs every Debian package that the build, the tests and the benchmarks need.
# The lists live in scripts/packages/*.txt (one package a line, '#' comments). With the
# Liberation fonts it also puts one fontconfig alias (scripts/fontconfig/) into /etc/fonts/conf.d.
# Idempotent: when everything is present it touches nothing and needs no network.
# Usage: scripts/install-deps.sh [list-name ...]
#   (default: every list except cross.txt, windows-qt.txt, fuzz.txt, diffoscope.txt, vm-x86.txt and style.txt, which are
#   installed only when named). BRINDICE_NO_RECOMMENDS=1 leaves out the packages that they only recommend.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)

lists=()
if [ $# -gt 0 ]; then
  for name in "$@"; do lists+=("$here/packages/$name.txt"); done
else
  for f in "$here"/packages/*.txt; do
    case "$(basename "$f")" in
      cross.txt|windows-qt.txt|fuzz.txt|diffoscope.txt|vm-x86.txt|style.txt) ;;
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

# With the Liberation fonts comes the fontconfig alias that draws "MS Sans Serif" in Liberation
# Sans (fontconfig itself maps "Times New Roman" to Liberation Serif).
fontconf=()
if printf '%s\n' "${wanted[@]}" | grep -qx fonts-liberation; then
  fontconf_source=$here/fontconfig/30-brindice-windows-faces.conf
  fontconf_target=/etc/fonts/conf.d/30-brindice-windows-faces.conf
  cmp -s "$fontconf_source" "$fontconf_target" || fontconf=("$fontconf_source" "$fontconf_target")
fi
# With the locales package come the locales whose code pages the Windows lane's runs take:
# Wine takes its ANSI code page from the locale (de_DE.UTF-8 gives 1252, ru_RU.UTF-8 1251).
locales=()
if printf '%s\n' "${wanted[@]}" | grep -qx locales; then
  for name in de_DE ru_RU; do
    locale -a 2>/dev/null | grep -qx "$name.utf8" || locales+=("$name.UTF-8")
  done
fi
[ ${#missing[@]} -eq 0 ] && [ ${#fontconf[@]} -eq 0 ] && [ ${#locales[@]} -eq 0 ] && exit 0

sudo=()
if [ "$(id -u)" -ne 0 ]; then
  command -v sudo >/dev/null || { echo "error: need root or sudo to install: ${missing[*]} ${fontconf[*]:1}" >&2; exit 1; }
  sudo=(sudo)
fi
if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  "${sudo[@]}" apt-get update -q
  recommends=()
  [ "${BRINDICE_NO_RECOMMENDS:-}" = 1 ] && recommends=(--no-install-recommends)
  "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -q "${recommends[@]}" "${missing[@]}"
fi
if [ ${#fontconf[@]} -gt 0 ]; then
  echo "Installing the font alias ${fontconf[1]}"
  "${sudo[@]}" install -D -m 644 "${fontconf[@]}"
fi
if [ ${#locales[@]} -gt 0 ]; then
  echo "Generating the locales ${locales[*]}"
  for name in "${locales[@]}"; do
    # Named in /etc/locale.gen, so that a later locale-gen keeps them.
    grep -qx "$name UTF-8" /etc/locale.gen 2>/dev/null \
      || echo "$name UTF-8" | "${sudo[@]}" tee -a /etc/locale.gen >/dev/null
  done
  "${sudo[@]}" locale-gen
fi
