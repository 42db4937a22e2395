# Shared by the end-to-end tests that drive the Windows programs under Wine
# (roller/windows/tests/wine_end_to_end.sh, setup/tests/wine_end_to_end.sh); sourced,
# not run. A session is a virtual display (Xvfb), a fresh Wine prefix and a
# Wine virtual desktop the size of the display, so that the programs' windows
# get Windows' own frames and the desktop's coordinates are the display's.
# Input goes through the X display, as a user's would (xdotool); what only
# Windows knows comes from wintool.exe (wintool.cpp beside this file).
#
# Needs: Xvfb, xdotool, ImageMagick, Python 3 (scripts/packages/windows-qt.txt).
# The caller sets WINTOOL (the path of wintool.exe) and calls session_start WORK_DIR.
#
# BRINDICE_WINE_SCALE is the display's scaling in percent (100 by default; 125, 150,
# 200), given to Wine as Windows gives it, in LogPixels (96 dots per inch at 100 %),
# which Qt follows. Callers name points and areas in the layouts' units; click and
# px turn them into display pixels.
scale=${BRINDICE_WINE_SCALE:-100}
case "$scale" in
  100|125|150|175|200) ;;
  *) echo "FAIL: BRINDICE_WINE_SCALE=$scale is not a Windows scaling (100, 125, 150, 175, 200)" >&2; exit 1 ;;
esac

# BRINDICE_WINE_SETTLE (a whole number, 1 by default): how many times the usual pause to give
# the programs after each input before the next one or a look at the screen, and the usual
# time to wait for a window or a process. The emulated 32-bit machine of
# scripts/windows-x86-vm.sh runs them 5 to 13 times slower than this machine.
settle_factor=${BRINDICE_WINE_SETTLE:-1}
[[ $settle_factor =~ ^[1-9][0-9]*$ ]] \
  || { echo "FAIL: BRINDICE_WINE_SETTLE=$settle_factor is not a whole number from 1" >&2; exit 1; }
settle() {
  sleep "$(awk -v s="$1" -v f="$settle_factor" 'BEGIN { print s * f }')"
}

# px N...: layout units in display pixels at the session's scaling, rounded as Qt
# rounds a widget's geometry.
px() {
  local n out=()
  for n in "$@"; do out+=($(( (n * scale + 50) / 100 ))); done
  echo "${out[@]}"
}

fail() {
  echo "FAIL: $*" >&2
  if [ -n "${WINEPREFIX:-}" ] && [ -n "${WINTOOL:-}" ]; then
    echo "windows shown:" >&2
    wintool windows >&2 2>/dev/null || true
  fi
  # What the programs under test wrote (a crash report from Wine among it).
  local log
  for log in "${work:-/nonexistent}"/*.log; do
    case "$log" in */xvfb.log|*/wineboot.log) continue ;; esac
    [ -s "$log" ] && { echo "${log##*/}:" >&2; tail -n 5 "$log" >&2; }
  done
  exit 1
}

session_pids=()
session_stop() {
  if [ -n "${WINEPREFIX:-}" ]; then
    "$wineserver" -k 2>/dev/null || true
  fi
  for pid in "${session_pids[@]}"; do kill "$pid" 2>/dev/null || true; done
}

