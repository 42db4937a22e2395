#!/usr/bin/env bash
# Renders the programs' artwork from its SVG sources in assets/ and makes the font
# assets/fonts/duvalla.ttf; the results are committed, so the build needs none of these tools.
#
# Colour rules, so that the images look as their windows expect:
#  * 16-colour images use the 16 standard VGA colours, without dithering (icons and glyphs are
#    drawn for their pixel grid, and dithering a 16-pixel glyph only adds noise);
#  * glyphs hold two 16 x 16 images side by side: normal, then disabled. The disabled image is
#    derived here the way button glyphs have long been greyed: the dark pixels of the normal
#    image become a grey silhouette with a white copy one pixel down and right, everything else
#    is background. The bottom-left pixel is the background, which the buttons draw transparent;
#  * icons keep a transparent surround (one bit of alpha);
#  * 256-colour pictures get an adaptive palette with Floyd-Steinberg dithering.
# Output is reproducible: no time stamps are written into the PNG files.
#
# Usage: scripts/render-assets.sh          (installs the tools it needs, listed in
#                                            scripts/packages/render/assets.txt)
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
scripts/install-deps.sh render/assets

# The real ImageMagick, not a wrapper that may sit earlier on PATH.
IM=/usr/bin/convert
[ -x "$IM" ] || IM=$(command -v convert)
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

$IM -size 1x1 xc:'#000000' xc:'#800000' xc:'#008000' xc:'#808000' \
                xc:'#000080' xc:'#800080' xc:'#008080' xc:'#c0c0c0' \
                xc:'#808080' xc:'#ff0000' xc:'#00ff00' xc:'#ffff00' \
                xc:'#0000ff' xc:'#ff00ff' xc:'#00ffff' xc:'#ffffff' +append "$tmp/vga.png"
png_opts=(-define png:exclude-chunks=date,time -strip)

# icon16 SRC.svg SIZE OUT.png: a 16-colour PNG with a transparent surround.
icon16() {
  local src=$1 size=$2 out=$3
  rsvg-convert -w "$size" -h "$size" "$src" -o "$tmp/rgba.png"
  $IM "$tmp/rgba.png" -alpha extract -threshold 50% "$tmp/mask.png"
  $IM "$tmp/rgba.png" -background black -alpha remove +dither -remap "$tmp/vga.png" \
      "$tmp/mask.png" -alpha off -compose copy_opacity -composite \
      "${png_opts[@]}" -define png:bit-depth=4 -define png:color-type=3 "PNG8:$out"
}

# icon SRC.svg OUT.ico 16-COLOUR-32.png: the Windows executable's icon. Its 16-colour images
# (4 bits a pixel, the VGA palette) are the 32 x 32 one given and a 16 x 16 one drawn the same
# way; beside them are full-colour renderings at 16, 32 and 48 pixels (32 bits a pixel) and at
# 256 pixels (stored as PNG), for the sizes and depths that current Windows asks for.
icon() {
  local src=$1 out=$2 small=$3 parts=()
  icon16 "$src" 16 "$tmp/ico4-16.png"
  $IM "$small" -depth 8 "RGBA:$tmp/ico4-32.rgba"
  $IM "$tmp/ico4-16.png" -depth 8 "RGBA:$tmp/ico4-16.rgba"
  parts+=("4:32:$tmp/ico4-32.rgba" "4:16:$tmp/ico4-16.rgba")
  for size in 16 32 48; do
    rsvg-convert -w $size -h $size "$src" -o "$tmp/ico-$size.png"
    $IM "$tmp/ico-$size.png" -depth 8 "RGBA:$tmp/ico-$size.rgba"
    parts+=("32:$size:$tmp/ico-$size.rgba")
  done
  rsvg-convert -w 256 -h 256 "$src" -o "$tmp/ico-256-raw.png"
  $IM "$tmp/ico-256-raw.png" "${png_opts[@]}" "PNG32:$tmp/ico-256.png"
  parts+=("png:256:$tmp/ico-256.png")
  /usr/bin/python3 scripts/make-icon.py "$out" "${parts[@]}"
}

# hicolor SRC.svg DIR: full-colour renderings at the sizes that desktops look up in the
# hicolor icon theme (the menu entry's icon, installed by packaging/); the SVG itself is
# installed beside them as the scalable icon.
hicolor() {
  local src=$1 dir=$2
  mkdir -p "$dir"
  for size in 16 22 24 32 48 64 128 256; do
    rsvg-convert -w $size -h $size "$src" -o "$tmp/rgba.png"
    $IM "$tmp/rgba.png" "${png_opts[@]}" "PNG32:$dir/die-$size.png"
  done
}

# glyph SRC.svg OUT.bmp: normal and disabled 16 x 16 images side by side, 16 colours.
glyph() {
  local src=$1 out=$2
  rsvg-convert -w 16 -h 16 "$src" -o "$tmp/normal.png"
  $IM "$tmp/normal.png" -alpha off +dither -remap "$tmp/vga.png" "$tmp/normal.png"
  local bg
  bg=$($IM "$tmp/normal.png" -format '%[pixel:p{0,15}]' info:)
  # Dark means darker than the silver of the palette, so light details drop out as in the
  # classic greyed look.
  $IM "$tmp/normal.png" -fill white -opaque "$bg" -colorspace Gray -threshold 55% -negate \
      "$tmp/dark.png"
  $IM -size 16x16 xc:black "$tmp/dark.png" -geometry +1+1 -composite "$tmp/lit.png"
  $IM -size 16x16 "xc:$bg" \
      -size 16x16 xc:white "$tmp/lit.png" -composite \
      -size 16x16 xc:'#808080' "$tmp/dark.png" -composite \
      "$tmp/disabled.png"
  $IM "$tmp/normal.png" "$tmp/disabled.png" +append +dither -remap "$tmp/vga.png" \
      -type Palette -compress none "BMP3:$out"
}

# picture256 SRC.svg WIDTH HEIGHT OUT.bmp: a 256-colour bitmap.
picture256() {
  local src=$1 w=$2 h=$3 out=$4
  rsvg-convert -w "$w" -h "$h" "$src" -o "$tmp/rgba.png"
  $IM "$tmp/rgba.png" -background white -alpha remove -alpha off \
      -dither FloydSteinberg -colors 256 -type Palette -compress none "BMP3:$out"
}

icon16 assets/roller/die.svg 32 assets/roller/die.png
icon assets/roller/die.svg assets/roller/brindice.ico assets/roller/die.png
hicolor assets/roller/die.svg assets/roller/hicolor
picture256 assets/roller/warrior.svg 100 162 assets/roller/warrior.bmp
glyph assets/roller/door.svg assets/roller/door.bmp
glyph assets/roller/bin.svg assets/roller/bin.bmp

icon16 assets/setup/computer.svg 32 assets/setup/computer.png
icon assets/setup/computer.svg assets/setup/setup.ico assets/setup/computer.png
picture256 assets/setup/banner.svg 95 357 assets/setup/banner.bmp
glyph assets/setup/check.svg assets/setup/check.bmp

/usr/bin/python3 scripts/make-duvall-font.py
echo "rendered the artwork and the font into assets/"
