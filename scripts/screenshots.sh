#!/usr/bin/env bash
# Photographs brindice's windows for docs/: the main window after a few rolls,
# the About window over it, the roll log after a few more, the Table window's
# two sides after a pledge, a table drawn, a join and a roll, and a secret roll,
# and the Odds window on two notations with their targets.
# The real program runs on a virtual display
# (Xvfb) under a small window manager, so the frames and title bars show, and
# with the Duvall font installed for this run only (a temporary font folder, as
# setup would install it), so the title labels are drawn in their own font.
# The keys are sent as a user would press them, and Alt+X must end the program.
#
# Usage: scripts/screenshots.sh   (installs the tools it needs, listed in
#                                  scripts/packages/render/screenshots.txt)
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
scripts/install-deps.sh render/screenshots
cmake --preset default >/dev/null
cmake --build --preset default --target brindice duvalla_font

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
mkdir -p "$tmp/data/fonts" "$tmp/config"
cp build/bin/duvalla.ttf "$tmp/data/fonts/"
export XDG_DATA_HOME=$tmp/data XDG_CONFIG_HOME=$tmp/config
out=$PWD/docs

# 720 lines high: the Table window reaches from line 80 to line 660.
xvfb-run -a -s '-screen 0 800x720x24' bash -euo pipefail -c '
  out=$1
  openbox >/dev/null 2>&1 &
  sleep 1
  cd build/bin
  ./brindice & app=$!
  main=$(xdotool search --sync --onlyvisible --pid $app | head -n1)
  sleep 1
  # A few rolls, so that the outcomes show numbers: 3d6, 2d20, 1d100.
  xdotool key --window "$main" Tab Tab Tab Tab Tab Tab Tab Tab Tab Tab ctrl+a 3 alt+6
  sleep 0.3
  xdotool key --window "$main" alt+2 alt+s
  sleep 1
  import -window root -crop 470x350+196+186 +repage "$out/brindice-main.png"
  xdotool key --window "$main" alt+a
  xdotool search --sync --onlyvisible --name "^About\$" >/dev/null
  sleep 1
  import -window root -crop 470x350+196+186 +repage "$out/brindice-about.png"
  about=$(xdotool search --onlyvisible --name "^About\$" | head -n1)
  xdotool key --window "$about" alt+c
  sleep 0.5
  # Two more rolls, 25 eight-sided dice (from the 6-sided count box, Tab goes to the
  # 8-sided one) and a 4-sided die, then the roll log (Ctrl+L), newest first.
  xdotool key --window "$main" Tab ctrl+a 2 5 alt+8
  sleep 0.3
  xdotool key --window "$main" alt+4
  sleep 0.3
  # Ctrl+L and Esc go to the focused window, as Ctrl+T below: sent to a window by id, the L
  # stayed down for Qt, which then took the next L typed for its repeat and dropped it, and the
  # Esc did not close the log.
  xdotool windowactivate --sync "$main"
  xdotool key ctrl+l
  xdotool search --sync --onlyvisible --name "^Roll log\$" >/dev/null
  sleep 1
  import -window root -crop 580x392+110+90 +repage "$out/brindice-log.png"
  xdotool key Escape
  sleep 0.5
  # The Table window (Ctrl+T), both sides played in this one roller: a pledge for Mira (copied),
  # a table for the game master Ansel drawn from it (its line copied), Mira joining that line and
  # rolling at the table; then a secret roll of the game master. Its keys go to the focused
  # window: sent to a window by id, the key of Ctrl+T stayed down and repeated into the name box
  # once the Table window had the focus.
  xdotool windowactivate --sync "$main"
  xdotool key ctrl+t
  table=$(xdotool search --sync --onlyvisible --name "^Table\$" | head -n1)
  sleep 1
  xdotool type Mira
  sleep 0.3
  xdotool key alt+p
  sleep 0.3
  xdotool key alt+g
  sleep 0.3
  xdotool key alt+n
  xdotool type Ansel
  sleep 0.3
  xdotool key alt+l ctrl+v alt+d
  sleep 0.3
  xdotool key alt+a
  sleep 0.3
  xdotool key alt+t ctrl+v Return
  sleep 0.3
  xdotool key alt+o
  xdotool type "2d20kh1+5"
  sleep 0.3
  xdotool key Return
  sleep 1
  import -window root -crop 604x584+138+78 +repage "$out/brindice-table.png"
  xdotool key alt+g
  sleep 0.3
  xdotool key alt+o
  xdotool type "1d20"
  sleep 0.3
  xdotool key Return
  sleep 1
  import -window root -crop 604x584+138+78 +repage "$out/brindice-table-master.png"
  xdotool key --window "$table" Escape
  sleep 0.5
  # The Odds window (Ctrl+D): advantage, 2d20kh1+5, against a target of 20; then ten exploding
  # d6 against 40. Its window reaches from line 90 to line 650.
  xdotool windowactivate --sync "$main"
  xdotool key ctrl+d
  xdotool search --sync --onlyvisible --name "^Odds\$" >/dev/null
  sleep 1
  xdotool type "2d20kh1+5"
  sleep 0.3
  xdotool key alt+t
  xdotool type 20
  sleep 1.5
  import -window root -crop 604x564+158+88 +repage "$out/brindice-odds.png"
  xdotool key alt+n ctrl+a
  xdotool type "10d6!"
  sleep 0.3
  xdotool key alt+t ctrl+a
  xdotool type 40
  sleep 1.5
  import -window root -crop 604x564+158+88 +repage "$out/brindice-odds-exploding.png"
  xdotool key Escape
  sleep 0.5
  xdotool windowactivate --sync "$main"
  xdotool key --window "$main" alt+x
  for _ in $(seq 50); do kill -0 $app 2>/dev/null || break; sleep 0.1; done
  if kill -0 $app 2>/dev/null; then
    echo "brindice did not end on Alt+X" >&2; kill $app; exit 1
  fi
' _ "$out"
echo "Screenshots written to docs/brindice-main.png, docs/brindice-about.png, docs/brindice-log.png," \
  "docs/brindice-table.png, docs/brindice-table-master.png, docs/brindice-odds.png and" \
  "docs/brindice-odds-exploding.png"
