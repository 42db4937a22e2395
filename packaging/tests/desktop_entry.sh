#!/usr/bin/env bash
# Checks the menu entry of the unpacked package: desktop-file-validate accepts it, its Exec
# names a program that the package installs in bin/, and its Icon names an icon that the
# package installs in the hicolor theme, in every size directory it ships and as scalable SVG.
# Usage: desktop_entry.sh ROOT   (the unpacked package)
set -euo pipefail
root=$1
entry=$root/usr/share/applications/brindice.desktop
fail() { echo "FAIL: $*" >&2; exit 1; }

desktop-file-validate "$entry" || fail "desktop-file-validate rejects $entry"

key() { sed -n "s/^$1=//p" "$entry"; }
exec_line=$(key Exec)
program=${exec_line%% *}
[[ $program != */* ]] || fail "Exec names a path ($program); the menu should find the program on PATH"
[ -x "$root/usr/bin/$program" ] || fail "Exec names '$program', which the package does not install in /usr/bin"

icon=$(key Icon)
[ -f "$root/usr/share/icons/hicolor/scalable/apps/$icon.svg" ] || fail "no scalable icon named '$icon'"
shopt -s nullglob
pngs=("$root"/usr/share/icons/hicolor/*x*/apps/"$icon".png)
[ ${#pngs[@]} -gt 0 ] || fail "no PNG icon named '$icon' in the hicolor theme"
for png in "${pngs[@]}"; do
  dir=$(basename "$(dirname "$(dirname "$png")")")
  size=$(identify -format '%wx%h' "$png")
  [ "$size" = "$dir" ] || fail "${png#"$root"} is $size, but lies in $dir"
done
echo "desktop entry: valid; Exec=$exec_line is installed; icon '$icon' in ${#pngs[@]} sizes and scalable"
