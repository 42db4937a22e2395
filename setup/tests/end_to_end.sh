#!/usr/bin/env bash
# End to end: runs the real setup from the build's output folder (where setup, brindice and
# duvalla.ttf lie side by side) on a virtual display, with a temporary home folder, drives it
# from the keyboard as a user would, and checks what it did:
#  - the roller is installed as ~/Thalvor/brindice and the font as ~/.local/share/fonts/duvalla.ttf,
#    both byte for byte and with the permission bits of their sources;
#  - the font folder was handed to the file manager (a stand-in for xdg-open records it);
#  - fontconfig now finds the "Duvall" family in the installed file;
#  - the installed roller was started and shows its window (the test then ends it);
#  - setup itself has ended with exit code 0.
# Usage: end_to_end.sh BIN_DIR [SCREENSHOT_DIR]
#   With SCREENSHOT_DIR, also photographs the setup window, the completion dialog over it and
#   the roller it started (setup-window.png, setup-complete.png, setup-installed-roller.png),
#   with window frames when openbox is there to draw them (scripts/screenshots-setup.sh).
# Needs Xvfb and xdotool (scripts/packages/base.txt, scripts/packages/assets.txt), and
# ImageMagick's import for the screenshots.
set -euo pipefail

bin=$(cd "$1" && pwd)
shots=${2:+$(mkdir -p "$2" && cd "$2" && pwd)}
for file in setup brindice duvalla.ttf; do
  [ -e "$bin/$file" ] || { echo "FAIL: $bin/$file is missing; build everything first" >&2; exit 1; }
done

work=$(mktemp -d)
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

# A home of our own: nothing of the real one is read or written.
export HOME=$work/home
mkdir -p "$HOME"
unset XDG_DATA_HOME XDG_CONFIG_HOME XDG_CACHE_HOME QT_QPA_PLATFORM
export XDG_RUNTIME_DIR=$work/runtime
mkdir -m 700 "$XDG_RUNTIME_DIR"

# The file manager: record the folder instead of opening a window.
mkdir "$work/path"
cat > "$work/path/xdg-open" <<'EOF'
#!/bin/sh
printf '%s\n' "$@" >> "$OPENED_LOG"
EOF
chmod +x "$work/path/xdg-open"
export PATH=$work/path:$PATH OPENED_LOG=$work/opened.txt

Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
pids+=($!)
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
[ -s "$work/display" ] || fail "Xvfb did not start: $(cat "$work/xvfb.log")"
export DISPLAY=:$(cat "$work/display")
if [ -n "$shots" ] && command -v openbox > /dev/null; then
  openbox > /dev/null 2>&1 &
  pids+=($!)
  sleep 1
fi

# window_of PID [NAME]: the visible window of a process, waiting up to 20 s for it.
window_of() {
  local args=(--all --onlyvisible --pid "$1")
  [ $# -gt 1 ] && args+=(--name "$2")
  for _ in $(seq 200); do
    local id
    id=$(xdotool search "${args[@]}" 2>/dev/null | head -n1) || true
    [ -n "$id" ] && { echo "$id"; return 0; }
    sleep 0.1
  done
  return 1
}

# press WINDOW KEYS: gives the window the keyboard focus, then types the keys.
press() {
  xdotool windowfocus --sync "$1"
  sleep 0.3
  xdotool key --clearmodifiers "$2"
}

# shot X Y WIDTH HEIGHT FILE: photographs that part of the screen, where the windows stand
# at the positions their layouts give.
shot() {
  [ -n "$shots" ] || return 0
  sleep 0.8
  import -window root -crop "$3x$4+$1+$2" +repage "$shots/$5"
}

cd "$bin"
./setup > "$work/setup.log" 2>&1 &
setup_pid=$!
pids+=("$setup_pid")

main=$(window_of "$setup_pid") || fail "the setup window did not appear"
shot 288 184 506 424 setup-window.png
press "$main" alt+o

dialog=$(window_of "$setup_pid" "^Setup Complete$") || fail "the completion dialog did not appear"
shot 288 184 506 424 setup-complete.png
press "$dialog" alt+o

for _ in $(seq 100); do kill -0 "$setup_pid" 2>/dev/null || break; sleep 0.1; done
kill -0 "$setup_pid" 2>/dev/null && fail "setup did not end after the completion dialog"
status=0
wait "$setup_pid" || status=$?
[ "$status" -eq 0 ] || fail "setup ended with exit code $status: $(cat "$work/setup.log")"

roller=$HOME/Thalvor/brindice
font=$HOME/.local/share/fonts/duvalla.ttf
cmp "$bin/brindice" "$roller" || fail "the installed roller differs from the built one"
cmp "$bin/duvalla.ttf" "$font" || fail "the installed font differs from the shipped one"
[ "$(stat -c %a "$bin/brindice")" = "$(stat -c %a "$roller")" ] || fail "the roller lost its permission bits"
[ "$(stat -c %a "$bin/duvalla.ttf")" = "$(stat -c %a "$font")" ] || fail "the font's permission bits changed"

grep -qxF "$HOME/.local/share/fonts" "$OPENED_LOG" 2>/dev/null \
  || grep -qxF "$HOME/.local/share/fonts/" "$OPENED_LOG" 2>/dev/null \
  || fail "the font folder was not opened (file manager was asked for: $(cat "$OPENED_LOG" 2>/dev/null))"

matched=$(fc-match --format='%{family}|%{file}' 'Duvall:bold')
[ "$matched" = "Duvall|$font" ] || fail "fontconfig does not find Duvall in the installed font: $matched"

# The started roller: a process whose program is the installed file.
roller_pid=
for _ in $(seq 100); do
  for exe in /proc/[0-9]*/exe; do
    if [ "$(readlink "$exe" 2>/dev/null)" = "$roller" ]; then
      roller_pid=${exe#/proc/}; roller_pid=${roller_pid%/exe}
      break 2
    fi
  done
  sleep 0.1
done
[ -n "$roller_pid" ] || fail "the installed roller was not started"
pids+=("$roller_pid")
window_of "$roller_pid" > /dev/null || fail "the started roller shows no window"
shot 196 186 470 350 setup-installed-roller.png
kill "$roller_pid"

echo "end to end: installed, started the roller, all checks passed"
