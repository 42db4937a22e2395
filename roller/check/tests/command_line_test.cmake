# Runs the real brindice-check with each case's arguments and compares its exit
# status, its standard output and its standard error with the case.
#   cmake -DCHECK=path/to/brindice-check [-DEMULATOR=wine.sh|run] -P command_line_test.cmake
# In a case, <empty> stands for an empty argument (a CMake list cannot end with one).

string(REPLACE "|" ";" emulator "${EMULATOR}")
set(failures 0)

# check(ARGS arg... [INPUT text] EXIT status [STDOUT exact-text | STDOUT_MATCHES regex] [STDERR regex...])
# INPUT is written to a file, byte for byte, and given as standard input (<empty>: an empty file).
# STDOUT is the whole output without its line ending, STDOUT_MATCHES a regex for the whole output
# without its line ending; without either, nothing may be printed.
# Each STDERR regex must match the standard error; without any, it must be empty.
set(input_count 0)
# quoted_command(OUT arg...): the command line of brindice-check with these arguments, for
# execute_process in cmake_language(EVAL), each argument quoted so that an empty one is passed too.
function(quoted_command out)
  set(command "")
  foreach(arg IN LISTS emulator CHECK ARGN)
    if(arg STREQUAL "<empty>")
      set(arg "")
    endif()
    string(REPLACE "\\" "\\" arg "${arg}")
    string(REPLACE "\"" "\\\"" arg "${arg}")
    string(REPLACE "$" "\\$" arg "${arg}")
    string(APPEND command " \"${arg}\"")
  endforeach()
  set(${out} "${command}" PARENT_SCOPE)
endfunction()

function(check)
  cmake_parse_arguments(PARSE_ARGV 0 case "" "EXIT;STDOUT;STDOUT_MATCHES;INPUT" "ARGS;STDERR")
  quoted_command(command ${case_ARGS})
  set(input "")
  if(DEFINED case_INPUT)
    math(EXPR n "${input_count} + 1")
    set(input_count ${n} PARENT_SCOPE)
    set(input_file "${CMAKE_CURRENT_BINARY_DIR}/command_line_input_${n}.txt")
    if(case_INPUT STREQUAL "<empty>")
      set(case_INPUT "")
    endif()
    file(WRITE "${input_file}" "${case_INPUT}")
    set(input "INPUT_FILE \"${input_file}\"")
  endif()
  cmake_language(EVAL CODE
    "execute_process(COMMAND ${command} ${input} RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)")
  # Windows writes its line endings.
  string(REPLACE "\r\n" "\n" out "${out}")
  string(REPLACE "\r\n" "\n" err "${err}")

  set(problems "")
  if(NOT status STREQUAL case_EXIT)
    string(APPEND problems "  exit status ${status}, expected ${case_EXIT}\n")
  endif()
  if(DEFINED case_STDOUT)
    if(NOT out STREQUAL "${case_STDOUT}\n")
      string(APPEND problems "  stdout: [${out}]\n  expected [${case_STDOUT}\\n]\n")
    endif()
  elseif(DEFINED case_STDOUT_MATCHES)
    if(NOT out MATCHES "^${case_STDOUT_MATCHES}\n$")
      string(APPEND problems "  stdout: [${out}]\n  does not match [${case_STDOUT_MATCHES}]\n")
    endif()
  elseif(NOT out STREQUAL "")
    string(APPEND problems "  stdout should be empty: [${out}]\n")
  endif()
  if(case_STDERR)
    foreach(pattern IN LISTS case_STDERR)
      if(NOT err MATCHES "${pattern}")
        string(APPEND problems "  stderr does not match [${pattern}]:\n[${err}]\n")
      endif()
    endforeach()
  elseif(NOT err STREQUAL "")
    string(APPEND problems "  stderr should be empty: [${err}]\n")
  endif()

  list(JOIN case_ARGS " " shown)
  if(DEFINED case_INPUT)
    string(APPEND shown " < (${input_file})")
  endif()
  if(problems)
    message("FAIL: brindice-check ${shown}\n${problems}")
    math(EXPR n "${failures} + 1")
    set(failures ${n} PARENT_SCOPE)
  else()
    message("ok: brindice-check ${shown}")
  endif()
endfunction()

# --- Known rolls: the clock-fixed examples of the dice engine ---
check(ARGS 00:00:00.000 1 4 EXIT 0 STDOUT "1 x d4 at 00:00:00.000 UTC: 1")
check(ARGS 00:00:00.000 3 6 EXIT 0 STDOUT "3 x d6 at 00:00:00.000 UTC: 1 + 1 + 6 = 8")
check(ARGS 00:00:00.000 2 100 EXIT 0 STDOUT "2 x d100 at 00:00:00.000 UTC: 1 + 4 = 5")
check(ARGS 00:00:00.000 10 10 EXIT 0
  STDOUT "10 x d10 at 00:00:00.000 UTC: 1 + 1 + 9 + 3 + 3 + 7 + 4 + 2 + 4 + 5 = 39")
