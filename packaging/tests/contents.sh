#!/usr/bin/env bash
# Checks what the Debian package holds and says about itself:
#  - exactly the expected files (the roller, brindice-check when it is built, font, menu entry,
#    icons, metainfo, manual page, copyright, changelog): nothing missing, nothing extra
#    (no setup, no tests, nothing outside /usr);
#  - owners root:root; programs 0755, every other file 0644, directories 0755;
#  - the programs are stripped; font and icons are the committed files, byte for byte;
#  - the control fields: name, version, architecture, and dependencies that dpkg-shlibdeps
#    computed (the Qt libraries) plus the Qt platform plugins;
#  - the copyright file holds the font's licence word for word, and the changelog names
#    this version.
# Usage: contents.sh OUT SOURCE_DIR VERSION "ICON SIZES" WITH_CHECK(0|1)
#   OUT is the folder that build_package.sh filled.
set -euo pipefail
out=$1 src=$2 version=$3 sizes=$4 with_check=$5
deb=$(echo "$out"/*.deb)
root=$out/root
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

# --- The file list --------------------------------------------------------------------
programs=(usr/bin/brindice)
[ "$with_check" = 1 ] && programs+=(usr/bin/brindice-check)
expected=(
  "${programs[@]}"
  usr/share/applications/brindice.desktop
  usr/share/doc/brindice/changelog.gz
  usr/share/doc/brindice/copyright
  usr/share/fonts/truetype/duvall/duvalla.ttf
  usr/share/icons/hicolor/scalable/apps/brindice.svg
  usr/share/man/man1/brindice.1.gz
  usr/share/metainfo/brindice.metainfo.xml
)
for size in $sizes; do expected+=("usr/share/icons/hicolor/${size}x${size}/apps/brindice.png"); done

# dpkg-deb -c prints "MODE OWNER/GROUP SIZE DATE TIME ./PATH".
listing=$(dpkg-deb -c "$deb")
actual=$(awk '$1 !~ /^d/ { sub(/^\.\//, "", $6); print $6 }' <<< "$listing" | sort)
wanted=$(printf '%s\n' "${expected[@]}" | sort)
if [ "$actual" != "$wanted" ]; then
  fail "the package's files differ from the expected list (< expected, > in the package):"
  diff <(echo "$wanted") <(echo "$actual") | grep '^[<>]' >&2 || true
fi

while read -r mode owner _ _ _ path; do
  path=${path#./}
  [ "$owner" = root/root ] || fail "$path belongs to $owner, not root/root"
  if [[ $mode == d* ]]; then
    want=drwxr-xr-x
  elif printf '%s\n' "${programs[@]}" | grep -qxF "$path"; then
    want=-rwxr-xr-x
  else
    want=-rw-r--r--
  fi
  [ "$mode" = "$want" ] || fail "$path has mode $mode, expected $want"
done <<< "$listing"

for program in "${programs[@]}"; do
  [ -f "$root/$program" ] || continue
  info=$(file -b "$root/$program")
  [[ $info == ELF*", stripped"* ]] || fail "$program is not a stripped program: $info"
done

same() { cmp -s "$1" "$root/$2" || fail "$2 is not the same file as ${1#"$src"/}"; }
same "$src/assets/fonts/duvalla.ttf" usr/share/fonts/truetype/duvall/duvalla.ttf
same "$src/assets/roller/die.svg" usr/share/icons/hicolor/scalable/apps/brindice.svg
for size in $sizes; do
  same "$src/assets/roller/hicolor/die-$size.png" "usr/share/icons/hicolor/${size}x${size}/apps/brindice.png"
done

# --- Control fields -------------------------------------------------------------------
field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = brindice ] || fail "Package is '$(field Package)'"
[ "$(field Version)" = "$version" ] || fail "Version is '$(field Version)', expected $version"
[ "$(field Architecture)" = "$(dpkg --print-architecture)" ] \
  || fail "Architecture is '$(field Architecture)'"
depends=$(field Depends)
for dep in libqt6widgets6 libqt6gui6 libqt6core6 libc6 qt6-qpa-plugins; do
  grep -Eq "(^|, )$dep( |,|$)" <<< "$depends" || fail "Depends lacks $dep: $depends"
done

# --- copyright and changelog ----------------------------------------------------------
# The standalone "License: OFL-1.1" paragraph, turned back into plain text, must be OFL.txt.
copyright=$root/usr/share/doc/brindice/copyright
grep -qx 'Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' "$copyright" \
  || fail "copyright is not in the machine-readable format"
plain() { sed -e 's/[[:space:]]*$//' "$1" | sed -e '/./,$!d' | sed -e ':a' -e '/^\n*$/{$d;N;ba' -e '}'; }
licence=$(awk '/^License: OFL-1.1$/ { n++; next } n == 2 && /^ / { print; next } n == 2 { exit }' \
            "$copyright" | sed -e 's/^ //' -e 's/^\.$//')
[ "$licence" = "$(plain "$src/assets/fonts/OFL.txt")" ] \
  || fail "the copyright file does not hold the font's licence as assets/fonts/OFL.txt has it"
grep -q 'Duvall is a modified version of Berenika Bold' "$copyright" \
  || fail "the copyright file does not carry the font's log"
first=$(zcat "$root/usr/share/doc/brindice/changelog.gz" | head -n1)
[[ $first == "brindice ($version) "* ]] || fail "the changelog begins with '$first'"

[ $failures -eq 0 ] || exit 1
echo "package contents: $(wc -l <<< "$actual") files as expected; control fields, copyright and changelog as expected"
