# Runs the real brindice-check with each case's arguments and compares its exit
# status, its standard output and its standard error with the case.
#   cmake -DCHECK=path/to/brindice-check [-DEMULATOR=wine.sh|run] -P command_line_test.cmake
# In a case, <empty> stands for an empty argument (a CMake list cannot end with one).

string(REPLACE "|" ";" emulator "${EMULATOR}")
set(failures 0)

# check(ARGS arg... [INPUT text] EXIT status [STDOUT exact-text] [STDERR regex...])
# INPUT is written to a file, byte for byte, and given as standard input (<empty>: an empty file).
# STDOUT is the whole output without its line ending; without it, nothing may be printed.
# Each STDERR regex must match the standard error; without any, it must be empty.
set(input_count 0)
function(check)
  cmake_parse_arguments(PARSE_ARGV 0 case "" "EXIT;STDOUT;INPUT" "ARGS;STDERR")
  # Each argument quoted, so that an empty one is passed too.
  set(command "")
  foreach(arg IN LISTS emulator CHECK case_ARGS)
    if(arg STREQUAL "<empty>")
      set(arg "")
    endif()
    string(REPLACE "\\" "\\\\" arg "${arg}")
    string(REPLACE "\"" "\\\"" arg "${arg}")
    string(REPLACE "$" "\\$" arg "${arg}")
    string(APPEND command " \"${arg}\"")
  endforeach()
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
       brindice-check --verify [RECORD...]
Prints the record of the roll that brindice makes when its clock reads that UTC time
of day, for COUNT dice (written as in the roller's count box) with SIDES sides
(4, 6, 8, 10, 12, 20, 30 or 100). For example:
  brindice-check 00:00:01.000 3 6
  3 x d6 at 00:00:01.000 UTC: 3 + 5 + 3 = 11
With --verify, checks each RECORD, or else each line of standard input (other text
around a record, as in a chat log, is passed over), and prints one line for each:
  genuine: RECORD
  does not match: RECORD; the roll at that reading gives: ITS RECORD
  no record read: WHY
Exit status 1 when any record does not match, otherwise 2 when any could not be read,
otherwise 0.")

# --- --verify: records given as arguments ---
set(d6 "3 x d6 at 00:00:01.000 UTC: 3 + 5 + 3 = 11")
set(d20 "1 x d20 at 00:00:01.000 UTC: 8")
set(largest "2147483647 x d100 at 23:59:59.999 UTC: 73 + 100 + 34 + 24 + 16 + 9 + 86 + 95 + 64 + 85 + ... = 108448968147 (first 10 of 2147483647 throws shown)")
check(ARGS --verify "${d6}" EXIT 0 STDOUT "genuine: ${d6}")
check(ARGS --verify "${d6}" "${d20}" "${largest}" EXIT 0
  STDOUT "genuine: ${d6}\ngenuine: ${d20}\ngenuine: ${largest}")
# Each altered part is caught, the real record given; exit status 1.
check(ARGS --verify "3 x d6 at 00:00:01.000 UTC: 3 + 5 + 3 = 12" EXIT 1
  STDOUT "does not match: 3 x d6 at 00:00:01.000 UTC: 3 + 5 + 3 = 12; the roll at that reading gives: ${d6}")
check(ARGS --verify "${d6}" "1 x d20 at 00:00:01.001 UTC: 8" EXIT 1
  STDOUT "genuine: ${d6}
does not match: 1 x d20 at 00:00:01.001 UTC: 8; the roll at that reading gives: 1 x d20 at 00:00:01.001 UTC: 9")
check(ARGS --verify "3 x d7 at 00:00:01.000 UTC: 3 + 5 + 3 = 11" EXIT 1
  STDOUT "does not match: 3 x d7 at 00:00:01.000 UTC: 3 + 5 + 3 = 11; brindice has no 7-sided die (its dice have 4, 6, 8, 10, 12, 20, 30 or 100 sides)")
check(ARGS --verify "2147483647 x d100 at 23:59:59.999 UTC: 73 + 100 + 34 + 24 + 16 + 9 + 86 + 95 + 64 + 85 + ... = 108448968147 (first 10 of 2147483646 throws shown)"
  EXIT 1
  STDOUT "does not match: 2147483647 x d100 at 23:59:59.999 UTC: 73 + 100 + 34 + 24 + 16 + 9 + 86 + 95 + 64 + 85 + ... = 108448968147 (first 10 of 2147483646 throws shown); the roll at that reading gives: ${largest}")
# Nothing readable: exit status 2, with the reason.
check(ARGS --verify "3 x d6 at 00:00:01.000 UTC: 3 + 5 +" EXIT 2
  STDOUT "no record read: '3 x d6 at 00:00:01.000 UTC: 3 + 5 +' stops where a throw or '...' should follow")
check(ARGS --verify "hello" <empty> EXIT 2
  STDOUT "no record read: no record in 'hello': a record begins like '3 x d6 at 12:34:56.789 UTC: '
no record read: the line is empty")
# A mismatch outweighs an unreadable line.
check(ARGS --verify "hello" "${d6}" "1 x d20 at 00:00:01.000 UTC: 9" EXIT 1
  STDOUT "no record read: no record in 'hello': a record begins like '3 x d6 at 12:34:56.789 UTC: '
genuine: ${d6}
does not match: 1 x d20 at 00:00:01.000 UTC: 9; the roll at that reading gives: ${d20}")

# --- --verify: a chat log on standard input, with Windows line endings ---
check(ARGS --verify EXIT 1
  INPUT "[20:14] Mira: ${d6}\r\n[20:15] Bob: 1 x d20 at 00:00:01.000 UTC: 20\r\n[20:15] Bob: lucky me\r\n"
  STDOUT "genuine: ${d6}
does not match: 1 x d20 at 00:00:01.000 UTC: 20; the roll at that reading gives: ${d20}
no record read: no record in '[20:15] Bob: lucky me': a record begins like '3 x d6 at 12:34:56.789 UTC: '")
check(ARGS --verify EXIT 2
  INPUT "<Mira> ${d20} (nat 8)\n\n${largest}"
  STDOUT "genuine: ${d20}
no record read: the line is empty
genuine: ${largest}")
check(ARGS --verify EXIT 0 INPUT "${d6}\n${d6}\r\n" STDOUT "genuine: ${d6}\ngenuine: ${d6}")
# No line, no verdict.
check(ARGS --verify EXIT 0 INPUT <empty>)

if(failures GREATER 0)
  message(FATAL_ERROR "${failures} case(s) of brindice-check failed")
endif()
