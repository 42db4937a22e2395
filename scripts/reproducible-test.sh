#!/usr/bin/env bash
# Checks that a release can be rebuilt bit for bit: builds the committed HEAD with
# scripts/release.sh a second time under other conditions and compares every file of the two
# dist/ folders. Where they differ it shows how (diffoscope, installed only then).
#
#   scripts/reproducible-test.sh [DIST]   DIST: a dist/ folder that scripts/release.sh wrote for
#                                         this commit; without it, the first build is made here too
#
# The second build differs from the first in all that a rebuild elsewhere would: another
# checkout in another folder (and a build folder of another name), the clock (a year and
# more ahead, through libfaketime), umask 077, another time zone, a German locale (its own
# collation order; compiled here from the locales package's sources), and another user and
# host name (its own UTS namespace when unshare is allowed, else the HOSTNAME variable).
# The clock is shifted for the processes, not for the file system (NO_FAKE_STAT), as on a
# machine whose date is simply later.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
repo=$PWD

first=${1:-}
[ $# -le 1 ] || { echo "usage: $0 [DIST]" >&2; exit 2; }
started=$(date +%s)
scripts/install-deps.sh base release

commit=$(git rev-parse HEAD)
tmp=$(mktemp -d "${TMPDIR:-/tmp}/brindice-reproducible.XXXXXXXX")
keep=
trap '[ -n "$keep" ] || rm -rf "$tmp"' EXIT

if [ -z "$first" ]; then
  echo "== first build, here"
  scripts/release.sh --out "$tmp/first"
  first=$tmp/first
fi
case "$first" in /*) ;; *) first=$repo/$first ;; esac
[ -f "$first/SHA256SUMS" ] || { echo "error: $first/SHA256SUMS is missing: is $first a dist/ folder?" >&2; exit 2; }
# git archive names the commit in the source archive.
built=$(zcat "$first"/brindice-*-source.tar.gz | git get-tar-commit-id || true)
[ "$built" = "$commit" ] ||
  { echo "error: $first holds a release of ${built:-an unknown commit}, not of HEAD ($commit)" >&2; exit 2; }

# Another checkout of the same commit, elsewhere. It finds the same Qt for Windows: the cache
# (which the first build may have unpacked) and the archives beside this checkout.
clone=$tmp/elsewhere/rebuild-checkout
git clone -q --no-checkout "$repo" "$clone"
git -C "$clone" checkout -q --detach "$commit"

locales=$tmp/locales
mkdir -p "$locales"
localedef -i de_DE -f UTF-8 "$locales/de_DE.UTF-8" 2>/dev/null ||
  [ -f "$locales/de_DE.UTF-8/LC_COLLATE" ] || { echo "error: could not compile the de_DE.UTF-8 locale" >&2; exit 1; }

conditions=(env LOCPATH="$locales" LC_ALL=de_DE.UTF-8 LANG=de_DE.UTF-8 TZ=Pacific/Kiritimati
            USER=rebuilder LOGNAME=rebuilder HOSTNAME=rebuild-host TMPDIR="$tmp/elsewhere"
            BRINDICE_QT_ARCHIVES="${BRINDICE_QT_ARCHIVES:-$repo/../shared/qt-cache}"
            NO_FAKE_STAT=1 faketime -f +400d)
hostname_note="host name rebuild-host (HOSTNAME only: no UTS namespace allowed here)"
if unshare --uts true 2>/dev/null; then
  conditions=(unshare --uts sh -c 'hostname rebuild-host && exec "$@"' sh "${conditions[@]}")
  hostname_note="host name rebuild-host"
fi
echo "== second build, in $clone: umask 077, TZ=Pacific/Kiritimati, LC_ALL=de_DE.UTF-8," \
     "user rebuilder, $hostname_note, clock 400 days ahead"
(umask 077 && "${conditions[@]}" bash "$clone/scripts/release.sh" --out "$tmp/second")
second=$tmp/second

# --- Compare -------------------------------------------------------------------------------------
ls_first=$(cd "$first" && ls -A)
ls_second=$(cd "$second" && ls -A)
differ=()
if [ "$ls_first" != "$ls_second" ]; then
  echo "FAIL: the two builds wrote different files (< first, > second):" >&2
  diff <(echo "$ls_first") <(echo "$ls_second") | grep '^[<>]' >&2 || true
fi
while read -r file; do
  [ -f "$second/$file" ] || continue
  cmp -s "$first/$file" "$second/$file" || differ+=("$file")
done <<< "$ls_first"

if [ "$ls_first" = "$ls_second" ] && [ ${#differ[@]} -eq 0 ]; then
  echo "Reproducible: both builds of $commit wrote the same $(wc -l <<< "$ls_first") files, byte for byte" \
       "($(( $(date +%s) - started )) s):"
  sed 's/^/  /' "$first/SHA256SUMS"
  exit 0
fi

echo "FAIL: the two builds of $commit differ in: ${differ[*]}" >&2
BRINDICE_NO_RECOMMENDS=1 scripts/install-deps.sh diffoscope
keep=1
for file in "${differ[@]}"; do
  [ "$file" = SHA256SUMS ] && continue
  echo "--- diffoscope $file (first, second) ---"
  # The first few hundred lines say where the difference lies; the rest is kept.
  diffoscope --text "$tmp/diffoscope-$file.txt" --exclude-directory-metadata=yes \
             "$first/$file" "$second/$file" >/dev/null 2>&1 || true
  head -n 300 "$tmp/diffoscope-$file.txt" 2>/dev/null || echo "(diffoscope wrote no report)"
done
echo "Both builds and the full reports are kept in $tmp" >&2
exit 1
