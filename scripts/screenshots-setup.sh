#!/usr/bin/env bash
# Photographs setup for docs/: its window, the completion dialog over it, and the roller it
# installed and started, drawing its titles in the freshly installed Duvall font. It runs
# setup's end-to-end test (a virtual display, a temporary home folder, the keyboard as a user
# would use it) with a window manager, so that the frames and title bars show.
#
# Usage: scripts/screenshots-setup.sh   (installs the tools it needs, listed in
#                                        scripts/packages/render/screenshots.txt)
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
scripts/install-deps.sh render/screenshots assets
cmake --preset default >/dev/null
cmake --build --preset default --target setup brindice duvalla_font
bash setup/tests/end_to_end.sh build/bin docs
echo "Screenshots written to docs/setup-window.png, docs/setup-complete.png and docs/setup-installed-roller.png"
