#!/usr/bin/env bash
# debian_mirror (scripts/debian-mirror.sh) against apt configurations written here: each case
# a folder like /etc/apt, the suite asked for, and the URI it must print ("" for a refusal).
set -euo pipefail
. "$(dirname "${BASH_SOURCE[0]}")/../debian-mirror.sh"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0

# put CASE FILE: the text on standard input becomes CASE's FILE (under its etc folder).
put() { mkdir -p "$(dirname "$work/$1/$2")"; cat >"$work/$1/$2"; }
# expect CASE SUITE URI
expect() {
  local got status=0
  got=$(BRINDICE_APT_ETC=$work/$1 debian_mirror "$2" 2>"$work/$1.err") || status=$?
  if [ -n "$3" ] && { [ "$status" != 0 ] || [ "$got" != "$3" ]; }; then
    echo "FAIL $1 ($2): expected $3, got '$got' (exit $status; $(cat "$work/$1.err"))"; failures=$((failures + 1))
  elif [ -z "$3" ] && { [ "$status" = 0 ] || [ -n "$got" ] || ! grep -q "Debian's $2 " "$work/$1.err"; }; then
    echo "FAIL $1 ($2): expected a refusal naming the suite, got '$got' (exit $status; $(cat "$work/$1.err"))"
    failures=$((failures + 1))
  else
    echo "ok   $1 ($2)"
  fi
}

# A fresh Debian 12 machine: one file, the archive's stanza and the security archive's.
put deb822 sources.list.d/debian.sources <<'T'
Types: deb
# a comment between fields
URIs: http://mirror.example/debian/
Suites: bookworm bookworm-updates
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg

Types: deb
URIs: http://mirror.example/debian-security
Suites: bookworm-security
Components: main
T
expect deb822 bookworm http://mirror.example/debian
expect deb822 bookworm-updates http://mirror.example/debian
expect deb822 bookworm-security http://mirror.example/debian-security
expect deb822 trixie ""

# The security archive first: it does not serve bookworm itself.
put security-first sources.list.d/a.sources <<'T'
Types: deb
URIs: http://security.example/debian-security
Suites: bookworm-security
Components: main
T
put security-first sources.list.d/b.sources <<'T'
Types: deb deb-src
URIs: http://mirror.example/debian
Suites: bookworm
Components: main contrib
T
expect security-first bookworm http://mirror.example/debian
expect security-first bookworm-security http://security.example/debian-security

# One-line entries with options, a source-only entry, and entries that do not count: a
# suite's contrib alone, a commented line, another suite, a disabled file.
put one-line sources.list <<'T'
# deb http://commented.example/debian bookworm main
deb [ arch=amd64 signed-by=/usr/share/keyrings/x.gpg ] http://contrib.example/debian bookworm contrib non-free
deb http://other.example/debian trixie main
deb-src [signed-by=/usr/share/keyrings/debian-archive-keyring.gpg] http://src.example/debian bookworm main # the sources
T
put one-line sources.list.d/later.list <<'T'
deb http://later.example/debian bookworm main
T
put one-line sources.list.d/off.list.disabled <<'T'
deb http://disabled.example/debian bookworm-security main
T
expect one-line bookworm http://src.example/debian
expect one-line bookworm-security ""

# sources.list comes before sources.list.d/, and a stanza with Enabled: no is passed over.
put order sources.list <<'T'
deb https://first.example/debian bookworm main
T
put order sources.list.d/debian.sources <<'T'
Enabled: no
Types: deb
URIs: http://off.example/debian-security
Suites: bookworm-security
Components: main

Types: deb
URIs: http://on.example/debian-security http://spare.example/debian-security
Suites:
 bookworm-security
Components: main
T
expect order bookworm https://first.example/debian
expect order bookworm-security http://on.example/debian-security

# No sources at all.
mkdir -p "$work/none"
expect none bookworm ""

[ "$failures" = 0 ] || { echo "$failures failed"; exit 1; }
