#!/usr/bin/env bash
# The real thing: installs the Debian package with apt as a user would, checks the installed
# roller, removes the package again and checks that nothing is left behind.
#  1. apt-get install ./brindice_*.deb
#  2. the menu entry, started the way desktops start it (gio launch, GLib's launcher), runs
#     the installed roller, which shows its window on a virtual display;
#  3. fontconfig finds Duvall in /usr/share/fonts/truetype/duvall/duvalla.ttf with the
#     system's own configuration, and the roller draws its titles with that file;
#  4. the menu entry's icon is in the hicolor theme (and in its cache, where there is one);
#  5. apt-get remove brindice: every file of the package is gone, the file lists of /usr,
#     /etc, /opt and /var are as before the installation (apart from logs and the package
#     managers' own records), fontconfig and the icon cache no longer know the package's
#     font and icon; after apt-get purge (if remove left anything to purge), dpkg no longer
#     knows the package.
# It changes the machine's packages, so it runs only as root, only when brindice is not
# installed already (a user's own installation is neither replaced nor removed), and it
# removes what it installed even when a check fails. CI runs it after the test command, on
# its throwaway machine; it is not part of `ctest`, which must leave the machine as it was.
# Usage: install_round_trip.sh DEB   (for example build/packaging/deb/brindice_1.0_amd64.deb)
set -euo pipefail
export LC_ALL=C   # one collation for sort and comm
deb=$(realpath "$1")
pkg=$(dpkg-deb -f "$deb" Package)
fail() { echo "FAIL: $*" >&2; exit 1; }

status() { dpkg-query -W -f='${db:Status-Status}' "$pkg" 2>/dev/null || true; }

[ "$(id -u)" -eq 0 ] || fail "installing a package needs root"
case $(status) in
  "" | not-installed) ;;
  *) fail "$pkg is on this machine already ($(status)); this test installs and removes it, so remove it first" ;;
esac

work=$(mktemp -d)
pids=()
installed=
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  if [ -n "$installed" ]; then
    echo "cleaning up: purging $pkg" >&2
    DEBIAN_FRONTEND=noninteractive apt-get purge -y -q "$pkg" > /dev/null 2>&1 || true
  fi
  rm -rf "$work"
}
trap cleanup EXIT

apt_get() { DEBIAN_FRONTEND=noninteractive apt-get -y -q "$@" > "$work/apt.log" 2>&1 \
              || fail "apt-get $*: $(cat "$work/apt.log")"; }

# Every path under the trees a package may touch, but for the logs, apt's and dpkg's own
# bookkeeping, and temporary files.
snapshot() {
  find /usr /etc /opt /var -xdev \
    \( -path /var/log -o -path /var/lib/apt -o -path /var/lib/dpkg -o -path /var/cache/apt \
       -o -path /var/cache/debconf -o -path /var/backups -o -path /var/tmp \) -prune -o -print \
    | sort
}

snapshot > "$work/before.txt"

# --- 1. Install -------------------------------------------------------------------------
installed=yes
apt_get install "$deb"
[ "$(status)" = installed ] || fail "dpkg does not list $pkg as installed"
dpkg-query -L "$pkg" | sort > "$work/files.txt"

# --- 2. The menu entry starts the roller ----------------------------------------------
entry=/usr/share/applications/brindice.desktop
[ -f "$entry" ] || fail "no menu entry $entry"
export HOME=$work/home
mkdir -p "$HOME"
unset XDG_DATA_HOME XDG_CONFIG_HOME XDG_CACHE_HOME XDG_DATA_DIRS QT_QPA_PLATFORM FONTCONFIG_FILE
export XDG_RUNTIME_DIR=$work/runtime
mkdir -m 700 "$XDG_RUNTIME_DIR"

Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
pids+=($!)
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
[ -s "$work/display" ] || fail "Xvfb did not start: $(cat "$work/xvfb.log")"
export DISPLAY=:$(cat "$work/display")

