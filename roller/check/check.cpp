// brindice-check's command line: the record of a clock roll, --verify and
// --table (check.h).
#include "check.h"

#include "dice_engine.h"
#include "roll_record.h"
#include "table.h"
#include "table_log.h"
#include "verify.h"

#include <exception>
#include <istream>
#include <iterator>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace {

constexpr std::string_view program = "brindice-check";

using roller::dieList;

struct Streams {
    std::istream& in;
    std::ostream& out;
    std::ostream& err;
};

void usage(std::ostream& out)
{
    out << "usage: " << program << " hh:mm:ss.mmm COUNT SIDES\n"
        << "       " << program << " --verify [LINE...]\n"
        << "       " << program << " --table [LINE...]\n"
        << "Prints the record of the roll that brindice makes when its clock reads that UTC time\n"
        << "of day, for COUNT dice (written as in the roller's count box) with SIDES sides\n"
        << "(" << dieList() << "). For example:\n"
        << "  " << program << " 00:00:01.000 3 6\n"
        << "  3 x d6 at 00:00:01.000 UTC: 3 + 5 + 3 = 11\n"
        << "With --verify, checks a chat log in order: each LINE, or else standard input to its end.\n"
        << "Table rolls are checked against their players' pledges and revealed keys, clock records\n"
        << "against their readings; chat lines without a record are passed over. It prints:\n"
        << "  proven: ROLL LINE\n"
        << "  does not match: LINE; the key gives: ITS LINE   (or why no key can give it)\n"
        << "  awaiting the key: ROLL LINE\n"
        << "  finding: PLAYER: WHAT IS WRONG\n"
        << "  nothing to check: UNPLEDGED ROLL LINE (rolled without a table)\n"
        << "  matches its reading: CLOCK RECORD\n"
        << "  does not match: CLOCK RECORD; the roll at that reading gives: ITS RECORD\n"
        << "  no record read: WHY\n"
        << "and a summary. A clock record shows only that its throws follow from its reading:\n"
        << "a reading can be picked, so only table rolls are proof. Exit status 1 when anything\n"
        << "is false, otherwise 2 when a line that begins a record cannot be read, otherwise 4\n"
        << "when a roll awaits its key, otherwise 0.\n"
        << "With --table, reads the players' pledge lines (each LINE, or else standard input)\n"
        << "and prints the table line that quotes them, with a fresh word.\n";
}

// The text to read: the arguments, one line each, or else standard input to its end.
std::optional<std::string> input(const Streams& io, const std::vector<std::string_view>& args)
{
    if (!args.empty()) {
        std::string text;
        for (const std::string_view arg : args) {
            text += arg;
            text += '\n';
        }
        return text;
    }
    std::string text{std::istreambuf_iterator<char>(io.in), std::istreambuf_iterator<char>()};
    if (io.in.bad()) {
        io.err << program << ": could not read standard input\n";
        return std::nullopt;
    }
    return text;
}

// --verify: a verdict a record, the findings, a summary; the exit status of the log.
int verify(const Streams& io, const std::vector<std::string_view>& args)
{
    const std::optional<std::string> log = input(io, args);
    if (!log)
        return 3;
    const roller::table::LogReport report = roller::table::verifyChatLog(*log);
    for (const std::string& line : report.lines)
        io.out << line << "\n";
    for (const std::string& line : report.summary)
        io.out << line << "\n";
    if (!io.out.flush()) {
        io.err << program << ": could not write the verdicts\n";
        return 3;
    }
    return report.exitStatus;
}

// --table: the table line for the pledges given, with a fresh word.
int table(const Streams& io, const std::vector<std::string_view>& args)
{
    const std::optional<std::string> text = input(io, args);
    if (!text)
        return 3;
    std::vector<std::pair<std::string, roller::table::Pledge>> pledges;
    try {
        pledges = roller::table::readPledges(*text);
    } catch (const roller::table::LineError& error) {
        io.err << program << ": " << error.what() << "\n";
        return 2;
    }
    std::string line;
    try {
        line = roller::table::tableLine(roller::table::drawWord(), pledges);
    } catch (const roller::table::TableError& error) {
        io.err << program << ": " << error.what() << "\n";
        return 1;
    }
    io.out << line << "\n";
    if (!io.out.flush()) {
        io.err << program << ": could not write the table line\n";
        return 3;
    }
    return 0;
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

int dispatch(const Streams& io, const std::vector<std::string_view>& args)
{
    if (args.size() == 1 && (args[0] == "--help" || args[0] == "-h")) {
        usage(io.out);
        return io.out.flush() ? 0 : 1;
    }
    if (!args.empty() && args[0] == "--verify")
        return verify(io, {args.begin() + 1, args.end()});
    if (!args.empty() && args[0] == "--table")
        return table(io, {args.begin() + 1, args.end()});
    if (args.size() != 3) {
        io.err << program << ": expected 3 arguments (reading, count, sides), got " << args.size() << "\n";
        usage(io.err);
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
        errors.push_back("sides: '" + std::string(args[2]) + "' is not one of the roller's dice: " + dieList());
    if (!errors.empty()) {
        for (const std::string& error : errors)
            io.err << program << ": " << error << "\n";
        io.err << "usage: " << program << " hh:mm:ss.mmm COUNT SIDES (see --help)\n";
        return 2;
    }

    roller::DiceEngine engine([reading] { return reading; });
    io.out << roller::recordText(engine.Roll(*sides, args[1])) << "\n";
    if (!io.out.flush()) {
        io.err << program << ": could not write the record\n";
        return 1;
    }
    return 0;
}

}  // namespace

namespace roller::check {

int run(const std::vector<std::string_view>& args, std::istream& in, std::ostream& out, std::ostream& err)
{
    const Streams io{in, out, err};
    try {
        return dispatch(io, args);
    } catch (const std::exception& error) {
        err << program << ": " << error.what() << "\n";
        return 1;
    }
}

}  // namespace roller::check
