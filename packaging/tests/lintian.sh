#!/usr/bin/env bash
# Runs lintian, Debian's package checker, on the package: any error fails the test. Every tag
# down to the pedantic ones is printed, so that new warnings show in the test's output.
# The package carries no overrides. Tags of info level it draws, and why they stay:
#  - font-in-non-font-package: the roller ships the font it sets its titles in, on purpose;
#  - hardening-no-bindnow, binary-has-unneeded-section: the project's compiler and strip
#    settings, not packaging matters.
# Usage: lintian.sh OUT   (the folder that build_package.sh filled)
set -euo pipefail
out=$1
args=(--display-info --display-experimental --pedantic --fail-on error)
[ "$(id -u)" -ne 0 ] || args+=(--allow-root)
lintian "${args[@]}" "$out"/*.deb || { echo "FAIL: lintian reports errors (tags E: above)" >&2; exit 1; }
echo "lintian: no errors"
