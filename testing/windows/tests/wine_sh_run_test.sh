#!/usr/bin/env bash
# wine.sh run (testing/windows/wine.sh.in) with a stand-in for Wine that writes known lines:
# the program's standard output and error pass on byte for byte, Wine's own lines go to the
# test's log only, the exit status is the program's, and the log follows the output of a
# program that failed, and only then.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0

# The stand-in: prints STDOUT_TEXT and STDERR_TEXT (printf formats), exits with STATUS.
cat >"$work/wine" <<'W'
#!/bin/sh
printf "$STDOUT_TEXT"
printf "$STDERR_TEXT" >&2
exit "$STATUS"
W
chmod +x "$work/wine"
sed -e "s|@BRINDICE_WINE@|$work/wine|" -e 's|@BRINDICE_WINESERVER@|/bin/true|' \
    -e "s|@BRINDICE_WINEPREFIX@|$work/prefix|" -e 's|@BRINDICE_WINE_TEST_FONTS@||' \
    -e "s|@BRINDICE_WINE_LOGS@|$work/logs|" "$here/../wine.sh.in" >"$work/wine.sh"
grep -q '@[A-Z_]*@' "$work/wine.sh" && { echo "wine.sh.in has a placeholder this test does not fill"; exit 1; }

wine_lines='0024:err:module:import_dll Library Qt6Core.dll not found\n0020:0024:err:seh:start_debugger cannot start\nwine: could not load kernel32.dll, status c0000135\nwine client error:0: version mismatch\nRead the Wine Developers Guide on how to set up winedbg or another debugger\n'
own_lines='[ RUN      ] A.Case\n0024 is a number: not Wine'"'"'s\r\nerr: a message of the program\nlast line without an end'

# check NAME STATUS STDERR_TEXT EXPECTED_STDERR EXPECTED_LOG [ARGUMENTS...]
check() {
  local name=$1 status=$2 text=$3 want_err want_log got=0
  want_err=$(printf "$4"; echo x); want_log=$(printf "$5"; echo x)
  shift 5
  rm -rf "$work/logs"
  STDOUT_TEXT='out\r\nand no end' STDERR_TEXT=$text STATUS=$status \
    sh "$work/wine.sh" run "$@" >"$work/out" 2>"$work/err" || got=$?
  local log
  log=$(ls "$work/logs" 2>/dev/null)
  if [ "$got" != "$status" ]; then
    echo "FAIL $name: exit $got, expected $status"; failures=$((failures + 1)); return
  fi
  if ! cmp -s "$work/out" <(printf 'out\r\nand no end'); then
    echo "FAIL $name: standard output changed:"; od -c "$work/out" | head; failures=$((failures + 1)); return
  fi
  if [ "$(cat "$work/err"; echo x)" != "${want_err//@LOG@/$work/logs/$log}" ]; then
    echo "FAIL $name: standard error:"; od -c "$work/err" | head -20; failures=$((failures + 1)); return
  fi
  if [ "$(cat "$work/logs/$log"; echo x)" != "$want_log" ]; then
    echo "FAIL $name: the log $log:"; cat "$work/logs/$log"; failures=$((failures + 1)); return
  fi
  echo "ok   $name ($log)"
}

check "a passing program: Wine's lines in the log only" 0 "$wine_lines$own_lines" \
  "$own_lines" "$wine_lines" /build/bin/tests.exe --gtest_filter='A.Case/0'
check "a failing program: its own error output, then what Wine said" 3 "$own_lines\n$wine_lines" \
  "$own_lines\nwine.sh: tests.exe exited with 3; what Wine said (@LOG@):\n$wine_lines" "$wine_lines" \
  bin/tests.exe --gtest_filter='A.*:B.Case'
check "a failing program that Wine said nothing about: its error output alone" 2 "$own_lines" \
  "$own_lines" "" bin/brindice-check.exe --verify 'a b'
BRINDICE_WINE_LOG_NAME=frame_tests_scaled_2 \
  check "the name given for a run of the same program at once" 0 "$wine_lines" "" "$wine_lines" bin/frame_tests.exe

# The logs' names, one file per test.
rm -rf "$work/logs"
STDOUT_TEXT= STDERR_TEXT= STATUS=0 sh "$work/wine.sh" run bin/tests.exe --gtest_filter='A.*:B.Case'
STDOUT_TEXT= STDERR_TEXT= STATUS=0 sh "$work/wine.sh" run bin/tests.exe
names=$(ls "$work/logs" | paste -sd' ')
if [ "$names" != "tests.A.__B.Case.log tests.log" ]; then
  echo "FAIL log names: $names"; failures=$((failures + 1))
else
  echo "ok   log names ($names)"
fi

[ "$failures" = 0 ] || { echo "$failures failed"; exit 1; }
