// brindice-check: prints the record of the roll that brindice makes at a given
// UTC time of day, for a count and a die, so that anyone can check a roll. It
// rolls with the roller's own engine, the clock fixed at that reading, and
// prints the same text the roller shows on the outcome.
//   brindice-check 00:00:01.000 3 6   ->   3 x d6 at 00:00:01.000 UTC: 3 + 5 + 3 = 11
// Exit status: 0 with the record on stdout; 2 for bad arguments, each one
// named on stderr; 1 when the record cannot be made or written.
#include "dice_engine.h"
#include "roll_record.h"

#include <exception>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace {

constexpr std::string_view program = "brindice-check";

// "4, 6, 8, 10, 12, 20, 30 or 100", from the roller's table of dice.
std::string dieList()
{
    std::string list;
    for (std::size_t i = 0; i < roller::dieRows.size(); ++i) {
        if (i > 0)
            list += i + 1 < roller::dieRows.size() ? ", " : " or ";
        list += std::to_string(roller::sidesOf(roller::dieRows[i].kind));
    }
    return list;
}

void usage(std::ostream& out)
{
    out << "usage: " << program << " hh:mm:ss.mmm COUNT SIDES\n"
        << "Prints the record of the roll that brindice makes when its clock reads that UTC time\n"
        << "of day, for COUNT dice (written as in the roller's count box) with SIDES sides\n"
        << "(" << dieList() << "). For example:\n"
        << "  " << program << " 00:00:01.000 3 6\n"
        << "  3 x d6 at 00:00:01.000 UTC: 3 + 5 + 3 = 11\n";
}

// The number of sides of one of the roller's dice, written in decimal as the
// roller's own table has it; nothing else.
std::optional<int> dieSides(std::string_view text)
{
    for (const roller::DieRow& row : roller::dieRows) {
        const int sides = roller::sidesOf(row.kind);
        if (text == std::to_string(sides))
            return sides;
    }
    return std::nullopt;
}

int check(const std::vector<std::string_view>& args)
{
    if (args.size() == 1 && (args[0] == "--help" || args[0] == "-h")) {
        usage(std::cout);
        return std::cout.flush() ? 0 : 1;
    }
    if (args.size() != 3) {
        std::cerr << program << ": expected 3 arguments (reading, count, sides), got " << args.size() << "\n";
        usage(std::cerr);
        return 2;
    }

    // Every bad argument is named, not only the first.
    std::vector<std::string> errors;
    roller::TimeOfDay reading{};
    try {
        reading = roller::parseReading(args[0]);
    } catch (const roller::ReadingError& error) {
        errors.push_back(std::string("reading: ") + error.what());
    }
    try {
        roller::ParseDiceCount(args[1]);
    } catch (const roller::ConversionError& error) {
        errors.push_back(std::string("count: ") + error.what());
    }
    const std::optional<int> sides = dieSides(args[2]);
    if (!sides)
        errors.push_back("sides: '" + std::string(args[2])
                         + "' is not one of the roller's dice: " + dieList());
    if (!errors.empty()) {
        for (const std::string& error : errors)
            std::cerr << program << ": " << error << "\n";
        std::cerr << "usage: " << program << " hh:mm:ss.mmm COUNT SIDES (see --help)\n";
        return 2;
    }

    roller::DiceEngine engine([reading] { return reading; });
    std::cout << roller::recordText(engine.Roll(*sides, args[1])) << "\n";
    if (!std::cout.flush()) {
        std::cerr << program << ": could not write the record\n";
        return 1;
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    try {
        return check({argv + 1, argv + argc});
    } catch (const std::exception& error) {
        std::cerr << program << ": " << error.what() << "\n";
        return 1;
    }
}
