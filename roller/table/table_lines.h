// The table protocol's lines (table.h writes them) found and read back from
// chat, and the pledges pasted for a table line. The check of a whole log,
// which reads its lines here, is table_log.h. No Qt here.
//
// Finding a line. A protocol line may stand inside a chat line, with other
// text before it and after it, separated by a blank (a space). It begins where
// one of these follows the start of the chat line or a blank, h being a
// lower-case hex digit and NAME a name by the rule:
//   "brindice pledge NAME h"   "brindice table NAME #"   "brindice roll NAME #"
//   "brindice secret NAME #"   "brindice unpledged:"
// and, of version 1, "brindice table h" and "brindice reveal NAME h", so that
// chat about the program ("is brindice table ready?") is not taken for one.
// From there it is read strictly: a chat line in which one begins and breaks
// off (a paste cut short), or in which two begin, cannot be read. A pledge of
// 32 hex digits is of version 2, one of 64 of version 1; a roll line whose
// word is followed by ": " is of version 1, one whose word is followed by a
// blank and a token of version 2. A table line's quotes end at the first word
// after a blank that is not NAME=...; a word NAME=... with a name by the rule
// must be a whole quote. The numbers are decimal without leading zeros; a
// roll's number and a word's are 1 to 999 in version 2 (a v1 roll's, at least
// 1). A chat line in which none begins is chat: it is passed over
// (table_log.h checks the clock records in it), unless it looks like one.
//
// Looking like a line. A chat line in which no protocol line begins looks
// like one when a person would read it as one: when one of the starts above
// begins in it once these are undone, and only then:
//   - upper case (of ASCII letters);
//   - a character outside ASCII standing in for a letter or the blank of
//     "brindice pledge", "brindice table", "brindice roll", "brindice secret",
//     "brindice unpledged" or "brindice reveal" (any such character, in any
//     script, may stand for any one of them, and for a character of the name);
//   - invisible characters (chat_text.h) anywhere in it.
// Chat that only mentions the program ("is brindice ready?") stays chat.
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
// pasted pledges that cannot make a table; the message quotes the text
// (chat_text.h) and says what was expected where.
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
    std::string gameMaster;
    std::uint32_t number = 0;
    Word word{};
    std::vector<std::pair<std::string, Pledge>> pledges;  // in the line's order, each name once
};

struct ReadRoll {
    std::string name;
    std::uint32_t roll = 0;
    std::string wordStart;  // the word's first 8 hex digits
    Token token{};
    std::string body;  // as written: "3d6 = 5 + 6 + 4 = 15"
    notation::ShownBody shown;
};

struct ReadSecret {
    std::string name;
    std::uint32_t roll = 0;
    std::string wordStart;
    Seal seal{};
};

struct ReadUnpledged {
    std::string body;
    notation::ShownBody shown;
};

namespace v1 {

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

}  // namespace v1

using ProtocolLine = std::variant<ReadPledge, ReadTable, ReadRoll, ReadSecret, ReadUnpledged, v1::ReadPledge,
                                  v1::ReadTable, v1::ReadRoll, v1::ReadReveal>;

struct FoundLine {
    ProtocolLine line;
    std::size_t position = 0;  // where it begins in the chat line
    std::size_t length = 0;    // and how long it is
};

// Finds the protocol line in a chat line (without its line ending) and reads
// it. nullopt when none begins in it; LineError when one begins and cannot be
// read, or more than one begins.
std::optional<FoundLine> findProtocolLine(std::string_view chatLine);

// Whether a chat line in which no protocol line begins looks like one, by the
// rule above: what a person would misread, said as "'R' in upper case at
// column 10", "U+043E at column 11 standing in for 'o'" or "the invisible
// U+200B at column 12"; nullopt when it does not look like one (or when a
// protocol line does begin in it).
std::optional<std::string> lookAlike(std::string_view chatLine);

// The line as table.h's writers write what was read:
// writeLine(findProtocolLine(l)->line) == l.substr(position, length).
std::string writeLine(const ProtocolLine& line);

// The pledges in pasted chat lines (split at LF or CR LF), in the order of
// their first line, for a table line. Lines without "brindice pledge " (at
// their start or after a blank) are passed over; every line with it must hold
// a pledge line of version 2, so that a player whose line breaks the rules (a
// name with a blank, an old pledge) is refused, never left out of the table.
// A pledge line that cannot be read, two pledges for one name, or no pledge
// at all throw LineError, naming the line. A pledge pasted twice counts once.
std::vector<std::pair<std::string, Pledge>> readPledges(std::string_view text);

// Calls `each` with every line of `text` (split at LF, a CR before it dropped).
template <class Each>
void forEachLine(std::string_view text, Each&& each)
{
    std::size_t from = 0;
    while (from < text.size()) {
        std::size_t end = text.find('\n', from);
        const std::size_t next = end == std::string_view::npos ? text.size() : end + 1;
        if (end == std::string_view::npos)
            end = text.size();
        std::string_view line = text.substr(from, end - from);
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        each(line);
        from = next;
    }
}

}  // namespace roller::table
