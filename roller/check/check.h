// brindice-check: prints the record of the roll that brindice makes at a given
// UTC time of day, for a count and a die, so that anyone can check a roll. It
// rolls with the roller's own engine, the clock fixed at that reading, and
// prints the same text the roller shows on the outcome.
//   brindice-check 00:00:01.000 3 6   ->   3 x d6 at 00:00:01.000 UTC: 3 + 5 + 3 = 11
// Exit status: 0 with the record on stdout; 2 for bad arguments, each one
// named on stderr; 1 when the record cannot be made or written.
//
// brindice-check --verify [LINE...]: checks a chat log, the LINEs given or
// else standard input to its end, in order: table rolls against their
// pledges and revealed keys, clock records against their readings (see
// table_log.h for every check, verdict and finding). Prints a line for each
// record and finding, then a summary. Exit status: 1 when anything is false,
// otherwise 2 when a line that begins a record cannot be read, otherwise 4
// when a roll awaits its key, otherwise 0; 3 when standard input cannot be
// read or the verdicts written.
//
// brindice-check --table [LINE...]: reads the players' pledge lines (the LINEs
// given, or else standard input; other chat is passed over) and prints a
// table line that quotes them, with a fresh word from the system's secure
// source. Exit status 2 for a pledge line that cannot be read, a name with two
// pledges, or none at all; 1 when no word can be drawn; 3 as above.
#pragma once

#include <iosfwd>
#include <string_view>
#include <vector>

namespace roller::check {

// Runs brindice-check with its arguments (without the program's name), reading
// standard input from `in`; returns the exit status.
int run(const std::vector<std::string_view>& args, std::istream& in, std::ostream& out, std::ostream& err);

}  // namespace roller::check
