// brindice-check's command line: the record of a clock roll and --verify
// (check.h).
#include "check.h"

#include "dice_engine.h"
#include "roll_record.h"
#include "table_lines.h"
#include "table_log.h"
#include "verify.h"

#include <exception>
#include <istream>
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
        << "Prints the record of the roll that brindice makes when its clock reads that UTC time\n"
        << "of day, for COUNT dice (written as in the roller's count box) with SIDES sides\n"
        << "(" << dieList() << "). For example:\n"
        << "  " << program << " 00:00:01.000 3 6\n"
        << "  3 x d6 at 00:00:01.000 UTC: 3 + 5 + 3 = 11\n"
        << "With --verify, checks a chat log in order: each LINE, or else standard input as it\n"
        << "comes, each verdict printed as soon as its line settles it. A table roll is proven by\n"
        << "its player's token and the game master's word as it is posted, a secret roll by its\n"
        << "seal when it is opened; clock records are checked against their readings; chat lines\n"
        << "without a record are passed over. It prints:\n"
        << "  proven: ROLL LINE             (rolled in secret: SECRET LINE), when it opens one\n"
        << "  does not match: LINE; the roll gives: ITS LINE   (or why it cannot be rolled)\n"
        << "  not the player's: LINE; WHY   another wrote it, and it counts for nothing\n"
        << "  not counted: LINE; WHY        its number was shown already, or it comes late\n"
        << "  disputed: ROLL LINE           under a word of a game master in dispute\n"
        << "  cannot be checked: ROLL LINE; WHY\n"
        << "  still secret: SECRET LINE     never opened\n"
        << "  dispute: WHICH TABLE LINES\n"
        << "  finding: NAME: WHAT IS WRONG\n"
        << "  matches its key (v1): ROLL LINE, awaiting the key: ROLL LINE   (version 1)\n"
        << "  nothing to check: UNPLEDGED ROLL LINE (rolled without a table)\n"
        << "  matches its reading: CLOCK RECORD\n"
        << "  does not match: CLOCK RECORD; the roll at that reading gives: ITS RECORD\n"
        << "  looks like a record but is not one: 'CHAT LINE'; WHY\n"
        << "  no record read: WHY\n"
        << "and a summary. A clock record shows only that its throws follow from its reading:\n"
        << "a reading can be picked, so only table rolls are proof. Exit status 1 when anything\n"
        << "is false, otherwise 2 when a line cannot be read or looks like a record, otherwise 4\n"
        << "when a secret roll is not opened yet (or a v1 roll awaits its key), otherwise 0.\n";
}

// --verify: a verdict a record, the findings, a summary; the exit status of the log.
int verify(const Streams& io, const std::vector<std::string_view>& args)
{
    const auto print = [&](const std::string& line) { io.out << line << '\n'; };
    roller::table::LogReport report;
    bool unread = false;
    if (!args.empty()) {
        roller::table::ChatLogCheck check(print);
        for (const std::string_view arg : args) {
            // An argument is a line; one with line breaks, several.
            const std::string text = std::string(arg) + '\n';
            roller::table::forEachLine(text, [&](std::string_view line) { check.read(line); });
        }
        report = check.finish();
    } else {
        // What was printed is shown before each read that waits for the chat.
        report = roller::table::verifyChatStream(io.in, print, [&] { io.out.flush(); });
        unread = io.in.bad();
    }
    for (const std::string& line : report.summary)
        io.out << line << "\n";
    if (!io.out.flush()) {
        io.err << program << ": could not write the verdicts\n";
        return 3;
    }
    if (unread) {
        io.err << program << ": could not read standard input to its end; the verdicts above are of what was read\n";
        return 3;
    }
    return report.exitStatus;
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
    if (!args.empty() && args[0] == "--table") {
        io.err << program
               << ": --table is no more: a table line carries the next word of the game master's chain, "
                  "whose key the Table window keeps, so draw it there (Draw word, New word)\n";
        return 2;
    }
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