check(ARGS 00:00:01.000 1 20 EXIT 0 STDOUT "1 x d20 at 00:00:01.000 UTC: 8")
check(ARGS 00:00:01.000 2 100 EXIT 0 STDOUT "2 x d100 at 00:00:01.000 UTC: 38 + 70 = 108")
check(ARGS 00:00:01.000 3 6 EXIT 0 STDOUT "3 x d6 at 00:00:01.000 UTC: 3 + 5 + 3 = 11")
check(ARGS 23:59:59.999 2 100 EXIT 0 STDOUT "2 x d100 at 23:59:59.999 UTC: 73 + 100 = 173")

# --- Counts as the count box reads them ---
check(ARGS 00:00:01.000 "$A" 8 EXIT 0 STDOUT "10 x d8 at 00:00:01.000 UTC: 4 + 6 + 4 + 5 + 1 + 6 + 4 + 5 + 7 + 7 = 49")
check(ARGS 00:00:01.000 " +3" 6 EXIT 0 STDOUT "3 x d6 at 00:00:01.000 UTC: 3 + 5 + 3 = 11")
check(ARGS 00:00:01.000 0 6 EXIT 0 STDOUT "0 x d6 at 00:00:01.000 UTC: nothing rolled, total 0")
check(ARGS 00:00:01.000 -5 6 EXIT 0 STDOUT "-5 x d6 at 00:00:01.000 UTC: nothing rolled, total 0")
check(ARGS 00:00:01.000 25 6 EXIT 0
  STDOUT "25 x d6 at 00:00:01.000 UTC: 3 + 5 + 3 + 4 + 1 + 5 + 3 + 4 + 5 + 5 + ... = 79 (first 10 of 25 throws shown)")
# The largest count: the whole 12-digit total, the first throws listed.
check(ARGS 23:59:59.999 2147483647 100 EXIT 0
  STDOUT "2147483647 x d100 at 23:59:59.999 UTC: 73 + 100 + 34 + 24 + 16 + 9 + 86 + 95 + 64 + 85 + ... = 108448968147 (first 10 of 2147483647 throws shown)")

# --- Refusals: a message on stderr, nothing on stdout, exit status 2 ---
set(usage "usage: brindice-check hh:mm:ss.mmm COUNT SIDES")
foreach(case
    "24:00:00.000|the hour runs from 00 to 23"
    "12:60:00.000|the minute runs from 00 to 59"
    "12:34:60.000|the second runs from 00 to 59"
    "12:34:56|write it as hh:mm:ss.mmm"
    "12:34:56.78|write it as hh:mm:ss.mmm"
    "12:34:56.7890|write it as hh:mm:ss.mmm"
    "1:02:03.004|write it as hh:mm:ss.mmm"
    "12-34-56.789|write it as hh:mm:ss.mmm"
    "noon|write it as hh:mm:ss.mmm"
    "<empty>|write it as hh:mm:ss.mmm")
  string(REPLACE "|" ";" case "${case}")
  list(GET case 0 reading)
  list(GET case 1 why)
  set(shown "${reading}")
  if(reading STREQUAL "<empty>")
    set(shown "")
  endif()
  check(ARGS "${reading}" 3 6 EXIT 2
    STDERR "^brindice-check: reading: '${shown}' is not a UTC time of day: ${why}[^\n]*\n${usage}")
endforeach()

foreach(count abc "7 " 3d6 1.5 -$5 2147483648 <empty>)
  set(shown "${count}")
  if(count STREQUAL "<empty>")
    set(shown "")
  endif()
  string(REPLACE "$" "[$]" shown "${shown}")
  check(ARGS 12:34:56.789 "${count}" 6 EXIT 2
    STDERR "^brindice-check: count: '${shown}' is not a valid integer value\n${usage}")
endforeach()

foreach(sides 7 0 -6 d6 06 " 6" 1000)
  check(ARGS 12:34:56.789 3 "${sides}" EXIT 2
    STDERR "^brindice-check: sides: '${sides}' is not one of the roller's dice: 4, 6, 8, 10, 12, 20, 30 or 100\n${usage}")
endforeach()

# Every bad argument is named at once.
check(ARGS 25:00:00.000 abc 7 EXIT 2
  STDERR "^brindice-check: reading: [^\n]*hour[^\n]*\nbrindice-check: count: 'abc'[^\n]*\nbrindice-check: sides: '7'[^\n]*\n${usage}")

