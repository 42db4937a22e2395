#!/usr/bin/env bash
# End to end under Wine: the real brindice.exe of the Windows build, in a fresh Wine
# prefix on a virtual display, driven from the keyboard and mouse as a user would:
#  - it shows its window where its layout puts it, with every outcome "0" and every die
#    button's caption whole inside its button;
#  - with the clock frozen at 00:00:01.000 UTC for its process (libfaketime or ours; the
#    program itself reads the clock as always, through GetSystemTime), one 20-sided
#    die rolls 8, three 6-sided dice 11 (3 + 5 + 3) and two 100-sided dice 108
#    (38 + 70), as docs/checking-rolls.md's formula gives, and the other rows keep their "0";
#  - a count of "abc" shows the error box with "'abc' is not a valid integer value."
#    (its text copied with Ctrl+C, as Windows message boxes allow) and changes nothing;
#  - About opens the About window, which disables the main window until it is closed;
#  - Ctrl+D opens the Odds window, which leaves the main window enabled, and Esc closes it;
#  - Exit (Alt+X) ends the program with exit code 0.
# The outcomes are read off the screen pixel for pixel: each label's glyphs must equal
# glyphs that the roller itself drew in a count box, which uses the same font
# (screen_text.py). OCR was tried first and once read 108 as 106; this comparison never
# guesses. (UI Automation would be the better witness, but under Wine 8.0 asking the
# window for its first child element does not return.)
# With BRINDICE_WINE_SCALE (wine_session.sh) it runs at that display scaling: the window
# and every area read grow with it, and the captions must still be whole.
# Usage: wine_end_to_end.sh BIN_DIR WINTOOL_EXE [SCREENSHOT_DIR]
#   With SCREENSHOT_DIR, saves wine-brindice-main.png, wine-brindice-error.png and
#   wine-brindice-about.png there (scripts/windows-qt-test.sh --screenshots).
set -euo pipefail

bin=$(cd "$1" && pwd)
WINTOOL=$(cd "$(dirname "$2")" && pwd)/$(basename "$2")
shots=${3:+$(mkdir -p "$3" && cd "$3" && pwd)}
[ -f "$bin/brindice.exe" ] || { echo "FAIL: $bin/brindice.exe is missing; build it first" >&2; exit 1; }

# The frozen clock: libfaketime; or, where Wine reads the clock through the C library's 64-bit
# time calls that libfaketime does not replace (32-bit Wine), the library that
# BRINDICE_FROZEN_CLOCK_LIB names (testing/windows/frozen_clock.c), at the same moment.
if [ -n "${BRINDICE_FROZEN_CLOCK_LIB:-}" ]; then
  [ -f "$BRINDICE_FROZEN_CLOCK_LIB" ] || { echo "FAIL: $BRINDICE_FROZEN_CLOCK_LIB is missing" >&2; exit 1; }
  frozen_clock=(BRINDICE_FROZEN_TIME=1704067201.000 "LD_PRELOAD=$BRINDICE_FROZEN_CLOCK_LIB")
