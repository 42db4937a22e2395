#!/usr/bin/env bash
# The font installed for real under Wine, in a fresh prefix of this test's own.
#   font_registration_wine.sh WINE WINESERVER PREFIX INSTALL_PROCEDURE_TESTS.EXE
# 1. For the current user, the system font folder being refused.
# 2. For every user, in the same prefix cleared of the per-user install; then a
#    new program finds the font, as the roller that setup starts does.
# What Wine 8 cannot show: it does not read the per-user fonts key at all (a
# font named only there is not loaded in a later session), and its
# AddFontResource adds a font for the calling process only, where Windows adds
# it for the whole session. So a per-user font is checked in the installing
# process only; that it reaches other programs and survives a logon is what
# Windows 10 1809 and later document, not something this test has seen.
set -euo pipefail
wine=$1 wineserver=$2 prefix=$3 tests=$4

export WINEPREFIX=$prefix
export WINEDEBUG=-all
export WINEDLLOVERRIDES='winedbg.exe=d;mscoree,mshtml='
export BRINDICE_OWN_WINE_PREFIX=1
unset DISPLAY WAYLAND_DISPLAY
# Wine also offers the host's fonts through fontconfig; a Duvall installed on
# this machine (by setup on Linux, or a package) would pass for the one under
# test. An empty configuration leaves Wine its own fonts and the test's.
export FONTCONFIG_FILE=$prefix.fonts.conf

start_server() {
  "$wineserver" -k 2>/dev/null || true
  "$wineserver" -w 2>/dev/null || true
  "$wineserver" -p
}
trap '"$wineserver" -k 2>/dev/null || true' EXIT

run() {
  echo "== $1"
  "$wine" "$tests" --gtest_filter="RealFontInstallation.$1" | tee "$prefix.log"
  # Exactly that test, run and passed: one that was skipped or not found has shown nothing.
  if ! grep -q '^\[  PASSED  \] 1 test\.' "$prefix.log" || grep -q '\[  SKIPPED \]' "$prefix.log"; then
    echo "error: RealFontInstallation.$1 did not run and pass" >&2
    exit 1
  fi
}

rm -rf "$prefix" "$prefix.fccache"
# A prefix made beforehand is copied: the emulated 32-bit machine takes minutes to make one.
if [ -n "${BRINDICE_WINEPREFIX_TEMPLATE:-}" ]; then
  cp -a "$BRINDICE_WINEPREFIX_TEMPLATE" "$prefix"
fi
mkdir -p "$prefix"
cat >"$FONTCONFIG_FILE" <<CONF
<?xml version="1.0"?>
<!DOCTYPE fontconfig SYSTEM "fonts.dtd">
<fontconfig><cachedir>$prefix.fccache</cachedir></fontconfig>
CONF
start_server
"$wine" cmd /c exit 0 >/dev/null 2>&1 || true  # builds the prefix

run ForTheCurrentUserWhenTheSystemFontFolderIsDenied
"$wine" reg delete 'HKCU\Software\Microsoft\Windows NT\CurrentVersion\Fonts' /v 'Duvall (TrueType)' /f >/dev/null
rm -f "$prefix"/drive_c/users/*/AppData/Local/Microsoft/Windows/Fonts/duvalla.ttf
run ForEveryUser
run MachineFontIsThereForTheNextProgram
