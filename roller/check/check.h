// brindice-check: prints the record of the roll that brindice makes at a given
// UTC time of day, for a count and a die, so that anyone can check a roll. It
// rolls with the roller's own engine, the clock fixed at that reading, and
// prints the same text the roller shows on the outcome.
//   brindice-check 00:00:01.000 3 6   ->   3 x d6 at 00:00:01.000 UTC: 3 + 5 + 3 = 11
// Exit status: 0 with the record on stdout; 2 for bad arguments, each one
// named on stderr; 1 when the record cannot be made or written.
//
// brindice-check --verify [LINE...]: checks a chat log, the LINEs given or
// else standard input as it comes, in order: table rolls of version 2 by
// their players' tokens and the game master's words, secret rolls by their
// seals, rolls of version 1 against their revealed keys, clock records against
// their readings (table_log.h states every rule, verdict, finding and summary
// line). Each verdict is printed as soon as its line settles it, so that the
// check can follow a chat while it is posted; memory holds the state of the
// game and one chat line, never the log. Then the summary. Exit status: 1 when
// anything is false, otherwise 2 when a line cannot be read or looks like a
// record, otherwise 4 when a secret roll is not opened yet or a roll of
// version 1 awaits its key, otherwise 0; 3 when standard input cannot be read
// or the verdicts written.
//
// brindice-check --odds NOTATION [--target T] [--tsv]: the exact odds of the
// total of a dice notation (dice_notation.h), as the Table window rolls it
// (odds.h says what is left out and what is refused; odds_text.h how chances
// are written). By default, for people: a header of lines "key: value":
//   notation: 3d6                     the canonical text, as the record writes it
//   mean: 10.5000                     4 decimals, over the rolls with a total
//   standard deviation: 2.9580
//   least total: 3                    "none" for these four and the next when
//   greatest total: 18                every roll is left out
//   most likely: 10 and 11, 12.5000 % each
//   left out: nothing                 or "left out:" and each reason on a line
//                                     of its own, indented by 2 blanks
// then, after an empty line, a head and one line a total, ascending: the
// total, its chance, the chance of at least and of at most that total (in per
// cent with 4 decimals), and a bar of up to 50 '#' scaled to the most likely:
//   total  probability    at least     at most
//      15     4.6296 %    9.2593 %   95.3704 %  ###################
// --target T (a whole number): "chance of T or more: 9.2593 %", then "chance
// of T or less: ...", then what is left out as above when anything is.
// --tsv, for other tools: a line "TOTAL<TAB>PROBABILITY" a total, ascending,
// nothing else; the probability is the shortest decimal that reads back to
// the same double ("0.125", "9.846400420048504e-15"). The chances of the
// rolls left out are not among them (they sum to 1 less those), and each
// reason is said on stderr as "brindice-check: left out: ...". --target and
// --tsv do not go together.
// Exit status: 0 with the odds on stdout; 2 for a notation refused (read or
// roll limits, or odds that cannot be shown), its message with its column on
// stderr, and for bad arguments, each one named; 1 when they cannot be written.
//
// A table line is made only by the Table window: one of version 2 carries the
// next word of the game master's chain, whose key the window's store keeps.
// --table, which made a table line of version 1 with a fresh word, is refused
// with a message that says so (exit status 2).
#pragma once

#include <iosfwd>
#include <string_view>
#include <vector>

namespace roller::check {

// Runs brindice-check with its arguments (without the program's name), reading
// standard input from `in`; returns the exit status.
int run(const std::vector<std::string_view>& args, std::istream& in, std::ostream& out, std::ostream& err);

}  // namespace roller::check
