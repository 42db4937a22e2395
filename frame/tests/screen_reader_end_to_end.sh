#!/usr/bin/env bash
# End to end with a real screen reader: runs Orca against the real brindice and setup on a
# virtual display, drives them from the keyboard alone as a blind user would, and checks what
# was spoken:
#  - Orca, started after the roller, finds it; the roller's window is named, its buttons say
#    which die they roll (without "dash");
#  - a roll is spoken with its total after Space on a button, again when the total is the same,
#    after Return on a button, and after a mnemonic typed in a count box;
#  - the error box for a bad count and the About window's text are read;
#  - Ctrl+L opens the roll log, and moving through it reads each roll's record, newest first;
#    a die button's context menu opens with Shift+F10 and with the Menu key, and copies;
#  - Ctrl+T opens the Table window on a key kept at a table; a roll of dice notation there is
#    spoken with its number and total, and so is a notation refused, with its column; on the
#    game master's side (Alt+G) a secret roll is spoken with its number and total, and so is
#    its opening;
#  - Ctrl+D opens the Odds window; the odds of a notation typed there are spoken, then the
#    chance of a target, and the chart's name and description say what it shows;
#  - setup, started while Orca runs, has its window and directory box named, and its
#    completion dialog is read.
# Speech goes through speech-dispatcher to a module that writes each utterance to a file, so
# the text checked is the text a synthesiser would say, after speech-dispatcher's own
# punctuation rules.
# The roller runs with its clock frozen at 00:00:01.000 UTC (libfaketime), so its totals are
# known: 1 twenty-sided die gives 8, 3 six-sided dice 11, 2 hundred-sided dice 108.
# Everything runs on a private X display, D-Bus session and accessibility bus, with a
# temporary home folder: nothing of the user's session is used or changed.
# Usage: screen_reader_end_to_end.sh BIN_DIR
# Needs (scripts/packages/screenreader.txt): orca, speech-dispatcher, at-spi2-core, dbus,
# libfaketime, Xvfb, openbox, xdotool.
set -euo pipefail

bin=$(cd "$1" && pwd)
for file in brindice setup duvalla.ttf; do
  [ -e "$bin/$file" ] || { echo "FAIL: $bin/$file is missing; build everything first" >&2; exit 1; }
