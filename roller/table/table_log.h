// The table protocol read back from a chat log (the lines of table.h), and
// the check of a whole log in order: what brindice-check --verify and the
// Table window's "Check chat log" say. No Qt here.
//
// Finding a line. A protocol line may stand inside a chat line, with other
// text before it and after it, separated by a blank (a space). It begins where
// one of these follows the start of the chat line or a blank, h being a
// lower-case hex digit and NAME a name by the rule:
//   "brindice pledge NAME h"   "brindice table h"   "brindice roll NAME #"
//   "brindice reveal NAME h"   "brindice unpledged:"
// so that chat about the program ("is brindice table ready?") is not taken
// for one. From there it is read strictly: a chat line in which one begins
// and breaks off (a paste cut short), or in which two begin, cannot be read.
// A table line's quotes end at the first word after a blank that is not
// NAME=...; a word NAME=... with a name by the rule must be a whole quote. A chat line in which none begins is
// chat: it is passed over (clock records, see verify.h, aside). The numbers
// are decimal without leading zeros; a roll's number is at least 1.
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

#include "dice_notation.h"
#include "table.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace roller::table {

// Raised for a line that begins a protocol line and cannot be read, and for
// pasted pledges that cannot make a table; the message quotes the text (bytes
// outside printable ASCII as \xNN) and says what was expected where.
class LineError : public TableError {
public:
    using TableError::TableError;
};

// What each protocol line shows, as read.
struct ReadPledge {
    std::string name;
    Pledge pledge{};
};

struct ReadTable {
    Word word{};
    std::vector<std::pair<std::string, Pledge>> pledges;  // in the line's order, each name once
};

struct ReadRoll {
    std::string name;
    std::uint64_t roll = 0;
    std::string wordStart;  // the word's first 8 hex digits
    std::string body;       // as written: "3d6 = 5 + 6 + 4 = 15"
    notation::ShownBody shown;
};

struct ReadReveal {
    std::string name;
    Key key{};
    std::uint64_t rolls = 0;
};

struct ReadUnpledged {
    std::string body;
    notation::ShownBody shown;
};

using ProtocolLine = std::variant<ReadPledge, ReadTable, ReadRoll, ReadReveal, ReadUnpledged>;

struct FoundLine {
    ProtocolLine line;
    std::size_t position = 0;  // where it begins in the chat line
    std::size_t length = 0;    // and how long it is
};

// Finds the protocol line in a chat line (without its line ending) and reads
// it. nullopt when none begins in it; LineError when one begins and cannot be
// read, or more than one begins.
std::optional<FoundLine> findProtocolLine(std::string_view chatLine);

// The line as table.h's writers write what was read:
// writeLine(findProtocolLine(l)->line) == l.substr(position, length).
std::string writeLine(const ProtocolLine& line);

// The pledges in pasted chat lines (split at LF or CR LF), in the order of
// their first line, for a table line. Lines without "brindice pledge " (at
// their start or after a blank) are passed over; every line with it must hold
// a pledge line, so that a player whose line breaks the rules (a name with a
// blank, say) is refused, never left out of the table. A pledge line that
// cannot be read, two pledges for one name, or no pledge at all throw
// LineError, naming the line. A pledge pasted twice counts once.
std::vector<std::pair<std::string, Pledge>> readPledges(std::string_view text);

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
