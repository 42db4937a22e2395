// brindice-check's command line: the record of a clock roll, --verify and
// --odds (check.h).
#include "check.h"

#include "dice_engine.h"
#include "dice_notation.h"
#include "odds.h"
#include "odds_text.h"
#include "roll_record.h"
#include "table_lines.h"
#include "table_log.h"
#include "verify.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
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
        << "       " << program << " --odds NOTATION [--target T] [--tsv]\n"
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
        << "when a secret roll is not opened yet (or a v1 roll awaits its key), otherwise 0.\n"
        << "With --odds, prints the exact odds of the total of a dice NOTATION, as the Table\n"
        << "window rolls it: a header (the notation, mean, standard deviation, least and\n"
        << "greatest total, most likely totals, what is left out), then a line a total: the\n"
        << "total, its chance, the chance of at least and of at most that total, and a bar.\n"
        << "  --target T   only the chances of T or more and of T or less\n"
        << "  --tsv        only lines TOTAL<TAB>PROBABILITY, the shortest decimal that reads\n"
        << "               back to the same double, ascending; what is left out on stderr\n"
        << "A notation whose odds cannot be shown is refused with its column (exit status 2).\n";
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

// --odds NOTATION [--target T] [--tsv]: the odds of a notation's total.
struct OddsRequest {
    std::string_view notation;
    std::optional<std::int64_t> target;
    bool tsv = false;
};

constexpr std::string_view oddsUsage = "usage: brindice-check --odds NOTATION [--target T] [--tsv] (see --help)";

// The arguments after --odds; every bad one named.
std::optional<OddsRequest> readOddsArguments(const Streams& io, const std::vector<std::string_view>& args)
{
    std::vector<std::string> errors;
    OddsRequest request;
    bool targetGiven = false;
    if (args.empty())
        errors.emplace_back("--odds needs a notation");
    else
        request.notation = args[0];
    for (std::size_t i = 1; i < args.size(); ++i) {
        const std::string_view arg = args[i];
        if (arg == "--tsv") {
            if (request.tsv)
                errors.emplace_back("--tsv is given twice");
            request.tsv = true;
        } else if (arg == "--target") {
            if (targetGiven)
                errors.emplace_back("--target is given twice");
            targetGiven = true;
            if (i + 1 == args.size()) {
                errors.emplace_back("--target needs a whole number");
                continue;
            }
            const std::string_view value = args[++i];
            request.target = roller::notation::readWholeNumber(value);
            if (!request.target)
                errors.push_back(std::string("--target: '").append(value).append("' is not a whole number"));
        } else {
            // Appended, not added to a literal: GCC 12 took "'" + std::string(arg) for an
            // overlapping copy (-Wrestrict) in the Windows build.
            errors.push_back(std::string("'").append(arg).append("' is not an option of --odds (--target T, --tsv)"));
        }
    }
    if (targetGiven && request.tsv)
        errors.emplace_back("--target and --tsv do not go together: --tsv lists every total");
    if (errors.empty())
        return request;
    for (const std::string& error : errors)
        io.err << program << ": " << error << "\n";
    io.err << oddsUsage << "\n";
    return std::nullopt;
}

// One line of the odds' table: the total, its chance, at least, at most, its bar.
void writeOddsLine(std::string& out, int totalWidth, std::int64_t total, double probability, double atLeast,
                   double atMost, std::size_t bar)
{
    using roller::notation::percentText;
    std::array<char, 128> line{};
    const int length =
        std::snprintf(line.data(), line.size(), "%*lld  %11s  %10s  %10s", totalWidth, static_cast<long long>(total),
                      percentText(probability).c_str(), percentText(atLeast).c_str(), percentText(atMost).c_str());
    out.append(line.data(), static_cast<std::size_t>(std::clamp(length, 0, static_cast<int>(line.size()) - 1)));
    if (bar > 0)
        out.append("  ").append(bar, '#');
    out += '\n';
}