# session_start WORK_DIR: display, prefix and desktop; about 30 s, mostly the prefix.
session_start() {
  local work=$1
  # BRINDICE_WINE and BRINDICE_WINESERVER name another Wine: the 32-bit one of the emulated
  # 32-bit machine (scripts/windows-x86-vm.sh).
  wine64=${BRINDICE_WINE:-$(command -v wine64 || echo /usr/lib/wine/wine64)}
  wineserver=${BRINDICE_WINESERVER:-$(command -v wineserver || echo /usr/lib/wine/wineserver)}
  [ -x "$wine64" ] || fail "$wine64 is not installed"

  # 1024 x 768 at 100 %, and as much more as the scaling asks, so that the windows fit.
  local size
  size=$(px 1024)x$(px 768)
  Xvfb -displayfd 3 -screen 0 ${size}x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
  session_pids+=($!)
  for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
  [ -s "$work/display" ] || fail "Xvfb did not start: $(cat "$work/xvfb.log")"
  export DISPLAY=:$(cat "$work/display")

  export WINEPREFIX=$work/prefix
  # A prefix made beforehand is copied: the emulated 32-bit machine takes minutes to make one.
  if [ -n "${BRINDICE_WINEPREFIX_TEMPLATE:-}" ]; then
    cp -a "$BRINDICE_WINEPREFIX_TEMPLATE" "$WINEPREFIX"
  fi
  export WINEDEBUG=-all
  # winedbg off, so that a crash ends the program at once; no Mono or Gecko downloads.
  export WINEDLLOVERRIDES='winedbg.exe=d;mscoree,mshtml='
  export TZ=UTC
  unset WAYLAND_DISPLAY QT_QPA_PLATFORM QT_QPA_FONTDIR
  # Fonts as on Windows: only those in C:\windows\Fonts. Wine would add every font of
  # this machine through fontconfig (the Duvall font too, once a package has installed
  # it), so fontconfig is given none. The prefix gets Wine's own stand-ins for the
  # Windows fonts (Tahoma, MS Sans Serif, Marlett for the title-bar buttons), which
  # this Wine build does not load from its data folder by itself, and Liberation Serif,
  # which Wine draws for "Times New Roman" (below): Wine has no Times New Roman of its
  # own, and Qt would otherwise set setup's heading in Wine's Courier, which runs past
  # the window. Liberation Serif has Times New Roman's widths, as on Linux.
  # BRINDICE_WINE_PLAIN_PREFIX=1 leaves the prefix as Wine makes it: the host's fonts
  # through fontconfig, and none of Wine's stand-ins.
  if [ "${BRINDICE_WINE_PLAIN_PREFIX:-}" != 1 ]; then
    mkdir -p "$work/fontconfig-cache"
    printf '<?xml version="1.0"?>\n<fontconfig><cachedir>%s</cachedir></fontconfig>\n' \
           "$work/fontconfig-cache" >"$work/fonts.conf"
    export FONTCONFIG_FILE=$work/fonts.conf
    mkdir -p "$WINEPREFIX/drive_c/windows/Fonts"
    cp /usr/share/wine/fonts/* "$WINEPREFIX/drive_c/windows/Fonts/"
    # BRINDICE_LIBERATION_DIR: where the Liberation faces are, if not where Debian puts them.
    local face liberation=${BRINDICE_LIBERATION_DIR:-/usr/share/fonts/truetype/liberation}
    for face in Regular Bold Italic BoldItalic; do
      cp "$liberation/LiberationSerif-$face.ttf" "$WINEPREFIX/drive_c/windows/Fonts/" \
        || fail "Liberation Serif ($face) is missing (scripts/install-deps.sh windows-qt installs it)"
    done
  fi
  mkdir -p "$WINEPREFIX"
  "$wineserver" -p
  "$wine64" wineboot -i >"$work/wineboot.log" 2>&1 || fail "wineboot failed: $(tail -5 "$work/wineboot.log")"
  if [ "${BRINDICE_WINE_PLAIN_PREFIX:-}" != 1 ]; then
    "$wine64" reg add 'HKCU\Software\Wine\Fonts\Replacements' /v 'Times New Roman' /d 'Liberation Serif' /f \
      >/dev/null 2>&1 || fail "could not have Wine draw Times New Roman in Liberation Serif"
  fi
  if [ "$scale" != 100 ]; then
    # Both places that Windows and Wine read it from, before any window exists.
    local dpi=$((96 * scale / 100)) key
    for key in 'HKCU\Control Panel\Desktop' \
               'HKLM\System\CurrentControlSet\Hardware Profiles\Current\Software\Fonts'; do
      "$wine64" reg add "$key" /v LogPixels /t REG_DWORD /d "$dpi" /f >/dev/null 2>&1 \
        || fail "could not set LogPixels to $dpi under $key"
    done
  fi
  # Every program opens on one virtual desktop that fills the display.
  "$wine64" reg add 'HKCU\Software\Wine\Explorer' /v Desktop /d Default /f >/dev/null 2>&1
  "$wine64" reg add 'HKCU\Software\Wine\Explorer\Desktops' /v Default /d "$size" /f >/dev/null 2>&1
  # The desktop now, so that it is no child of a program that a test starts
  # with a frozen clock.
  "$wine64" explorer /desktop=Default,"$size" >/dev/null 2>&1 &
  session_pids+=($!)
  for _ in $(seq 100); do
    xdotool search --name 'Wine desktop' >/dev/null 2>&1 && break
    sleep 0.1
  done
}

# wintool COMMAND ARGUMENT...: wintool.exe; the seconds that wait, gone and path take last
# are stretched by BRINDICE_WINE_SETTLE.
wintool() {
  local args=("$@")
  case "$1" in
    wait|gone|path)
      [[ ${args[-1]} =~ ^[0-9]+$ ]] && args[-1]=$(( args[-1] * settle_factor )) ;;
  esac
  "$wine64" "$WINTOOL" "${args[@]}"
}

# wait_window PROGRAM TITLE [SECONDS]: waits for the window and sets WIN_X WIN_Y
# WIN_W WIN_H (outer frame), CLIENT_X CLIENT_Y (client area origin), WIN_ENABLED
# and WIN_SHOW (normal or minimized), all in display pixels.
wait_window() {
  local line
  line=$(wintool wait "$@" | tr -d '\r') || return 1
  parse_window "$line"
}

parse_window() {
  local rest=$1
  rest=${rest#*|}; rest=${rest#*|}
  read -r WIN_X WIN_Y WIN_W WIN_H <<<"${rest%%|*}"; rest=${rest#*|}
  read -r CLIENT_X CLIENT_Y <<<"${rest%%|*}"; rest=${rest#*|}
  WIN_ENABLED=${rest%%|*}
  WIN_SHOW=${rest#*|}
}

# click X Y: a left click at a point of the client area of the last window waited for,
# in layout units.
click() {
  click_at $((CLIENT_X + $(px "$1"))) $((CLIENT_Y + $(px "$2")))
}

# click_at X Y: a left click at a point of the display.
click_at() {
  local X Y SCREEN WINDOW
  # --sync waits until the pointer has moved: 15 s in vain when it stands there already.
  eval "$(xdotool getmouselocation --shell)"
  if [ "$X $Y" = "$1 $2" ]; then
    xdotool click 1
  else
    xdotool mousemove --sync "$1" "$2" click 1
  fi
  settle 0.3
}

# resize_window PROGRAM TITLE W H: gives that window an outer size of W x H display pixels and
# waits for it (then sets WIN_* as wait_window does). Under Wine 8 a Qt window at a scaling
# other than 100 % takes a size set from outside divided by the scaling (Wine reports it at
# 96 dots per inch, GetDpiForWindow, while Qt draws it scaled), so the size is asked for
# multiplied by it.
resize_window() {
  local program=$1 title=$2 width=$3 height=$4 _
  wintool resize "$program" "$title" $((width * scale / 100)) $((height * scale / 100)) || return 1
  for _ in $(seq 20); do
    wait_window "$program" "$title" 5 || return 1
    [ "$WIN_W $WIN_H" = "$width $height" ] && return 0
    sleep 0.25
  done
  echo "the window $program|$title is ${WIN_W}x$WIN_H, not ${width}x$height" >&2
  return 1
}

# keys KEY...: key presses (xdotool names: alt+o, ctrl+a, Return).
keys() {
  xdotool key --delay 80 "$@"
  settle 0.3
}

# click_on PROGRAM TITLE: a left click on that window where no other window covers it.
click_on() {
  local spot
  spot=$(wintool spot "$1" "$2" | tr -d '\r') || return 1
  click_at ${spot% *} ${spot#* }
}

# keys_to PROGRAM TITLE KEY...: presses the keys in that window, activated anew: a click on
# the bare desktop, then one on the window where nothing covers it, until Windows reports it
# in front. setup opens Wine's Explorer, which comes up late on a busy machine, over the
# completion dialog's corner, and activates itself while it loads; afterwards the dialog was
# in front again, but Qt still took it for inactive and dropped its shortcuts (Alt+O) until
# it was activated once more. A click on the window alone does not do that when Windows
# already has it in front.
keys_to() {
  local program=$1 title=$2 front _
  shift 2
  for _ in $(seq 5); do
    wait_window "$program" "$title" 5 || return 1
    click_at $(px 1016) $(px 760)   # the desktop's bottom right corner, where no window of these tests lies
    click_on "$program" "$title" || return 1
    front=$(wintool foreground | tr -d '\r') || front=
    case "$front" in
      "$program|$title|"*) keys "$@"; return 0 ;;
    esac
    sleep 0.5
  done
  echo "the window in front is still $front, not $program|$title" >&2
  return 1
}

# type_text TEXT: types the text as keystrokes.
type_text() {
  xdotool type --delay 60 "$1"
  settle 0.3
}

# shot FILE: photographs the last window waited for, frame included.
shot() {
  settle 0.5
  import -window root -crop "${WIN_W}x${WIN_H}+${WIN_X}+${WIN_Y}" +repage "$1"
}
