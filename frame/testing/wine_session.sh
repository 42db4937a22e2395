# Shared by the end-to-end tests that drive the Windows programs under Wine
# (roller/tests/wine_end_to_end.sh, setup/tests/wine_end_to_end.sh); sourced,
# not run. A session is a virtual display (Xvfb), a fresh Wine prefix and a
# Wine virtual desktop the size of the display, so that the programs' windows
# get Windows' own frames and the desktop's coordinates are the display's.
# Input goes through the X display, as a user's would (xdotool); what only
# Windows knows comes from wintool.exe (frame/testing/wintool.cpp).
#
# Needs: Xvfb, xdotool, ImageMagick, Python 3 (scripts/packages/windows-qt.txt).
# The caller sets WINTOOL (the path of wintool.exe) and calls session_start WORK_DIR.

fail() {
  echo "FAIL: $*" >&2
  if [ -n "${WINEPREFIX:-}" ] && [ -n "${WINTOOL:-}" ]; then
    echo "windows shown:" >&2
    wintool windows >&2 2>/dev/null || true
  fi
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
  wine64=$(command -v wine64 || echo /usr/lib/wine/wine64)
  wineserver=$(command -v wineserver || echo /usr/lib/wine/wineserver)
  [ -x "$wine64" ] || fail "wine64 is not installed"

  Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
  session_pids+=($!)
  for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
  [ -s "$work/display" ] || fail "Xvfb did not start: $(cat "$work/xvfb.log")"
  export DISPLAY=:$(cat "$work/display")

  export WINEPREFIX=$work/prefix
  export WINEDEBUG=-all
  # winedbg off, so that a crash ends the program at once; no Mono or Gecko downloads.
  export WINEDLLOVERRIDES='winedbg.exe=d;mscoree,mshtml='
  export TZ=UTC
  unset WAYLAND_DISPLAY QT_QPA_PLATFORM QT_QPA_FONTDIR
  # Fonts as on Windows: only those in C:\windows\Fonts. Wine would add every font of
  # this machine through fontconfig (the Duvall font too, once a package has installed
  # it), so fontconfig is given none. The prefix gets Wine's own stand-ins for the
  # Windows fonts (Tahoma, MS Sans Serif, Marlett for the title-bar buttons), which
  # this Wine build does not load from its data folder by itself.
  mkdir -p "$work/fontconfig-cache"
  printf '<?xml version="1.0"?>\n<fontconfig><cachedir>%s</cachedir></fontconfig>\n' \
         "$work/fontconfig-cache" >"$work/fonts.conf"
  export FONTCONFIG_FILE=$work/fonts.conf
  mkdir -p "$WINEPREFIX/drive_c/windows/Fonts"
  cp /usr/share/wine/fonts/* "$WINEPREFIX/drive_c/windows/Fonts/"
  "$wineserver" -p
  "$wine64" wineboot -i >"$work/wineboot.log" 2>&1 || fail "wineboot failed: $(tail -5 "$work/wineboot.log")"
  # Every program opens on one virtual desktop that fills the display.
  "$wine64" reg add 'HKCU\Software\Wine\Explorer' /v Desktop /d Default /f >/dev/null 2>&1
  "$wine64" reg add 'HKCU\Software\Wine\Explorer\Desktops' /v Default /d 1024x768 /f >/dev/null 2>&1
  # The desktop now, so that it is no child of a program that a test starts
  # with a frozen clock.
  "$wine64" explorer /desktop=Default,1024x768 >/dev/null 2>&1 &
  session_pids+=($!)
  for _ in $(seq 100); do
    xdotool search --name 'Wine desktop' >/dev/null 2>&1 && break
    sleep 0.1
  done
}

wintool() {
  "$wine64" "$WINTOOL" "$@"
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

# click X Y: a left click at a point of the client area of the last window waited for.
click() {
  click_at $((CLIENT_X + $1)) $((CLIENT_Y + $2))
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
  sleep 0.3
}

# keys KEY...: key presses (xdotool names: alt+o, ctrl+a, Return).
keys() {
  xdotool key --delay 80 "$@"
  sleep 0.3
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
    click_at 1016 760   # the desktop's bottom right corner, where no window of these tests lies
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
  sleep 0.3
}

# shot FILE: photographs the last window waited for, frame included.
shot() {
  sleep 0.5
  import -window root -crop "${WIN_W}x${WIN_H}+${WIN_X}+${WIN_Y}" +repage "$1"
}