// "left out: nothing", or "left out:" and each reason on a line of its own.
void writeLeftOut(std::ostream& out, const roller::notation::Odds& odds)
{
    out << "left out:" << (odds.leftOuts.empty() ? " nothing" : "") << "\n";
    for (const roller::notation::Odds::LeftOut& left : odds.leftOuts)
        out << "  " << left.text << "\n";
}

// The odds for people: the header, then a line a total.
void writeOdds(std::ostream& out, const roller::notation::Notation& notation, const roller::notation::Odds& odds)
{
    using namespace roller::notation;
    const bool any = !odds.totals.empty();
    const MostLikely most = mostLikelyOf(odds);
    out << "notation: " << notation.text() << "\n"
        << "mean: " << (any ? fixedText(odds.mean()) : "none") << "\n"
        << "standard deviation: " << (any ? fixedText(odds.standardDeviation()) : "none") << "\n"
        << "least total: " << (any ? std::to_string(odds.lowest()) : "none") << "\n"
        << "greatest total: " << (any ? std::to_string(odds.highest()) : "none") << "\n"
        << "most likely: " << mostLikelyText(most, percentText) << "\n";
    writeLeftOut(out, odds);
    if (!any)
        return;

    // The widest bar is the most likely total's.
    constexpr double widestBar = 50;
    const int totalWidth = static_cast<int>(
        std::max({std::size_t{5}, std::to_string(odds.lowest()).size(), std::to_string(odds.highest()).size()}));
    std::array<char, 96> head{};
    const int length = std::snprintf(head.data(), head.size(), "%*s  %11s  %10s  %10s\n", totalWidth, "total",
                                     "probability", "at least", "at most");
    out << "\n" << std::string_view(head.data(), static_cast<std::size_t>(std::max(length, 0)));
    const Tails tails = tailsOf(odds);
    std::string lines;
    for (std::size_t i = 0; i < odds.totals.size(); ++i) {
        const Odds::Total& t = odds.totals[i];
        const auto bar = static_cast<std::size_t>(std::lround(t.probability / most.probability * widestBar));
        writeOddsLine(lines, totalWidth, t.total, t.probability, tails.atLeast[i], tails.atMost[i], bar);
        // Written in blocks: a million totals make 50 MB of text.
        if (lines.size() > (1U << 16)) {
            out << lines;
            lines.clear();
        }
    }
    out << lines;
}

int odds(const Streams& io, const std::vector<std::string_view>& args)
{
    using namespace roller::notation;
    const std::optional<OddsRequest> request = readOddsArguments(io, args);
    if (!request)
        return 2;
    Notation notation;
    Odds odds;
    try {
        notation = Notation::parse(request->notation);
        odds = oddsOf(notation);
    } catch (const NotationError& error) {
        // OddsError is one too: the notation is fine, but its odds cannot be shown.
        io.err << program << ": odds of '" << request->notation << "': " << error.what() << "\n";
        return 2;
    }
    if (request->tsv) {
        std::string lines;
        for (const Odds::Total& t : odds.totals) {
            lines.append(std::to_string(t.total)).append("\t").append(shortestText(t.probability)) += '\n';
            if (lines.size() > (1U << 16)) {
                io.out << lines;
                lines.clear();
            }
        }
        io.out << lines;
        // Not a line of the table: the rolls without a total are said beside it.
        for (const Odds::LeftOut& left : odds.leftOuts)
            io.err << program << ": left out: " << left.text << "\n";
    } else if (request->target) {
        io.out << chanceText(*request->target, odds.atLeast(*request->target), true) << "\n"
               << chanceText(*request->target, odds.atMost(*request->target), false) << "\n";
        if (!odds.leftOuts.empty())
            writeLeftOut(io.out, odds);
    } else {
        writeOdds(io.out, notation, odds);
    }
    if (!io.out.flush()) {
        io.err << program << ": could not write the odds\n";
        return 1;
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
    if (!args.empty() && args[0] == "--odds")
        return odds(io, {args.begin() + 1, args.end()});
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
