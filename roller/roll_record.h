// The record of a roll as text: what the roller shows when the pointer rests
// on an outcome (and gives assistive technology as its description), and what
// brindice-check prints for the same clock reading, count and die. Both come
// from recordText, so they cannot differ. No Qt here.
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

#include <stdexcept>
#include <string>
#include <string_view>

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

// The record of a roll, as in the examples above.
std::string recordText(const RollRecord& record);

}  // namespace roller
