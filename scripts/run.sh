#!/usr/bin/env bash
# Installs what is missing, builds, and starts the roller. Without a display it
# runs the roller on a virtual display and saves a screenshot instead.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
scripts/install-deps.sh
cmake --preset default
cmake --build --preset default
cd build/bin
if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  exec ./brindice
fi
shot=$PWD/brindice-screenshot.png
xvfb-run -a -s '-screen 0 1024x768x24' bash -c '
  ./brindice & pid=$!
  sleep 2
  import -window root "$1"
  kill $pid' _ "$shot"
echo "No display: ran the roller on a virtual display; screenshot saved to $shot"
