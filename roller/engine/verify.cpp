/*
 * Checks a roll record by making the roll again and comparing texts. verifyRecord parses the line,
 * turns away dice and counts that can't be rolled, then runs a DiceEngine whose clock is fixed at
 * the record's reading. verdictLine words the outcome, and relies on an empty `roll` in a mismatch
 * meaning that no roll was made and `reason` says why.
 */
#include "verify.h"

#include "dice_engine.h"
#include "roll_record.h"

#include <cstdint>
#include <cstdio>
#include <limits>

namespace roller {

namespace {

bool isRollerDie(std::int64_t sides)
{
    for (const DieRow& row : dieRows) {
        if (sidesOf(row.kind) == sides)
            return true;
    }
    return false;
}

// A count as the count box reads it, for every 32-bit count: "$" and its
// eight hexadecimal digits, the only way to type -2147483648.
std::string countText(std::int32_t count)
{
    char text[16];
    // The unsigned cast gives the two's complement digits: -1 becomes $FFFFFFFF, nine characters
    // and the terminator.
    std::snprintf(text, sizeof text, "$%08X", static_cast<unsigned>(static_cast<std::uint32_t>(count)));
    return text;
}

}  // namespace

std::string dieList()
{
    std::string list;
    for (std::size_t i = 0; i < dieRows.size(); ++i) {
        // The separator goes before each entry but the first; with three rows, i = 1 gets ", " and
        // i = 2 gets " or ".
        if (i > 0)
            list += i + 1 < dieRows.size() ? ", " : " or ";
        list += std::to_string(sidesOf(dieRows[i].kind));
    }
    return list;
}

Verification verifyRecord(std::string_view line)
{
    Verification result;
    ShownRecord shown;
    try {
        shown = findRecord(line).shown;
    } catch (const NoRecordError& error) {
        result.verdict = Verification::Verdict::noRecord;
        result.reason = error.what();
        return result;
    } catch (const RecordError& error) {
        result.reason = error.what();
        return result;
    }
    // Set ahead of the checks, so both early returns below report a mismatch; only equal texts
    // change it.
    result.verdict = Verification::Verdict::mismatch;
    result.record = writeRecord(shown);
    if (!isRollerDie(shown.sides)) {
        result.reason =
            "brindice has no " + std::to_string(shown.sides) + "-sided die (its dice have " + dieList() + " sides)";
        return result;
    }
    // Must come before the cast to 32 bits, where 2147483648 would wrap to -2147483648 and a
    // different count would be rolled.
    if (shown.count < std::numeric_limits<std::int32_t>::min()
        || shown.count > std::numeric_limits<std::int32_t>::max()) {
        result.reason = "brindice reads counts from -2147483648 to 2147483647, not " + std::to_string(shown.count);
        return result;
    }
    const TimeOfDay reading = shown.reading;
    DiceEngine engine([reading] { return reading; });
    result.roll =
        recordText(engine.Roll(static_cast<int>(shown.sides), countText(static_cast<std::int32_t>(shown.count))));
    if (result.roll == result.record) {
        result.verdict = Verification::Verdict::matches;
        // Leaves `roll` filled only when it differs from the record.
        result.roll.clear();
    }
    return result;
}

std::string verdictLine(const Verification& verification)
{
    switch (verification.verdict) {
    case Verification::Verdict::matches:
        return "matches its reading: " + verification.record;
    case Verification::Verdict::mismatch:
        if (verification.roll.empty())
            return "does not match: " + verification.record + "; " + verification.reason;
        return "does not match: " + verification.record + "; the roll at that reading gives: " + verification.roll;
    case Verification::Verdict::unreadable:
    case Verification::Verdict::noRecord:
        break;
    }
    return "no record read: " + verification.reason;
}

}  // namespace roller
