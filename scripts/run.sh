#!/usr/bin/env bash
# Installs what is missing, builds the roller (and nothing else: no tests, no
# benchmarks), and starts it as it looks once installed: its titles in the Duvall
# font that setup would install. The font is not installed: fontconfig is pointed,
# for this one process, at a configuration that adds the build's own folder to the
# system's fonts, so nothing is written into the user's folders. Without a display
# it runs the roller on a virtual display and saves a screenshot instead.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
scripts/install-deps.sh
cmake --preset default
cmake --build --preset default --target brindice duvalla_font

bin=$PWD/build/bin
fonts=$PWD/build/run-fonts
mkdir -p "$fonts/cache"
# The cache directory comes first: fontconfig writes to the first one it can, and
# the system's configuration would otherwise name one in the home folder.
cat > "$fonts/fonts.conf" <<EOF
<?xml version="1.0"?>
<!DOCTYPE fontconfig SYSTEM "urn:fontconfig:fonts.dtd">
<fontconfig>
  <cachedir>$fonts/cache</cachedir>
  <include ignore_missing="yes">/etc/fonts/fonts.conf</include>
  <dir>$bin</dir>
</fontconfig>
EOF
export FONTCONFIG_FILE=$fonts/fonts.conf
if ! fc-list : family | grep -qx Duvall; then
  echo "warning: fontconfig does not see $bin/duvalla.ttf; the titles fall back to another font" >&2
fi

cd "$bin"
if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  exec ./brindice
fi
shot=$bin/brindice-screenshot.png
xvfb-run -a -s '-screen 0 1024x768x24' bash -c '
  ./brindice & pid=$!
  sleep 2
  import -window root "$1"
  kill $pid' _ "$shot"
echo "No display: ran the roller on a virtual display; screenshot saved to $shot"
