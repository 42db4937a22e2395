# Runs the real brindice-check with each case's arguments and compares its exit
# status, its standard output and its standard error with the case.
#   cmake -DCHECK=path/to/brindice-check [-DEMULATOR=wine.sh|run] -P command_line_test.cmake
# In a case, <empty> stands for an empty argument (a CMake list cannot end with one).

string(REPLACE "|" ";" emulator "${EMULATOR}")
set(failures 0)

# check(ARGS arg... EXIT status [STDOUT exact-text] [STDERR regex...])
# STDOUT is the whole output without its line ending; without it, nothing may be printed.
# Each STDERR regex must match the standard error; without any, it must be empty.
function(check)
  cmake_parse_arguments(PARSE_ARGV 0 case "" "EXIT;STDOUT" "ARGS;STDERR")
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
  cmake_language(EVAL CODE
    "execute_process(COMMAND ${command} RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)")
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
Prints the record of the roll that brindice makes when its clock reads that UTC time
of day, for COUNT dice (written as in the roller's count box) with SIDES sides
(4, 6, 8, 10, 12, 20, 30 or 100). For example:
  brindice-check 00:00:01.000 3 6
  3 x d6 at 00:00:01.000 UTC: 3 + 5 + 3 = 11")

if(failures GREATER 0)
  message(FATAL_ERROR "${failures} case(s) of brindice-check failed")
endif()
