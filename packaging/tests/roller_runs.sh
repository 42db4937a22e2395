#!/usr/bin/env bash
# Starts the packaged roller from the unpacked package on a virtual display and checks that
#  - fontconfig finds the Duvall family in the package's font tree (usr/share/fonts), which
#    is all the installed system does: fontconfig looks there by itself;
#  - the roller shows its window, with the WM class that the menu entry's StartupWMClass
#    names (so that desktops match the window to the entry and its icon);
#  - the roller has the package's duvalla.ttf open (mapped into the process), that is, it
#    draws its Duvall titles with the packaged font and not with a substitute.
# fontconfig is pointed at the unpacked tree for this process only (FONTCONFIG_FILE): the
# system's configuration plus that tree, with any other copy of Duvall on the machine (an
# installed package, a `cmake --install`, a font that setup installed) rejected, and a cache
# of its own. A temporary home keeps the user's fonts and settings out.
# Usage: roller_runs.sh ROOT [SCREENSHOT.png]
#   ROOT is the unpacked package; with SCREENSHOT, also photographs the roller's window.
# Needs Xvfb and xdotool (scripts/packages/base.txt, assets.txt) and, for the screenshot,
# ImageMagick's import.
set -euo pipefail
root=$(cd "$1" && pwd)
shot=${2:-}
roller=$root/usr/bin/brindice
font=$root/usr/share/fonts/truetype/duvall/duvalla.ttf
entry=$root/usr/share/applications/brindice.desktop
for file in "$roller" "$font" "$entry"; do
  [ -e "$file" ] || { echo "FAIL: $file is missing from the unpacked package" >&2; exit 1; }
done

work=$(mktemp -d)
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

export HOME=$work/home
mkdir -p "$HOME"
unset XDG_DATA_HOME XDG_CONFIG_HOME XDG_CACHE_HOME XDG_DATA_DIRS QT_QPA_PLATFORM QT_QPA_PLATFORMTHEME
export XDG_RUNTIME_DIR=$work/runtime
mkdir -m 700 "$XDG_RUNTIME_DIR"

# The cache directory comes first: fontconfig writes to the first one it may write to, and
# the system's own must not collect caches of temporary folders. A pattern (not a glob)
# accepts the packaged file, because only an accepting pattern outweighs a rejecting one.
cat > "$work/fonts.conf" <<EOF
<?xml version="1.0"?>
<!DOCTYPE fontconfig SYSTEM "urn:fontconfig:fonts.dtd">
<fontconfig>
  <cachedir>$work/fontconfig-cache</cachedir>
  <include ignore_missing="yes">/etc/fonts/fonts.conf</include>
  <dir>$root/usr/share/fonts</dir>
  <selectfont>
    <acceptfont><pattern><patelt name="file"><string>$font</string></patelt></pattern></acceptfont>
    <rejectfont><pattern><patelt name="family"><string>Duvall</string></patelt></pattern></rejectfont>
  </selectfont>
</fontconfig>
EOF
export FONTCONFIG_FILE=$work/fonts.conf

matched=$(fc-match --format='%{family}|%{file}' 'Duvall:bold')
[ "$matched" = "Duvall|$font" ] || fail "fontconfig does not find Duvall in the package's font tree: $matched"

Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
pids+=($!)
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
[ -s "$work/display" ] || fail "Xvfb did not start: $(cat "$work/xvfb.log")"
export DISPLAY=:$(cat "$work/display")

"$roller" > "$work/roller.log" 2>&1 &
roller_pid=$!
pids+=("$roller_pid")

window=
for _ in $(seq 200); do
  window=$(xdotool search --all --onlyvisible --pid "$roller_pid" 2>/dev/null | head -n1) || true
  [ -n "$window" ] && break
  kill -0 "$roller_pid" 2>/dev/null || fail "the roller ended without a window: $(cat "$work/roller.log")"
  sleep 0.1
done
[ -n "$window" ] || fail "the roller shows no window: $(cat "$work/roller.log")"

wm_class=$(sed -n 's/^StartupWMClass=//p' "$entry")
xdotool search --all --pid "$roller_pid" --class "^$wm_class\$" > /dev/null 2>&1 \
  || fail "no window of the roller has the WM class '$wm_class' that the menu entry names"

# The face is opened when the Duvall labels are first laid out, just before the window shows.
mapped=
for _ in $(seq 50); do
  if grep -qF " $font" "/proc/$roller_pid/maps" 2>/dev/null; then mapped=yes; break; fi
  sleep 0.1
done
[ -n "$mapped" ] || fail "the roller does not use the packaged Duvall font; its fonts: \
$(grep -o '/[^ ]*\.[ot]tf' "/proc/$roller_pid/maps" | sort -u | tr '\n' ' ')"

if [ -n "$shot" ]; then
  sleep 0.5
  import -window "$window" "$shot"
fi
echo "packaged roller: window shown (WM class $wm_class), titles drawn with $font"
