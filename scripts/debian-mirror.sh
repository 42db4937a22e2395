# Sourced by the scripts that fetch from Debian's archive themselves (the Qt source for
# Windows, the emulated 32-bit machine's system): which mirror to fetch from. The repository
# names none; the machine's own apt configuration already says which one it uses.
#
#   debian_mirror SUITE   prints the URI of the first apt source of this machine that serves
#                         SUITE (e.g. bookworm, or bookworm-security) with the main component;
#                         fails with a message naming what it read when there is none
#
# It reads what apt reads, in apt's order: sources.list, then sources.list.d/ in the order of
# the names, one-line entries ("deb [options] URI SUITE COMPONENT...") in *.list and deb822
# stanzas (Types:, URIs:, Suites:, Components:, Enabled:) in *.sources. Entries of other suites
# do not count: the security archive serves bookworm-security, not bookworm. A binary (deb) and
# a source (deb-src) entry serve the same tree. BRINDICE_APT_ETC reads another folder than
# /etc/apt (the tests' own files).

debian_mirror() {
  local suite=$1 etc=${BRINDICE_APT_ETC:-/etc/apt} files=() f uri=
  [ -f "$etc/sources.list" ] && files+=("$etc/sources.list")
  for f in "$etc"/sources.list.d/*; do
    case "$f" in *.list|*.sources) [ -f "$f" ] && files+=("$f") ;; esac
  done
  if [ ${#files[@]} -gt 0 ]; then
    uri=$(awk -v want="$suite" '
      function has(list, word,   n, a, i) {
        n = split(list, a, /[ \t]+/)
        for (i = 1; i <= n; i++) if (a[i] == word) return 1
        return 0
      }
      function take(u) {
        if (found || u == "" || u ~ /^cdrom:/) return
        sub(/\/+$/, "", u); print u; found = 1
      }
      function end_stanza(   u) {
        if ((has(types, "deb") || has(types, "deb-src")) && has(suites, want) && has(comps, "main") &&
            tolower(enabled) != "no") {
          split(uris, u, /[ \t]+/); take(u[1])
        }
        types = uris = suites = comps = enabled = key = ""
      }
      FNR == 1 { end_stanza(); deb822 = FILENAME ~ /\.sources$/ }
      deb822 {
        if ($0 ~ /^#/) next
        if ($0 ~ /^[ \t]*$/) { end_stanza(); next }
        if ($0 ~ /^[ \t]/) { value = $0 }  # a continued field
        else if (match($0, /^[^: \t]+:/)) {
          key = tolower(substr($0, 1, RLENGTH - 1)); value = substr($0, RLENGTH + 1)
        } else next
        gsub(/^[ \t]+|[ \t]+$/, "", value)
        if (key == "types") types = types " " value
        else if (key == "uris") uris = uris " " value
        else if (key == "suites") suites = suites " " value
        else if (key == "components") comps = comps " " value
        else if (key == "enabled") enabled = value
        sub(/^ /, "", uris)
        next
      }
      {
        sub(/#.*/, "")
        if ($1 != "deb" && $1 != "deb-src") next
        i = 2
        if ($i ~ /^\[/) { while (i <= NF && $i !~ /\]$/) i++; i++ }
        if ($(i + 1) != want) next
        for (j = i + 2; j <= NF; j++) if ($j == "main") { take($i); next }
      }
      END { end_stanza() }
    ' "${files[@]}")
  fi
  if [ -z "$uri" ]; then
    echo "error: no apt source of this machine serves Debian's $suite with its main component" \
         "(read: $etc/sources.list and $etc/sources.list.d/*.list, *.sources); add one to apt's" \
         "sources, or name a mirror in BRINDICE_DEBIAN_MIRROR" >&2
    return 1
  fi
  printf '%s\n' "$uri"
}