else
  faketime_lib=$(ls /usr/lib/*/faketime/libfaketime.so.1 2>/dev/null | head -n1)
  [ -n "$faketime_lib" ] || { echo "FAIL: libfaketime is not installed (package faketime)" >&2; exit 1; }
  frozen_clock=('FAKETIME=2024-01-01 00:00:01' FAKETIME_DONT_FAKE_MONOTONIC=1 "LD_PRELOAD=$faketime_lib")
fi

work=$(mktemp -d)
source "$(dirname "${BASH_SOURCE[0]}")/../../../testing/windows/wine_session.sh"
trap 'session_stop; rm -rf "$work"' EXIT
session_start "$work"

# Rows of the roller window: client-area top of each row (the layout's own numbers).
declare -A row_top=([4]=40 [6]=72 [8]=104 [10]=136 [12]=168 [20]=200 [30]=232 [100]=264)
screen_text_py=$(cd "$(dirname "${BASH_SOURCE[0]}")/../../../testing/windows" && pwd)/screen_text.py
screen_text() { python3 "$screen_text_py" "$@"; }
set_count() {  # set_count SIDES TEXT: types TEXT into the row's count box
  click 82 $((row_top[$1] + 10))
  keys ctrl+a
  type_text "$2"
}
# grab X Y W H FILE: that part of the client area (in layout units) as an 8-bit grey PGM
# picture.
grab() {
  local x y w h
  read -r x y w h <<<"$(px "$1" "$2" "$3" "$4")"
  import -window root -crop "${w}x${h}+$((CLIENT_X + x))+$((CLIENT_Y + y))" +repage \
         -colorspace Gray -depth 8 "pgm:$5"
}
# learn_glyphs: the reference glyphs, drawn by the roller itself. Each character is typed
# into the 4-sided count box, whose font is the outcome labels' and the buttons' font; Tab
# then moves the focus on, so that no caret stands beside it, and its text area is cut out.
learn_glyphs() {
  local char
  for char in 0 1 2 3 4 5 6 7 8 9 - S s i d e; do
    set_count 4 "$char"
    keys Tab
    grab 74 $((row_top[4] + 3)) 14 15 "$work/typed-$char.pgm"
    screen_text learn "$char" "$work/typed-$char.pgm" "$work/glyphs" \
      || fail "the count box does not show \"$char\" as one glyph (see $work/typed-$char.pgm)"
  done
  set_count 4 1
  keys Tab
}
# expect_whole_captions: every die button shows its whole caption ("100-sided" in a face too
# large for the button loses its "1" and half its "d"), read glyph by glyph. The focus stands
# in a count box, so that no button draws its focus frame across the caption.
expect_whole_captions() {
  local sides caption drawn
  click 82 $((row_top[4] + 10))
  for sides in "${!row_top[@]}"; do
    caption=$sides-sided
    [ "$sides" = 4 ] && caption=4-Sided
    grab 10 $((row_top[$sides] + 2)) 53 13 "$work/caption-$sides.pgm"
    drawn=$(screen_text read "$work/caption-$sides.pgm" "$work/glyphs") \
      || fail "the $caption button's caption holds a glyph that its text does not have"
    [ "$drawn" = "$caption" ] || fail "the $caption button shows \"$drawn\""
  done
}
# expect_outcomes SIDES=TEXT ...: each row's outcome, as it is drawn.
expect_outcomes() {
  local expected sides text drawn
  for expected in "$@"; do
    IFS='=' read -r sides text <<<"$expected"
    grab 136 "${row_top[$sides]}" 60 13 "$work/outcome-$sides.pgm"
    drawn=$(screen_text read "$work/outcome-$sides.pgm" "$work/glyphs") \
      || fail "the $sides-sided outcome is drawn with a glyph that no digit has"
    [ "$drawn" = "$text" ] || fail "the $sides-sided row shows \"$drawn\", expected \"$text\""
  done
}

cd "$bin"
env "${frozen_clock[@]}" "$wine64" brindice.exe >"$work/brindice.log" 2>&1 &
roller_pid=$!

main_title='    '  # four spaces: the title bar shows no name
wait_window brindice.exe "$main_title" 60 || fail "the roller's window did not appear"
# Qt moves a window left by the invisible resize border that Windows 10 draws around it,
# which Wine does not have (4 pixels here), so the left edge may stand a little short of 216.
# Scaled, the frame's borders and title bar grow by whole pixels, not exactly with the rest
# (up to 4 pixels of the window's size at 100 %).
read -r x y w h <<<"$(px 216 206 435 323)"
near() { [ "$1" -ge $(($2 - $3)) ] && [ "$1" -le $(($2 + $3)) ]; }
if [ "$scale" = 100 ]; then
  [ "$WIN_Y $WIN_W $WIN_H" = "206 435 323" ] && [ "$WIN_X" -le 216 ] && [ "$WIN_X" -ge 208 ]
else
  [ "$WIN_Y" = "$y" ] && [ "$WIN_X" -le "$x" ] && [ "$WIN_X" -ge $((x - 12)) ] && near "$WIN_W" "$w" $((4 * scale / 100)) && near "$WIN_H" "$h" $((4 * scale / 100))
fi || fail "the roller's window stands at $WIN_X,$WIN_Y, $WIN_W x $WIN_H, not at $x,$y, $w x $h (216,206, 435 x 323 at $scale %)"
learn_glyphs
expect_whole_captions
expect_outcomes 4=0 6=0 8=0 10=0 12=0 20=0 30=0 100=0

# What the formula in docs/checking-rolls.md gives for 00:00:01.000 UTC.
keys alt+2
expect_outcomes 20=8
set_count 6 3
keys alt+6
expect_outcomes 6=11
set_count 100 2
keys alt+s
expect_outcomes 100=108 4=0 8=0 10=0 12=0 20=8 30=0
[ -n "$shots" ] && shot "$shots/wine-brindice-main.png"

# A count that is not a whole number: the error box, and nothing else changes.
set_count 4 abc
wintool clear-clipboard
keys alt+4
# The error box's title is the program's file name without .exe, all but its first
# letter in lower case ("brindice").
wait_window brindice.exe brindice 20 || fail "no error box for the count \"abc\""
[ -n "$shots" ] && shot "$shots/wine-brindice-error.png"
keys ctrl+c
box_text=$(wintool clipboard | tr -d '\r')
grep -qxF "'abc' is not a valid integer value." <<<"$box_text" \
  || fail "the error box says: $box_text"
keys Return
wintool gone brindice.exe brindice 10 >/dev/null || fail "the error box did not close"
wait_window brindice.exe "$main_title" 5 || fail "the roller's window is gone"
[ "$WIN_ENABLED" = enabled ] || fail "the main window stayed disabled after the error box"
expect_outcomes 4=0 20=8 6=11 100=108

# About: modal over the main window.
keys alt+a
about=$(wintool wait brindice.exe About 20 | tr -d '\r') || fail "the About window did not open"
wait_window brindice.exe "$main_title" 5 || fail "the roller's window is gone"
[ "$WIN_ENABLED" = disabled ] || fail "the main window stays enabled while About is shown"
if [ -n "$shots" ]; then
  # Both windows, as they stand on the desktop.
  main_rect="$WIN_X $WIN_Y $WIN_W $WIN_H"
  parse_window "$about"
  read -r mx my mw mh <<<"$main_rect"
  x0=$((mx < WIN_X ? mx : WIN_X)); y0=$((my < WIN_Y ? my : WIN_Y))
  x1=$((mx + mw > WIN_X + WIN_W ? mx + mw : WIN_X + WIN_W))
  y1=$((my + mh > WIN_Y + WIN_H ? my + mh : WIN_Y + WIN_H))
  WIN_X=$x0 WIN_Y=$y0 WIN_W=$((x1 - x0)) WIN_H=$((y1 - y0)) shot "$shots/wine-brindice-about.png"
fi
keys alt+c
wintool gone brindice.exe About 10 >/dev/null || fail "Alt+C did not close the About window"
wait_window brindice.exe "$main_title" 5 || fail "the roller's window is gone"
[ "$WIN_ENABLED" = enabled ] || fail "the main window stayed disabled after About was closed"

# The Odds window (Ctrl+D): a window of its own, not modal. The odds of 1000d1000, a fifth
# of a second's work, are worked out on its thread while the window takes the keys; Esc
# closes it, and Alt+X below ends the roller with that thread.
keys ctrl+d
wait_window brindice.exe Odds 20 || fail "Ctrl+D did not open the Odds window"
type_text 1000d1000
keys alt+t
type_text 500500
wait_window brindice.exe "$main_title" 5 || fail "the roller's window is gone"
[ "$WIN_ENABLED" = enabled ] || fail "the main window is disabled while the Odds window is open"
keys Escape
wintool gone brindice.exe Odds 10 >/dev/null || fail "Esc did not close the Odds window"

keys alt+x
status=0
timeout $((20 * settle_factor)) tail --pid="$roller_pid" -f /dev/null || fail "Alt+X did not end the roller"
wait "$roller_pid" || status=$?
[ "$status" -eq 0 ] || fail "the roller ended with exit code $status: $(cat "$work/brindice.log")"

echo "wine end to end (roller) at $scale %: window, rolls at a frozen clock, error box, About, Odds, Exit: all checks passed"