done
faketime_lib=
for lib in /usr/lib/*/faketime/libfaketime.so.1 /usr/lib/faketime/libfaketime.so.1; do
  [ -e "$lib" ] && { faketime_lib=$lib; break; }
done
for tool in Xvfb openbox xdotool dbus-daemon speech-dispatcher orca; do
  command -v "$tool" > /dev/null || { echo "FAIL: $tool is missing (scripts/install-deps.sh installs it)" >&2; exit 1; }
done
[ -n "$faketime_lib" ] || { echo "FAIL: libfaketime is missing (scripts/install-deps.sh installs it)" >&2; exit 1; }
module=/usr/lib/speech-dispatcher-modules/sd_generic
[ -x "$module" ] || { echo "FAIL: $module is missing" >&2; exit 1; }

started=$(date +%s%N)
work=$(mktemp -d)
pids=()
cleanup() {
  for ((i = ${#pids[@]} - 1; i >= 0; i--)); do kill "${pids[i]}" 2>/dev/null || true; done
  for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT

spoken=$work/spoken.txt
: > "$spoken"
fail() {
  {
    echo "FAIL: $*"
    echo "--- everything spoken, one utterance a line:"
    cat "$spoken"
    echo "--- end of speech"
    for log in orca-out speechd; do
      [ -s "$work/$log.log" ] && { echo "--- last lines of $log.log:"; tail -n 20 "$work/$log.log"; }
    done
    if [ -n "${FAIL_LOG_DIR:-}" ]; then cp "$work"/*.log "$FAIL_LOG_DIR"/ 2>/dev/null || true; fi
  } >&2
  exit 1
}

# A session of our own, like a user's: home, runtime folder, display, session bus.
export HOME=$work/home
mkdir -p "$HOME"
export XDG_RUNTIME_DIR=$work/runtime
mkdir -m 700 "$XDG_RUNTIME_DIR"
# Nothing that forces accessibility on or picks a bus: the programs must find Orca by themselves.
unset XDG_DATA_HOME XDG_CONFIG_HOME XDG_CACHE_HOME QT_QPA_PLATFORM QT_LINUX_ACCESSIBILITY_ALWAYS_ON \
  QT_ACCESSIBILITY AT_SPI_BUS_ADDRESS NO_AT_BRIDGE DBUS_SESSION_BUS_ADDRESS SPEECHD_ADDRESS

# setup hands the font folder to the file manager: record it instead of opening a window.
mkdir "$work/path"
printf '#!/bin/sh\nexit 0\n' > "$work/path/xdg-open"
chmod +x "$work/path/xdg-open"
export PATH=$work/path:$PATH

Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3> "$work/display" 2> "$work/xvfb.log" &
pids+=($!)
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
[ -s "$work/display" ] || fail "Xvfb did not start: $(cat "$work/xvfb.log")"
export DISPLAY=:$(cat "$work/display")
# A window manager gives each new window the focus, as on a user's desktop.
openbox --startup "touch $work/wm-ready" > "$work/openbox.log" 2>&1 &
pids+=($!)
for _ in $(seq 100); do [ -e "$work/wm-ready" ] && break; sleep 0.1; done
[ -e "$work/wm-ready" ] || fail "openbox did not start: $(cat "$work/openbox.log")"

{ read -r DBUS_SESSION_BUS_ADDRESS; read -r bus_pid; } < <(dbus-daemon --session --fork --print-address=1 --print-pid=1)
export DBUS_SESSION_BUS_ADDRESS
pids+=("$bus_pid")

# speech-dispatcher with Debian's own settings (punctuation and symbol rules included) and one
# output module: the generic module, whose "synthesiser" appends each utterance to a file.
mkdir -p "$work/speechd/modules"
cp /etc/speech-dispatcher/speechd.conf "$work/speechd/speechd.conf"
cat >> "$work/speechd/speechd.conf" <<EOF
AddModule "recorder" "sd_generic" "recorder.conf"
DefaultModule recorder
LanguageDefaultModule "en" "recorder"
# The recorder plays nothing; libao's null driver satisfies the audio set-up.
AudioOutputMethod "libao"
EOF
printf 'default_driver=null\n' > "$HOME/.libao"
cat > "$work/speechd/modules/recorder.conf" <<EOF
GenericExecuteSynth "printf '%s\\\\n' \'\$DATA\' >> $spoken"
GenericMaxChunkLength 100000
GenericDelimiters ""
GenericLanguage "en" "en" "utf-8"
AddVoice "en" "MALE1" "en"
EOF
speech-dispatcher -s -t 0 -C "$work/speechd" -c unix_socket -S "$work/speechd.sock" -L "$work" \
  > "$work/speechd.log" 2>&1 &
pids+=($!)
for _ in $(seq 100); do [ -S "$work/speechd.sock" ] && break; sleep 0.1; done
[ -S "$work/speechd.sock" ] || fail "speech-dispatcher did not start: $(cat "$work/speechd.log")"
export SPEECHD_ADDRESS=unix_socket:$work/speechd.sock

# expect WHAT REGEX [SECONDS]: waits until a line spoken since the last mark matches the
# extended regular expression, then moves the mark past it.
mark=0
expect() {
  local deadline=$((SECONDS + ${3:-20}))
  while :; do
    local line
    line=$(tail -n +"$((mark + 1))" "$spoken" | grep -n -m1 -E -- "$2" | cut -d: -f1) || true
    if [ -n "$line" ]; then
      mark=$((mark + line))
      echo "heard $1: $(sed -n "${mark}p" "$spoken")"
      return 0
    fi
    [ "$SECONDS" -lt "$deadline" ] || fail "Orca did not say $1 (a line matching /$2/)"
    sleep 0.05
  done
}


# window_of PID [NAME]: the visible window of a process, waiting up to 60 s for it (a loaded
# machine starts a program slowly under LD_PRELOAD and the accessibility bridge).
window_of() {
  local args=(--all --onlyvisible --pid "$1")
  [ $# -gt 1 ] && args+=(--name "$2")
  for _ in $(seq 600); do
    local id
    id=$(xdotool search "${args[@]}" 2>/dev/null | head -n1) || true
    [ -n "$id" ] && { echo "$id"; return 0; }
    sleep 0.1
  done
  return 1
}
key() { xdotool key --clearmodifiers "$@"; }

# ---- The roller -------------------------------------------------------------------------
# The Table window's store, as a roller that is both a player's and the game master's keeps it:
# the table protocol's known answers, Mira's key (bytes 00 to 0f) joined at Ansel's table of
# word #1, and Ansel's table with its word chain's key (10 to 1f) and its secret rolls' key
# (20 to 2f), so that Mira's first roll of 3d6 is 2 + 1 + 4 = 7 and the first secret 1d20 is 16.
keys=$HOME/.local/share/brindice
mkdir -p -m 700 "$keys"
cat > "$keys/table-keys.json" <<'KEYS'
{"version": 2,
 "keys": [{"name": "Mira", "key": "000102030405060708090a0b0c0d0e0f", "next": 1,
   "gameMaster": "Ansel", "word": "e1467a2f1aafbfef95e0194b206b0c90", "wordNumber": 1, "lastRoll": ""}],
 "tables": [{"gameMaster": "Ansel", "wordKey": "101112131415161718191a1b1c1d1e1f", "nextWord": 2,
   "pledges": [{"name": "Mira", "pledge": "a224b09ff9b9bc0909e4b713dfe17f11"}],
   "secretName": "Ansel-secret", "secretKey": "202122232425262728292a2b2c2d2e2f", "nextSecret": 1,
   "secretRolls": []}],
 "v1Keys": []}
KEYS
chmod 600 "$keys/table-keys.json"
cd "$bin"
TZ=UTC FAKETIME="2024-01-01 00:00:01" FAKETIME_DONT_FAKE_MONOTONIC=1 LD_PRELOAD=$faketime_lib \
  ./brindice > "$work/brindice.log" 2>&1 &
roller_pid=$!
pids+=("$roller_pid")
window_of "$roller_pid" > /dev/null || fail "the roller's window did not appear"

# The screen reader starts after the roller (as when a user turns it on later) and finds it.
# Orca refuses to start while any process of this user is named "orca", whatever its session.
# Started through its interpreter (Debian's, which its first line names), ours neither sees
# nor is seen by another run on the machine.
/usr/bin/python3 "$(command -v orca)" --debug-file "$work/orca.log" > "$work/orca-out.log" 2>&1 &
pids+=($!)
expect "that it started" '^Screen reader on\.?$' 120
expect "the roller window's name" 'Thalvor Drowsek Dice Roller'
expect "the focused 4-sided button" '^Roll 4 sided dice push button'

# Space on a button: Tab five times to the 20-sided button.
for _ in 1 2 3 4 5; do key Tab; done
expect "the focused 20-sided button" '^Roll 20 sided dice push button'
key space
expect "the total after Space" '^(notification )?1 die, 20 sided, total 8\.?$'
# The same total again must be spoken again.
key space
expect "the same total a second time" '^(notification )?1 die, 20 sided, total 8\.?$'
# Return presses the focused button as well.
key Return
expect "the total after Return" '^(notification )?1 die, 20 sided, total 8\.?$'

# A mnemonic typed in a count box: the 6-sided count box is the tenth stop.
for _ in 1 2 3 4 5; do key Tab; done
expect "the 6-sided count box" 'Number of 6 sided dice'
# Tab selects the box's text; the typed count replaces it. A mnemonic is handled before keys
# that wait for the screen reader, so each edit is awaited before the next key.
key 3
expect "the typed count replacing the selection" 'Selection deleted'
key alt+6
expect "the total after Alt+6" '^(notification )?3 dice, 6 sided, total 11\.?$'

# The 100-sided count box and its mnemonic Alt+S.
key shift+Tab shift+Tab
expect "the 100-sided count box" 'Number of 100 sided dice'
key 2
expect "the typed count replacing the selection" 'Selection deleted'
key alt+s
expect "the total after Alt+S" '^(notification )?2 dice, 100 sided, total 108\.?$'

# A bad count: the error box is read, and closes with Return.
key ctrl+a
expect "the count selected" 'selected\.?$'
key BackSpace
expect "the count deleted" 'Selection deleted'
key alt+s
expect "the error box" "is not a valid integer value"
key Return
expect "the count box again after the error box" 'Number of 100 sided dice'

# The About window reads its text; Alt+C closes it.
key alt+a
expect "the About window and its text" '^About dialog .*because one of us kept bringing the same old dice'
expect "the end of the About text" 'Have Fun'
key alt+c
expect "the roller window after About" 'Thalvor Drowsek Dice Roller'

# The roll log: Ctrl+L opens it with the newest record current, and the arrow keys read each
# record in words that speech keeps. The five rolls above, newest first; the bad count added none.
key ctrl+l
expect "the roll log window and its note" '^Roll log dialog 5 rolls of this run, newest first'
expect "the newest record" '2 dice, 100 sided, at 00 00 01 ?\.000 UTC, throws 38, 70, total 108'
key Down
expect "the second record" '3 dice, 6 sided, at 00 00 01 ?\.000 UTC, throws 3, 5, 3, total 11'
for n in third fourth fifth; do
  key Down
  expect "the $n record" '1 die, 20 sided, at 00 00 01 ?\.000 UTC, total 8'
done
key Home
expect "the newest record again" '2 dice, 100 sided, at 00 00 01 ?\.000 UTC, throws 38, 70, total 108'
# Esc closes it, and the roller window is back.
key Escape
expect "the roller window after the log" 'Thalvor Drowsek Dice Roller'

# A row's context menu from the keyboard, on the 100-sided button: Shift+F10, then the Menu key.
key shift+Tab
expect "the 100-sided button" '^Roll 100 sided dice push button'
key shift+F10
expect "the context menu after Shift+F10" 'Copy roll record'
key c
expect "the record copied" '^(notification )?Roll record copied\.?$'
key Menu
expect "the context menu after the Menu key" 'Copy roll record'
key Escape
# Orca is still working through the menu's events as it closes; a key pressed at once (sooner
# than a hand would) can make it pass over the next change of focus.
sleep 1
# The focus is back on the button: Tab goes on from it to the 100-sided count box.
key Tab
expect "the count box after the button" 'Number of 100 sided dice'

# The Table window opens with the focus in its notation box, the kept key at its table.
key ctrl+t
expect "the Table window" '^Table '
expect "the notation box" 'Notation'
xdotool type --clearmodifiers 3d6
key Return
expect "the table roll" '^(notification )?Roll 1 at the table, 3d6, total 7, copied\.?$'
key ctrl+a
xdotool type --clearmodifiers 1d20+
key Return
expect "the notation refused" '^(notification )?A number or a die was expected at column 6\.?$'
# The game master's side: a roll in secret, heard by the game master alone, then its opening.
# Alt+G shows that side with the focus in its name box.
key alt+g
expect "the game master's name box" 'Your name at the table'
key alt+o
expect "the game master's notation box" 'Notation'
xdotool type --clearmodifiers 1d20
key Return
expect "the secret roll" '^(notification )?Secret roll 1, 1d20, total 16, the secret line copied\.?$'
key alt+p
expect "the opening" '^(notification )?1 secret roll opened, and its roll line copied for the chat\.?$'
key Escape
expect "the roller window after the Table window" 'Thalvor Drowsek Dice Roller'

# The Odds window (Ctrl+D) opens with the focus in its notation box. Its summary is said once
# typing pauses, and a target's chance once that is typed (the summary awaited first: Alt+T, a
# mnemonic, would be handled before the last digit); Tab from the target box reaches the chart,
# whose name and description say what it shows.
key ctrl+d
expect "the Odds window" '^Odds '
expect "the notation box" 'Notation'
xdotool type --clearmodifiers 3d6
expect "the odds of 3d6" '^(notification )?3d6, mean 10 ?\.5, totals 3 to 18\.?$'
key alt+t
expect "the target box" 'Target'
xdotool type --clearmodifiers 15
expect "the chance of the target" '^(notification )?chance of 15 or more 9 ?\.26 percent\.?$'
key Tab
expect "the chart" 'Chart of 3d6'
expect "the chart's description" '3d6, totals 3 to 18, most likely 10 and 11, 12 ?\.5 percent each'
key Escape
expect "the roller window after the Odds window" 'Thalvor Drowsek Dice Roller'

if grep -n -i -E ' dash |colon' "$spoken"; then fail "speech garbled a name (above)"; fi
# The rolls were counted before they were spoken: the store holds them, the secret one opened.
grep -q '"next": *2' "$keys/table-keys.json" || fail "the table roll is not in the store: $(cat "$keys/table-keys.json")"
grep -q '"nextSecret": *2' "$keys/table-keys.json" && grep -q '"opened": *1' "$keys/table-keys.json" \
  || fail "the secret roll is not in the store, opened: $(cat "$keys/table-keys.json")"

key alt+x
for _ in $(seq 100); do kill -0 "$roller_pid" 2>/dev/null || break; sleep 0.1; done
kill -0 "$roller_pid" 2>/dev/null && fail "the roller did not end after Alt+X"
status=0
wait "$roller_pid" || status=$?
[ "$status" -eq 0 ] || fail "the roller ended with exit code $status: $(cat "$work/brindice.log")"

# ---- setup ------------------------------------------------------------------------------
./setup > "$work/setup.log" 2>&1 &
setup_pid=$!
pids+=("$setup_pid")
window_of "$setup_pid" > /dev/null || fail "the setup window did not appear"
expect "the setup window's name" 'Thalvor Drowsek Dice Roller Setup'
expect "the directory box" 'Installation directory, ending with a backslash'
# No roller afterwards, then Continue.
key alt+n
expect "the No choice" '^No\.?$'
key alt+o
expect "the completion dialog and its text" '^Setup Complete dialog Setup is now complete'
expect "the end of the completion text" 'Click OK to continue'
key Return
for _ in $(seq 100); do kill -0 "$setup_pid" 2>/dev/null || break; sleep 0.1; done
kill -0 "$setup_pid" 2>/dev/null && fail "setup did not end after OK"
status=0
wait "$setup_pid" || status=$?
[ "$status" -eq 0 ] || fail "setup ended with exit code $status: $(cat "$work/setup.log")"
[ -x "$HOME/Thalvor/brindice" ] || fail "setup did not install the roller"

echo "--- everything spoken, one utterance a line:"
cat "$spoken"
tenths=$((($(date +%s%N) - started) / 100000000))
echo "screen reader end to end: all checks passed in $((tenths / 10)).$((tenths % 10)) s"
