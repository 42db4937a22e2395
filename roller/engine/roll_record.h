// The record of a roll as text: what the roller shows when the pointer rests
// on an outcome (and gives assistive technology as its description), what its
// roll log lists, and what brindice-check prints for the same clock reading,
// count and die. All come from recordText, so they cannot differ. And the way
// back: readRecord and findRecord read a record text into what it shows, for
// brindice-check --verify to compare with the roll. No Qt here.
//
// The text is plain ASCII ("3 x d6", not a multiplication sign), so that it
// reads the same in a tooltip, in a screen reader and on any terminal,
// including a Windows console in its default code page:
//   1 x d20 at 00:00:01.000 UTC: 8
//   3 x d6 at 00:00:01.000 UTC: 3 + 5 + 3 = 11
//   25 x d6 at 00:00:01.000 UTC: 3 + 5 + 3 + 4 + 1 + 5 + 3 + 4 + 5 + 5 + ... = 79 (first 10 of 25 throws shown)
//   0 x d6 at 00:00:01.000 UTC: nothing rolled, total 0
#pragma once

#include "dice_engine.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace roller {

// A reading as hh:mm:ss.mmm, each field with its leading zeros.
std::string formatReading(const TimeOfDay& reading);

// Raised by parseReading; the message says what is wrong with the text.
class ReadingError : public std::invalid_argument {
public:
    using std::invalid_argument::invalid_argument;
};

// Reads a UTC time of day written as formatReading writes it: exactly
// hh:mm:ss.mmm, hour 00-23, minute and second 00-59, millisecond 000-999.
// Throws ReadingError for anything else.
TimeOfDay parseReading(std::string_view text);

// What the text of a record shows, part by part. shownOf gives it for a roll;
// readRecord reads it back from a text, whether or not the text is one that a
// roll gives (a record typed or altered by hand reads as well, so that it can
// be compared with the roll at its reading). The grammar, numbers in decimal
// without leading zeros or a plus sign:
//   COUNT " x d" SIDES " at " hh:mm:ss.mmm " UTC: " BODY
//   BODY = "nothing rolled, total " TOTAL
//        | THROW {" + " THROW} [" + ..."] [" = " TOTAL] [" (first " LISTED " of " OF " throws shown)"]
// COUNT may carry a minus sign; the other numbers may not.
struct ShownRecord {
    // "(first LISTED of OF throws shown)": what a record of a large roll adds.
    struct ThrowsShown {
        std::int64_t listed = 0;
        std::int64_t of = 0;
        bool operator==(const ThrowsShown&) const = default;
    };

    TimeOfDay reading{};
    std::int64_t count = 0;  // as written: a text's count need not fit a roll's 32 bits
    std::int64_t sides = 0;
    bool nothingRolled = false;         // "nothing rolled, total T" stands in place of the throws
    std::vector<std::int64_t> throws;   // the throws listed one by one: at least one, unless nothingRolled
    bool more = false;                  // " + ..." follows them
    std::optional<std::int64_t> total;  // " = T", or the T of "nothing rolled, total T" (always there then)
    std::optional<ThrowsShown> throwsShown;

    bool operator==(const ShownRecord&) const = default;
};

// What the record of a roll shows: its reading, count and die; nothing rolled
// for a count of 0 or less; else the first min(count, listedThrows) throws, the
// total when there is more than one throw, and "+ ..." with the count of
// throws when there are more throws than listed.
ShownRecord shownOf(const RollRecord& record);

// The text of a record; writeRecord(readRecord(text)) == text for every text
// that readRecord accepts.
std::string writeRecord(const ShownRecord& shown);

// The record of a roll, as in the examples above: writeRecord(shownOf(record)).
std::string recordText(const RollRecord& record);

// Raised by readRecord and findRecord; the message says where the text stops
// being a record and why, quoting the text (bytes outside printable ASCII
// written as \xNN).
class RecordError : public std::invalid_argument {
public:
    using std::invalid_argument::invalid_argument;
};

// Raised by findRecord when no record even begins in the line (an empty line,
// or chat), as against one that begins and cannot be read.
class NoRecordError : public RecordError {
public:
    using RecordError::RecordError;
};

// Reads a text that is one record and nothing else, by the grammar above.
// Accepts exactly the texts that writeRecord writes: readRecord(text) returns
// a value only if writeRecord of it gives `text` back, byte for byte. So a
// number with a leading zero or a plus sign, "-0", a reading out of range, a
// number beyond 64 bits, other blanks, a record cut short or followed by more
// text are refused. Throws RecordError for anything else.
ShownRecord readRecord(std::string_view text);

// A record found inside a line of other text, as a chat program shows a pasted
// one: "[20:14] Mira: 3 x d6 at 00:00:01.000 UTC: 3 + 5 + 3 = 11".
struct FoundRecord {
    ShownRecord shown;
    std::size_t position = 0;  // where its text begins in the line
    std::size_t length = 0;    // and how long it is: readRecord(line.substr(position, length)) == shown
};

// Finds the one record in `line` and reads it. A record begins where a count
// (digits, perhaps after a minus sign), " x d", digits and " at" follow each
// other; its count must not touch a letter or digit before it, and after the
// record's end the line may hold anything but a letter or digit, or "." or ","
// before a digit (so that "= 11" cannot pass for "= 11,000" or "= 11.5").
// A line ending (LF, CR LF) at the end of `line` is not part of it. Throws
// NoRecordError when no record begins in the line, and RecordError when more
// than one does or the one that does cannot be read (cut short, say), saying
// which.
FoundRecord findRecord(std::string_view line);

}  // namespace roller