# The wrong number of arguments shows the whole usage.
check(EXIT 2 STDERR "^brindice-check: expected 3 arguments \\(reading, count, sides\\), got 0\n${usage}")
check(ARGS 12:34:56.789 3 EXIT 2 STDERR "got 2\n${usage}")
check(ARGS 12:34:56.789 3 6 6 EXIT 2 STDERR "got 4\n${usage}")
check(ARGS --help EXIT 0
  STDOUT "${usage}
       brindice-check --verify [LINE...]
       brindice-check --odds NOTATION [--target T] [--tsv]
Prints the record of the roll that brindice makes when its clock reads that UTC time
of day, for COUNT dice (written as in the roller's count box) with SIDES sides
(4, 6, 8, 10, 12, 20, 30 or 100). For example:
  brindice-check 00:00:01.000 3 6
  3 x d6 at 00:00:01.000 UTC: 3 + 5 + 3 = 11
With --verify, checks a chat log in order: each LINE, or else standard input as it
comes, each verdict printed as soon as its line settles it. A table roll is proven by
its player's token and the game master's word as it is posted, a secret roll by its
seal when it is opened; clock records are checked against their readings; chat lines
without a record are passed over. It prints:
  proven: ROLL LINE             (rolled in secret: SECRET LINE), when it opens one
  does not match: LINE; the roll gives: ITS LINE   (or why it cannot be rolled)
  not the player's: LINE; WHY   another wrote it, and it counts for nothing
  not counted: LINE; WHY        its number was shown already, or it comes late
  disputed: ROLL LINE           under a word of a game master in dispute
  cannot be checked: ROLL LINE; WHY
  still secret: SECRET LINE     never opened
  dispute: WHICH TABLE LINES
  finding: NAME: WHAT IS WRONG
  matches its key (v1): ROLL LINE, awaiting the key: ROLL LINE   (version 1)
  nothing to check: UNPLEDGED ROLL LINE (rolled without a table)
  matches its reading: CLOCK RECORD
  does not match: CLOCK RECORD; the roll at that reading gives: ITS RECORD
  looks like a record but is not one: 'CHAT LINE'; WHY
  no record read: WHY
and a summary. A clock record shows only that its throws follow from its reading:
a reading can be picked, so only table rolls are proof. Exit status 1 when anything
is false, otherwise 2 when a line cannot be read or looks like a record, otherwise 4
when a secret roll is not opened yet (or a v1 roll awaits its key), otherwise 0.
With --odds, prints the exact odds of the total of a dice NOTATION, as the Table
window rolls it: a header (the notation, mean, standard deviation, least and
greatest total, most likely totals, what is left out), then a line a total: the
total, its chance, the chance of at least and of at most that total, and a bar.
  --target T   only the chances of T or more and of T or less
  --tsv        only lines TOTAL<TAB>PROBABILITY, the shortest decimal that reads
               back to the same double, ascending; what is left out on stderr
A notation whose odds cannot be shown is refused with its column (exit status 2).")

# --- --verify: clock records given as arguments ---
# A record that matches its reading is no proof: once a run, the checker says why.
set(note "note: a clock record shows only that its throws follow from its reading; a reading can be picked, so only table rolls are proof")
set(d6 "3 x d6 at 00:00:01.000 UTC: 3 + 5 + 3 = 11")
set(d20 "1 x d20 at 00:00:01.000 UTC: 8")
set(largest "2147483647 x d100 at 23:59:59.999 UTC: 73 + 100 + 34 + 24 + 16 + 9 + 86 + 95 + 64 + 85 + ... = 108448968147 (first 10 of 2147483647 throws shown)")
set(nothing_passed_over "lines: 0 unreadable, 0 without a record passed over")
check(ARGS --verify "${d6}" EXIT 0 STDOUT "matches its reading: ${d6}
${note}
clock records: 1 matching its reading, 0 not matching
${nothing_passed_over}")
check(ARGS --verify "${d6}" "${d20}" "${largest}" EXIT 0
  STDOUT "matches its reading: ${d6}\n${note}\nmatches its reading: ${d20}\nmatches its reading: ${largest}
clock records: 3 matching their readings, 0 not matching
${nothing_passed_over}")
# Each altered part is caught, the real record given; exit status 1.
check(ARGS --verify "3 x d6 at 00:00:01.000 UTC: 3 + 5 + 3 = 12" EXIT 1
  STDOUT "does not match: 3 x d6 at 00:00:01.000 UTC: 3 + 5 + 3 = 12; the roll at that reading gives: ${d6}
${note}
clock records: 0 matching their readings, 1 not matching
${nothing_passed_over}")
check(ARGS --verify "${d6}" "1 x d20 at 00:00:01.001 UTC: 8" EXIT 1
  STDOUT "matches its reading: ${d6}
${note}
does not match: 1 x d20 at 00:00:01.001 UTC: 8; the roll at that reading gives: 1 x d20 at 00:00:01.001 UTC: 9
clock records: 1 matching its reading, 1 not matching
${nothing_passed_over}")
check(ARGS --verify "3 x d7 at 00:00:01.000 UTC: 3 + 5 + 3 = 11" EXIT 1
  STDOUT "does not match: 3 x d7 at 00:00:01.000 UTC: 3 + 5 + 3 = 11; brindice has no 7-sided die (its dice have 4, 6, 8, 10, 12, 20, 30 or 100 sides)
${note}
clock records: 0 matching their readings, 1 not matching
${nothing_passed_over}")
# A record that begins and breaks off: exit status 2, with the reason. Chat is passed over and counted.
check(ARGS --verify "3 x d6 at 00:00:01.000 UTC: 3 + 5 +" EXIT 2
  STDOUT "no record read: '3 x d6 at 00:00:01.000 UTC: 3 + 5 +' stops where a throw or '...' should follow
lines: 1 unreadable, 0 without a record passed over")
check(ARGS --verify "hello" <empty> EXIT 0 STDOUT "lines: 0 unreadable, 2 without a record passed over")
# A mismatch outweighs an unreadable line.
check(ARGS --verify "3 x d6 at 00:00:01.000 UTC: 3 +" "${d6}" "1 x d20 at 00:00:01.000 UTC: 9" EXIT 1
  STDOUT "no record read: '3 x d6 at 00:00:01.000 UTC: 3 +' stops where a throw or '...' should follow
matches its reading: ${d6}
${note}
does not match: 1 x d20 at 00:00:01.000 UTC: 9; the roll at that reading gives: ${d20}
clock records: 1 matching its reading, 1 not matching
lines: 1 unreadable, 0 without a record passed over")

# --- --verify: a chat log on standard input, with Windows line endings ---
check(ARGS --verify EXIT 1
  INPUT "[20:14] Mira: ${d6}\r\n[20:15] Bob: 1 x d20 at 00:00:01.000 UTC: 20\r\n[20:15] Bob: lucky me\r\n"
  STDOUT "matches its reading: ${d6}
${note}
does not match: 1 x d20 at 00:00:01.000 UTC: 20; the roll at that reading gives: ${d20}
clock records: 1 matching its reading, 1 not matching
lines: 0 unreadable, 1 without a record passed over")
check(ARGS --verify EXIT 0
  INPUT "<Mira> ${d20} (nat 8)\n\n${largest}"
  STDOUT "matches its reading: ${d20}\n${note}\nmatches its reading: ${largest}
clock records: 2 matching their readings, 0 not matching
lines: 0 unreadable, 1 without a record passed over")
# No line, no verdict.
check(ARGS --verify EXIT 0 INPUT <empty> STDOUT "${nothing_passed_over}")

# --- --verify: a game of version 1 ---
# table_game.txt: three players over two words, made with the table's writers of version 1
# and real keys, as games were played with it. Each roll's verdict comes when its key is
# revealed, and the first is followed by the note that only rolls of version 2 are proof.
file(READ "${CMAKE_CURRENT_LIST_DIR}/table_game.txt" game)
set(mira1 "brindice roll Mira #1 c9c5e9c9: 1d20 = 10")
set(tor1 "brindice roll Tor #1 c9c5e9c9: 1d20 = 20")
set(ann1 "brindice roll Ann #1 c9c5e9c9: 1d20 = 17")
set(tor2 "brindice roll Tor #2 c9c5e9c9: 2d6 = 4 + 4 = 8")
set(ann2 "brindice roll Ann #2 fa755cd5: 4d6 = 4 + 5 + 5 + 1 = 15")
set(mira2 "brindice roll Mira #2 fa755cd5: 1d100 = 77")
set(tor3 "brindice roll Tor #3 fa755cd5: 1d8 = 8")
set(v1_note "note: a table of version 1 cannot tell the game master's table line from one that a player posts, so only rolls of version 2 are proof")
set(game_passed_over "lines: 0 unreadable, 3 without a record passed over")
set(matching_game "matches its key (v1): ${mira1}
${v1_note}
matches its key (v1): ${mira2}
matches its key (v1): ${tor1}
matches its key (v1): ${tor2}
matches its key (v1): ${tor3}
matches its key (v1): ${ann1}
matches its key (v1): ${ann2}
table rolls of version 1: 7 matching their keys, 0 not matching, 0 awaiting the key; 0 findings
${game_passed_over}")
check(ARGS --verify EXIT 0 INPUT "${game}" STDOUT "${matching_game}")
string(REPLACE "\n" "\r\n" game_crlf "${game}")
check(ARGS --verify EXIT 0 INPUT "${game_crlf}" STDOUT "${matching_game}")
# Lines given as arguments are a log too.
string(REGEX MATCHALL "[^\n]+" game_lines "${game}")
check(ARGS --verify ${game_lines} EXIT 0 STDOUT "${matching_game}")

# A forged total and a roll held back: exit status 1. The gap is found at Tor's #3.
string(REPLACE "1d100 = 77" "1d100 = 97" forged "${game}")
string(REGEX REPLACE "[^\n]*Tor #2[^\n]*\n" "" forged "${forged}")
check(ARGS --verify EXIT 1 INPUT "${forged}"
  STDOUT "finding: Tor: roll #2 is missing before #3
matches its key (v1): ${mira1}
${v1_note}
does not match: brindice roll Mira #2 fa755cd5: 1d100 = 97; the key gives: ${mira2}
matches its key (v1): ${tor1}
matches its key (v1): ${tor3}
matches its key (v1): ${ann1}
matches its key (v1): ${ann2}
table rolls of version 1: 5 matching their keys, 1 not matching, 0 awaiting the key; 1 finding
${game_passed_over}")

# Ann's key not revealed yet: her rolls wait to the end; exit status 4.
string(REGEX REPLACE "[^\n]*brindice reveal Ann[^\n]*\n" "" unrevealed "${game}")
set(unrevealed_verdicts "matches its key (v1): ${mira1}
${v1_note}
matches its key (v1): ${mira2}
matches its key (v1): ${tor1}
matches its key (v1): ${tor2}
matches its key (v1): ${tor3}")
check(ARGS --verify EXIT 4 INPUT "${unrevealed}"
  STDOUT "${unrevealed_verdicts}
awaiting the key: ${ann1}
awaiting the key: ${ann2}
table rolls of version 1: 5 matching their keys, 0 not matching, 2 awaiting the key; 0 findings
${game_passed_over}")

# A roll line cut short: exit status 2, which outweighs awaiting a key; an unpledged roll changes nothing.
check(ARGS --verify EXIT 2
  INPUT "${unrevealed}[23:30] Ann: brindice roll Ann #3 fa755cd5: 1d20 =\nBob: brindice unpledged: 2d6 = 3 + 4 = 7\n"
  STDOUT "${unrevealed_verdicts}
no record read: 'brindice roll Ann #3 fa755cd5: 1d20 =' is not a roll line: in its record body '1d20 =', a notation followed by ' = ' was expected at column 1
nothing to check: brindice unpledged: 2d6 = 3 + 4 = 7 (rolled without a table)
awaiting the key: ${ann1}
awaiting the key: ${ann2}
table rolls of version 1: 5 matching their keys, 0 not matching, 2 awaiting the key; 0 findings
unpledged rolls, nothing to check: 1
lines: 1 unreadable, 3 without a record passed over")

# --- --verify: the example game of version 2 ---
# example_game.txt: the nine lines of the protocol's known answers (docs/fair-rolls.md), each
# roll proven as it comes, the secret roll when it is opened; example_game_verdicts.txt is
# what the checker prints.
file(READ "${CMAKE_CURRENT_LIST_DIR}/example_game.txt" example)
file(READ "${CMAKE_CURRENT_LIST_DIR}/example_game_verdicts.txt" example_verdicts)
string(REGEX REPLACE "\n$" "" example_verdicts "${example_verdicts}")
check(ARGS --verify EXIT 0 INPUT "${example}" STDOUT "${example_verdicts}")
string(REPLACE "\n" "\r\n" example_crlf "${example}")
check(ARGS --verify EXIT 0 INPUT "${example_crlf}" STDOUT "${example_verdicts}")
string(REGEX MATCHALL "[^\n]+" example_lines "${example}")
check(ARGS --verify ${example_lines} EXIT 0 STDOUT "${example_verdicts}")

# Another posts a roll in Mira's name before her #2: it is not hers and counts for nothing;
# her own #2 is proven, and nothing is held against her. Exit status 1.
list(GET example_lines 2 mira2_v2)
set(framing "brindice roll Mira #2 e1467a2f 00112233445566778899aabbccddeeff: 1d20 = 20")
string(REPLACE "${mira2_v2}" "[20:16] Eve: ${framing}\n${mira2_v2}" framed "${example}")
string(REPLACE "proven: ${mira2_v2}" "not the player's: ${framing}; its token does not follow from Mira's pledge\nproven: ${mira2_v2}"
  framed_verdicts "${example_verdicts}")
string(REPLACE "6 proven, 0 not matching, 0 not the player's" "6 proven, 0 not matching, 1 not the player's"
  framed_verdicts "${framed_verdicts}")
check(ARGS --verify EXIT 1 INPUT "${framed}" STDOUT "${framed_verdicts}")

# The secret roll not opened yet: exit status 4.
list(GET example_lines 3 secret_v2)
list(SUBLIST example_lines 0 8 unopened)
string(REGEX REPLACE "\n[^\n]*Ansel-secret #1[^\n]*\ntable rolls: 6 proven, [^\n]*" "
still secret: ${secret_v2}
table rolls: 5 proven, 0 not matching, 0 not the player's, 0 not counted, 0 disputed, 0 that cannot be checked, 1 still secret; 0 findings, 0 disputes"
  unopened_verdicts "${example_verdicts}")
check(ARGS --verify ${unopened} EXIT 4 STDOUT "${unopened_verdicts}")

# A chat line too long to read (more than 1 MiB) is named, and the next line is read: exit status 2.
list(GET example_lines 0 table_v2)
list(GET example_lines 1 mira1_v2)
string(REPEAT "0123456789abcdef" 65537 long_line)
check(ARGS --verify EXIT 2 INPUT "${table_v2}\n${long_line}\n${mira1_v2}\n"
  STDOUT "no record read: a chat line longer than 1048576 bytes cannot be read: '0123456789abcdef0123456789abcdef01234567...'
proven: ${mira1_v2}
table rolls: 1 proven, 0 not matching, 0 not the player's, 0 not counted, 0 disputed, 0 that cannot be checked, 0 still secret; 0 findings, 0 disputes
game masters: Ansel at word #1
lines: 1 unreadable, 0 without a record passed over")

# --- --table is no more: a table line needs the game master's chain of words ---
check(ARGS --table EXIT 2 INPUT "${game}"
  STDERR "^brindice-check: --table is no more: a table line carries the next word of the game master's chain, whose key the Table window keeps, so draw it there \\(Draw word, New word\\)\n$")

# --- --odds: the exact odds of a notation ---
# units_e13(TEXT OUT): a probability as --tsv writes it (the shortest decimal of a double:
# "0.125", "1", "9.846400420048504e-15") in units of 1e-13, rounded down; CMake's arithmetic
# is in 64-bit integers.
function(units_e13 text out)
  if(NOT text MATCHES "^([0-9]+)(\\.([0-9]+))?(e([-+]?)0*([0-9]+))?$")
    set(${out} "not a probability: '${text}'" PARENT_SCOPE)
    return()
  endif()
  set(digits "${CMAKE_MATCH_1}${CMAKE_MATCH_3}")
  string(LENGTH "${CMAKE_MATCH_1}" point)
  set(shift 13)
  if(CMAKE_MATCH_6)
    math(EXPR shift "13 ${CMAKE_MATCH_5} ${CMAKE_MATCH_6}")
  endif()
  math(EXPR point "${point} + ${shift}")
  string(LENGTH "${digits}" length)
  if(point LESS_EQUAL 0)
    set(digits 0)
  elseif(point GREATER_EQUAL length)
    math(EXPR zeros "${point} - ${length}")
    string(REPEAT 0 ${zeros} padding)
    string(APPEND digits "${padding}")
  else()
    string(SUBSTRING "${digits}" 0 ${point} digits)
  endif()
  # Without its leading zeros (REGEX REPLACE would take "^" anew after each match).
  string(REGEX MATCH "[1-9][0-9]*" digits "${digits}")
  if(digits STREQUAL "")
    set(digits 0)
  endif()
  set(${out} "${digits}" PARENT_SCOPE)
endfunction()

# odds_tsv(NOTATION DENOMINATOR FIRST COUNT...): --odds NOTATION --tsv lists exactly the totals
# FIRST, FIRST + 1, ... in order, each with the chance COUNT / DENOMINATOR within 1e-12, and
# nothing on stderr (nothing left out); exit status 0.
function(odds_tsv notation denominator first)
  quoted_command(command --odds "${notation}" --tsv)
  cmake_language(EVAL CODE
    "execute_process(COMMAND ${command} RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)")
  string(REPLACE "\r\n" "\n" out "${out}")
  set(problems "")
  if(NOT status STREQUAL 0 OR NOT err STREQUAL "")
    string(APPEND problems "  exit status ${status}, stderr [${err}]\n")
  endif()
  string(REGEX MATCHALL "[^\n]+" lines "${out}")
  list(LENGTH lines shown)
  list(LENGTH ARGN expected)
  if(NOT shown EQUAL expected)
    string(APPEND problems "  ${shown} lines, expected ${expected}:\n${out}\n")
  endif()
  set(total ${first})
  foreach(count line IN ZIP_LISTS ARGN lines)
    if(NOT line MATCHES "^(-?[0-9]+)\t([^\t]+)$")
      string(APPEND problems "  not a line TOTAL<TAB>PROBABILITY: [${line}]\n")
    elseif(DEFINED count)
      set(probability "${CMAKE_MATCH_2}")
      if(NOT CMAKE_MATCH_1 STREQUAL total)
        string(APPEND problems "  [${line}] where total ${total} was expected\n")
      endif()
      units_e13("${probability}" got)
      math(EXPR want "${count} * 10000000000000 / ${denominator}")
      math(EXPR off "${got} - ${want}")
      if(off GREATER 10 OR off LESS -10)
        string(APPEND problems "  total ${total}: ${probability}, not within 1e-12 of ${count}/${denominator}\n")
      endif()
    endif()
    math(EXPR total "${total} + 1")
  endforeach()
  if(problems)
    message("FAIL: brindice-check --odds ${notation} --tsv\n${problems}")
    math(EXPR n "${failures} + 1")
    set(failures ${n} PARENT_SCOPE)
  else()
    message("ok: brindice-check --odds ${notation} --tsv (${shown} totals)")
  endif()
endfunction()

# The known answers, exactly: the ways to throw each total out of all the throws.
odds_tsv(3d6 216 3 1 3 6 10 15 21 25 27 27 25 21 15 10 6 3 1)
odds_tsv(4d6dl1 1296 3 1 4 10 21 38 62 91 122 148 167 172 160 131 94 54 21)
odds_tsv(4dF 81 -4 1 4 10 16 19 16 10 4 1)
# The higher of two d20 is t in 2t - 1 of the 400 throws; + 5 moves every total.
set(advantage "")
foreach(t RANGE 1 20)
  math(EXPR ways "2 * ${t} - 1")
  list(APPEND advantage ${ways})
endforeach()
odds_tsv(2d20kh1 400 1 ${advantage})
odds_tsv(2d20kh1+5 400 6 ${advantage})
string(REPEAT "1;" 100 percentile)
odds_tsv("d% # labels and comments change nothing" 100 1 ${percentile})

# An exploding d6: 6k + r (r from 1 to 5) after k sixes, with the chance 1/6^(k+1); the chains
# are cut where what is left is negligible, which stderr says.
quoted_command(command --odds 1d6! --tsv)
cmake_language(EVAL CODE "execute_process(COMMAND ${command} RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)")
string(REPLACE "\r\n" "\n" out "${out}")
string(REGEX MATCHALL "[^\n]+" lines "${out}")
list(LENGTH lines shown)
set(problems "")
if(NOT status EQUAL 0 OR shown LESS 60)
  string(APPEND problems "  exit status ${status}, ${shown} totals, expected at least 60\n")
endif()
if(NOT err MATCHES "^brindice-check: left out: [^\n]* left out: below 0[.]0+1 %\n$")
  string(APPEND problems "  stderr does not say what is left out: [${err}]\n")
endif()
foreach(line IN LISTS lines)
  if(NOT line MATCHES "^([0-9]+)\t([^\t]+)$")
    string(APPEND problems "  not a line TOTAL<TAB>PROBABILITY: [${line}]\n")
    continue()
  endif()
  set(total ${CMAKE_MATCH_1})
  units_e13("${CMAKE_MATCH_2}" got)
  math(EXPR sixes "${total} / 6")
  math(EXPR face "${total} % 6")
  set(want 0)
  if(face EQUAL 0)
    string(APPEND problems "  total ${total}: a multiple of 6 cannot end a chain\n")
  elseif(sixes LESS 17)
    math(EXPR power "${sixes} + 1")
    set(denominator 1)
    foreach(_ RANGE 1 ${power})
      math(EXPR denominator "${denominator} * 6")
    endforeach()
    math(EXPR want "10000000000000 / ${denominator}")
  endif()
  math(EXPR off "${got} - ${want}")
  if(off GREATER 10 OR off LESS -10)
    string(APPEND problems "  [${line}] is not within 1e-12 of 1/6^(${sixes} + 1)\n")
  endif()
endforeach()
if(problems)
  message("FAIL: brindice-check --odds 1d6! --tsv\n${problems}")
  math(EXPR failures "${failures} + 1")
else()
  message("ok: brindice-check --odds 1d6! --tsv (${shown} totals)")
endif()

# For people: the header, then a line a total with its tails and its bar.
check(ARGS --odds 3d6 EXIT 0 STDOUT "notation: 3d6
mean: 10.5000
standard deviation: 2.9580
least total: 3
greatest total: 18
most likely: 10 and 11, 12.5000 % each
left out: nothing

total  probability    at least     at most
    3     0.4630 %  100.0000 %    0.4630 %  ##
    4     1.3889 %   99.5370 %    1.8519 %  ######
    5     2.7778 %   98.1481 %    4.6296 %  ###########
    6     4.6296 %   95.3704 %    9.2593 %  ###################
    7     6.9444 %   90.7407 %   16.2037 %  ############################
    8     9.7222 %   83.7963 %   25.9259 %  #######################################
    9    11.5741 %   74.0741 %   37.5000 %  ##############################################
   10    12.5000 %   62.5000 %   50.0000 %  ##################################################
   11    12.5000 %   50.0000 %   62.5000 %  ##################################################
   12    11.5741 %   37.5000 %   74.0741 %  ##############################################
   13     9.7222 %   25.9259 %   83.7963 %  #######################################
   14     6.9444 %   16.2037 %   90.7407 %  ############################
   15     4.6296 %    9.2593 %   95.3704 %  ###################
   16     2.7778 %    4.6296 %   98.1481 %  ###########
   17     1.3889 %    1.8519 %   99.5370 %  ######
   18     0.4630 %    0.4630 %  100.0000 %  ##")
# The means of the known answers: 15869/1296, 553/40, and 21/5 as the limit of the explosions.
check(ARGS --odds "4d6 dl1" EXIT 0
  STDOUT_MATCHES "notation: 4d6dl1\nmean: 12[.]2446\nstandard deviation: 2[.]8468\nleast total: 3\ngreatest total: 18\nmost likely: 13, 13[.]2716 %\nleft out: nothing\n\ntotal  probability    at least     at most\n    3     0[.]0772 %  100[.]0000 %    0[.]0772 %\n.*\n   18     1[.]6204 %    1[.]6204 %  100[.]0000 %  [#]+")
check(ARGS --odds 2d20kh1 EXIT 0 STDOUT_MATCHES "notation: 2d20kh1\nmean: 13[.]8250\n.*")
check(ARGS --odds 1d6! EXIT 0
  STDOUT_MATCHES "notation: 1d6!\nmean: 4[.]2000\n.*\nleft out:\n  [^\n]* left out: below 0[.]0+1 %\n\n.*")
# Refusals too likely to pass over are said; the totals' tails count only the rolls made.
check(ARGS --odds 830d6! EXIT 0
  STDOUT_MATCHES "notation: 830d6!\n(.*\n)?left out:\n(  [^\n]*\n)?  refused for passing 1000 dice: 36[.]9317 %\n\ntotal  probability    at least     at most\n 2746     0[.]0000 %   63[.]0683 %    0[.]0000 %\n.*")
check(ARGS --odds 1000d6! EXIT 0
  STDOUT_MATCHES "notation: 1000d6!\nmean: none\nstandard deviation: none\nleast total: none\ngreatest total: none\nmost likely: none\nleft out:\n(  [^\n]*\n)?  refused for passing 1000 dice: 100 %")
check(ARGS --odds 1d6! --tsv EXIT 0 STDOUT_MATCHES "1\t0[.]1666666666666666[0-9]\n.*"
  STDERR "^brindice-check: left out: ")

# --target: the chances of it or more and of it or less (5/54 and 103/108; 51/100 and 9/16 twice).
check(ARGS --odds 3d6 --target 15 EXIT 0 STDOUT "chance of 15 or more: 9.2593 %\nchance of 15 or less: 95.3704 %")
check(ARGS --odds 2d20kh1 --target 15 EXIT 0 STDOUT "chance of 15 or more: 51.0000 %\nchance of 15 or less: 56.2500 %")
check(ARGS --odds 2d20kh1+5 --target 20 EXIT 0 STDOUT "chance of 20 or more: 51.0000 %\nchance of 20 or less: 56.2500 %")
check(ARGS --odds 4dF --target " -1" EXIT 0 STDOUT "chance of -1 or more: 81.4815 %\nchance of -1 or less: 38.2716 %")
check(ARGS --odds 3d6 --target 100 EXIT 0 STDOUT "chance of 100 or more: 0.0000 %\nchance of 100 or less: 100.0000 %")
check(ARGS --odds "1d2/(1d2-1)" --target 1 EXIT 0
  STDOUT "chance of 1 or more: 50.0000 %\nchance of 1 or less: 25.0000 %\nleft out:\n  divides by 0: 50 %")

# A notation refused, with its column: the message on stderr, exit status 2.
set(odds_usage "usage: brindice-check --odds NOTATION \\[--target T\\] \\[--tsv\\] \\(see --help\\)")
check(ARGS --odds 3d6+ EXIT 2 STDERR "^brindice-check: odds of '3d6[+]': a number or a die was expected at column 5\n$")
check(ARGS --odds <empty> EXIT 2 STDERR "^brindice-check: odds of '': a number or a die was expected at column 1\n$")
check(ARGS --odds 2000d6 --tsv EXIT 2
  STDERR "^brindice-check: odds of '2000d6': a count of 1 to 1000 dice was expected at column 1\n$")
# Odds that cannot be shown, though the notation rolls.
check(ARGS --odds 1d1000*1d1000*1d1000 EXIT 2
  STDERR "^brindice-check: odds of '1d1000[*]1d1000[*]1d1000': odds of at most 1,000,000 possible totals were expected \\(this one has about 250,000,000: too many to show\\) at column 14\n$")
check(ARGS --odds 10d1000*1d1000 --target 5 EXIT 2
  STDERR "^brindice-check: odds of '10d1000[*]1d1000': a notation whose odds take at most about a second to work out was expected at column 8\n$")
# Bad arguments, every one named.
check(ARGS --odds EXIT 2 STDERR "^brindice-check: --odds needs a notation\n${odds_usage}\n$")
check(ARGS --odds 3d6 --target EXIT 2 STDERR "^brindice-check: --target needs a whole number\n${odds_usage}\n$")
check(ARGS --odds 3d6 --target 1.5 --tsv --tsv --chart EXIT 2
  STDERR "^brindice-check: --target: '1[.]5' is not a whole number\nbrindice-check: --tsv is given twice\nbrindice-check: '--chart' is not an option of --odds \\(--target T, --tsv\\)\nbrindice-check: --target and --tsv do not go together: --tsv lists every total\n${odds_usage}\n$")
check(ARGS --odds 3d6 --target 15 --target 16 EXIT 2 STDERR "^brindice-check: --target is given twice\n")
check(ARGS --odds 3d6 --target 99999999999999999999 EXIT 2
  STDERR "^brindice-check: --target: '99999999999999999999' is not a whole number\n")

if(failures GREATER 0)
  message(FATAL_ERROR "${failures} case(s) of brindice-check failed")
endif()