gio launch "$entry" > "$work/launch.log" 2>&1 || fail "gio launch $entry: $(cat "$work/launch.log")"
roller_pid=
for _ in $(seq 100); do
  for exe in /proc/[0-9]*/exe; do
    if [ "$(readlink "$exe" 2>/dev/null)" = /usr/bin/brindice ]; then
      roller_pid=${exe#/proc/}; roller_pid=${roller_pid%/exe}
      break 2
    fi
  done
  sleep 0.1
done
[ -n "$roller_pid" ] || fail "the menu entry did not start /usr/bin/brindice"
pids+=("$roller_pid")
window=
for _ in $(seq 200); do
  window=$(xdotool search --all --onlyvisible --pid "$roller_pid" 2>/dev/null | head -n1) || true
  [ -n "$window" ] && break
  sleep 0.1
done
[ -n "$window" ] || fail "the roller started from the menu entry shows no window"

# --- 3. The font ------------------------------------------------------------------------
font=/usr/share/fonts/truetype/duvall/duvalla.ttf
matched=$(fc-match --format='%{family}|%{file}' 'Duvall:bold')
[ "$matched" = "Duvall|$font" ] || fail "fc-match does not find Duvall in $font: $matched"
mapped=
for _ in $(seq 50); do
  if grep -qF " $font" "/proc/$roller_pid/maps" 2>/dev/null; then mapped=yes; break; fi
  sleep 0.1
done
[ -n "$mapped" ] || fail "the installed roller does not draw with $font"
kill "$roller_pid"

# --- 4. The icon ------------------------------------------------------------------------
icon=$(sed -n 's/^Icon=//p' "$entry")
[ -f "/usr/share/icons/hicolor/48x48/apps/$icon.png" ] || fail "no hicolor icon '$icon'"
cache=/usr/share/icons/hicolor/icon-theme.cache
if [ -f "$cache" ]; then
  grep -qaF "$icon" "$cache" || fail "the hicolor icon cache does not list '$icon'"
fi

# --- 5. Remove, then purge ----------------------------------------------------------------
apt_get remove "$pkg"
while read -r path; do
  [ -d "$path" ] && continue   # shared directories such as /usr/share/fonts stay
  [ ! -e "$path" ] || fail "apt-get remove left $path"
done < "$work/files.txt"
snapshot > "$work/after.txt"
# Nothing new may remain. Files may only have gone from fontconfig's cache: the font
# package trigger's fc-cache also clears caches of folders that no longer exist.
left=$(comm -13 "$work/before.txt" "$work/after.txt")
[ -z "$left" ] || fail "apt-get remove left these behind:
$left"
gone=$(comm -23 "$work/before.txt" "$work/after.txt")
grep -v '^/var/cache/fontconfig/[^/]*$' <<< "$gone" | grep -q . \
  && fail "these were there before the installation and are gone after the removal:
$gone"
[ -z "$gone" ] || echo "note: fc-cache cleared stale caches: $(echo $gone)"
[ -z "$(fc-list Duvall)" ] || fail "fontconfig still lists Duvall: $(fc-list Duvall)"
if [ -f "$cache" ]; then
  ! grep -qaF "$icon" "$cache" || fail "the hicolor icon cache still lists '$icon'"
fi
# With no configuration files, remove already makes dpkg forget the package; purge is for
# the case that it keeps some.
[ "$(status)" != config-files ] || apt_get purge "$pkg"
installed=
case $(status) in
  "" | not-installed) ;;
  *) fail "dpkg still knows $pkg after purge: $(status)" ;;
esac
ls /var/lib/dpkg/info/"$pkg".* > /dev/null 2>&1 && fail "dpkg keeps files of $pkg: $(ls /var/lib/dpkg/info/"$pkg".*)"

echo "install round trip: installed with apt, menu entry started the roller in Duvall, removed and purged without a trace"
