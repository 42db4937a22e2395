#!/usr/bin/env bash
# Checks the AppStream metainfo of the unpacked package with appstreamcli validate-tree, which
# validates the file and also looks for the desktop entry that it names as its launchable.
#  --no-net: the screenshots are web addresses where docs/ is published (BRINDICE_SCREENSHOT_URL);
#    this machine cannot reach them, and before a release they may not exist yet. What can be
#    checked here is checked below instead: each screenshot names a file of docs/ and gives
#    that file's size.
#  --override cid-desktopapp-is-not-rdns=info: the id is "brindice", not a reverse domain
#    name, on purpose (see packaging/CMakeLists.txt): no domain is known for the project, and
#    "brindice" is what Qt names the program's windows, which desktops match to the entry.
# Usage: metainfo.sh ROOT DOCS_DIR
set -euo pipefail
root=$1 docs=$2
metainfo=$root/usr/share/metainfo/brindice.metainfo.xml
fail() { echo "FAIL: $*" >&2; exit 1; }

appstreamcli validate-tree --no-net --pedantic --override cid-desktopapp-is-not-rdns=info "$root" \
  || fail "appstreamcli rejects the metainfo in the package"

grep -q '<project_license>[^<]*OFL-1\.1[^<]*</project_license>' "$metainfo" \
  || fail "the metainfo does not name the font's licence, OFL-1.1"

images=$(grep -o '<image [^>]*>[^<]*</image>' "$metainfo") || fail "the metainfo has no screenshots"
count=0
while read -r image; do
  url=$(sed -e 's/.*>\(.*\)<\/image>/\1/' <<< "$image")
  width=$(sed -n 's/.* width="\([0-9]*\)".*/\1/p' <<< "$image")
  height=$(sed -n 's/.* height="\([0-9]*\)".*/\1/p' <<< "$image")
  [[ $url == https://* ]] || fail "screenshot address is not an https address: $url"
  file=$docs/${url##*/}
  [ -f "$file" ] || fail "screenshot $url names no file of docs/"
  actual=$(identify -format '%wx%h' "$file")
  [ "$actual" = "${width}x$height" ] || fail "screenshot $url is said to be ${width}x$height, but $file is $actual"
  count=$((count + 1))
done <<< "$images"
echo "metainfo: valid; $count screenshots name files of docs/ with their sizes"
