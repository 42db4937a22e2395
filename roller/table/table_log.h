// The check of a whole chat log in order, its table lines read as
// table_lines.h reads them: what brindice-check --verify and the Table
// window's "Check chat log" say. No Qt here.
//
// What the check of a log does, reading it in order:
//   - A table line makes its word the word in force for the pledges it quotes,
//     until a later table line quotes the same pledge. A player's key is the
//     one whose pledge the latest table line naming the player quoted; rolls
//     are numbered per key, across words.
//   - Each roll line is checked against its player's key when the key is
//     revealed: its throws and total are made again from the key, the word in
//     force and the number, and must be what the line shows.
//   - A reveal line's key, made into a pledge, must be the pledge a table
//     quoted, and its count must be the number of the last roll.
//
// A verdict for each roll line:
//   proven: LINE               the revealed key gives exactly this roll, under
//                              the word in force
//   does not match: LINE; the key gives: RECORD
//                              the key's roll of that number, under the word
//                              in force, is another (or the line names another
//                              word): RECORD is the line the key gives
//   does not match: LINE; WHY  no key can give it: no table quotes a pledge of
//                              the player, the key was revealed before it (so
//                              anyone could make it), the revealed key is not
//                              the pledged one, or its notation cannot be rolled
//   awaiting the key: LINE     the player's key is not revealed (yet)
// and for the other records:
//   nothing to check: LINE (rolled without a table)
//                              a roll made without a table ("brindice
//                              unpledged:"): it follows from no pledge
//   matches its reading: RECORD, does not match: RECORD; ...
//                              a clock record (verify.h); after the first, once,
//                              a note that a reading can be picked
//   no record read: WHY        a line that begins a record and breaks off
// A summary closes the report: a line that counts the table rolls by verdict
// and the findings, one for clock records and one for unpledged rolls, each
// when there are any, and one that counts the lines that could not be read
// and the chat lines passed over.
//
// A finding, "finding: NAME: ...", names the player and the roll numbers:
//   - a gap: numbers were skipped ("rolls #3 to #4 are missing before #5"), or
//     a number skipped earlier comes late ("roll #4 is shown after #5"). A
//     roll held back can be shown or dropped at will, as if rolled again.
//   - a repeat: a number is shown twice.
//   - a roll made but never shown: the reveal counts rolls past the last one
//     shown (a hidden last roll). The reveal's count below the last number
//     shown is a finding too.
//   - a key that does not match the pledge: the revealed key gives another
//     pledge than the one the table quoted. This is how a key found after the
//     word shows: a player who searched, once the word was out, for a key that
//     rolls well under it cannot reveal that key as the sealed one.
//   - a late pledge: a table line quotes a pledge under a word that was out
//     (in an earlier table line) before the pledge was first shown. Its key
//     may have been found after the word, for that word: a new player, or a
//     player's new pledge, takes the next word, never the current one.
//   - an edited pledge: the last pledge line of a player before a table line
//     shows another pledge than the table quotes for that player (a pledge
//     line that repeats a pledge already quoted is a copy, and held against
//     nothing). The game master quotes the pledges so that a pledge line
//     edited afterwards in the chat is caught.
//   - a roll under an old or foreign word: the roll names another word than
//     the one in force for its player (an older word of the same pledge, or
//     one never quoted with it), or its player has no pledge quoted by then.
//   - a roll after the reveal: once the key is out anyone can make its rolls.
//   - a reveal without a quoted pledge, and a second reveal of a key with
//     another key or count (the same line pasted twice is one reveal):
//     nothing can be checked against them.
// Findings depend on what the lines say and their order, never on line
// numbers, so chat between records changes none of them.
//
// Exit status, as brindice-check --verify exits: 1 when anything is false (a
// roll or clock record that does not match, or any finding); else 2 when a line
// that begins a record cannot be read; else 4 when a roll awaits its key; else 0.
#pragma once

#include "table_lines.h"

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace roller::table {

// How many of each the check of a log found.
struct LogCounts {
    std::size_t proven = 0;
    std::size_t notMatching = 0;  // table rolls that do not match
    std::size_t awaiting = 0;
    std::size_t findings = 0;
    std::size_t clockMatching = 0;
    std::size_t clockNotMatching = 0;
    std::size_t unpledged = 0;
    std::size_t unreadable = 0;
    std::size_t passedOver = 0;  // chat lines without a record
    bool operator==(const LogCounts&) const = default;
};

struct LogReport {
    std::vector<std::string> lines;    // the verdict and finding lines, in the order printed
    std::vector<std::string> summary;  // the closing summary line(s)
    int exitStatus = 0;                // 0, 1, 2 or 4, as brindice-check --verify exits
    LogCounts counts;
};

// Checks a whole chat log (lines split at LF or CR LF). Each record's verdict
// comes in the order of its line, each finding after the line that shows it.
// Throws TableError only when the system's hashes fail.
LogReport verifyChatLog(std::string_view log);

}  // namespace roller::table
