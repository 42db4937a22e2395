#include "roll_record.h"

#include <cstdio>
#include <limits>

namespace roller {

std::string formatReading(const TimeOfDay& reading)
{
    char text[32];
    std::snprintf(text, sizeof text, "%02d:%02d:%02d.%03d", reading.hour, reading.minute, reading.second,
                  reading.millisecond);
    return text;
}

namespace {

// Reads hh:mm:ss.mmm into `reading`; what is wrong with the text, if anything.
std::optional<std::string_view> readingProblem(std::string_view text, TimeOfDay& reading)
{
    // The shape first: digits and separators exactly where hh:mm:ss.mmm has them.
    constexpr std::string_view shape = "00:00:00.000";
    bool fits = text.size() == shape.size();
    for (std::size_t i = 0; fits && i < shape.size(); ++i)
        fits = shape[i] == '0' ? text[i] >= '0' && text[i] <= '9' : text[i] == shape[i];
    if (!fits)
        return "write it as hh:mm:ss.mmm, for example 12:34:56.789";

    const auto field = [text](std::size_t at, std::size_t digits) {
        int value = 0;
        for (std::size_t i = at; i < at + digits; ++i)
            value = value * 10 + (text[i] - '0');
        return value;
    };
    reading = {field(0, 2), field(3, 2), field(6, 2), field(9, 3)};
    if (reading.hour > 23)
        return "the hour runs from 00 to 23";
    if (reading.minute > 59)
        return "the minute runs from 00 to 59";
    if (reading.second > 59)
        return "the second runs from 00 to 59";
    return std::nullopt;
}

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

bool isLetterOrDigit(char c)
{
    return isDigit(c) || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// Text for a message, in single quotes: printable ASCII as it is, any other
// byte as \xNN, so that a message shows what the text holds and nothing in it
// can act on a terminal.
std::string quoted(std::string_view text)
{
    std::string out = "'";
    for (const char c : text) {
        if (c >= ' ' && c <= '~') {
            out += c;
        } else {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\x%02X", static_cast<unsigned>(static_cast<unsigned char>(c)));
            out += escaped;
        }
    }
    return out + "'";
}

// The end of what has been read, as a message quotes it.
std::string quotedEnd(std::string_view read, std::size_t shown = 40)
{
    if (read.size() <= shown)
        return quoted(read);
    return "'..." + quoted(read.substr(read.size() - shown)).substr(1);
}

// The beginning of what is left, as a message quotes it.
std::string quotedStart(std::string_view rest, std::size_t shown = 20)
{
    if (rest.size() <= shown)
        return quoted(rest);
    const std::string start = quoted(rest.substr(0, shown));
    return start.substr(0, start.size() - 1) + "...'";
}

// Reads one record by the grammar in the header, from `start` on; the record
// may be followed by more text, which is left for the caller.
class RecordParser {
public:
    RecordParser(std::string_view text, std::size_t start)
        : text_(text)
        , start_(start)
        , at_(start)
    {
    }

    ShownRecord record()
    {
        ShownRecord shown;
        shown.count = number("a count", true);
        expect(" x d", "the number of sides");
        shown.sides = number("the number of sides", false);
        expect(" at ", "a reading hh:mm:ss.mmm");
        shown.reading = reading();
        expect(" UTC: ", "the throws");
        if (endsInside("nothing rolled, total ")) {
            at_ = text_.size();
            expected("the rest of 'nothing rolled, total'");
        }
        if (take("nothing rolled, total ")) {
            shown.nothingRolled = true;
            shown.total = number("the total", false);
            return shown;
        }
        if (at_ == text_.size() || !isDigit(text_[at_]))
            expected("the first throw or 'nothing rolled, total'");
        shown.throws.push_back(number("a throw", false));
        while (continues(" +", "a throw or '...'")) {
            expect(" + ", "a throw or '...'");
            if (take("...")) {
                shown.more = true;
                break;
            }
            if (endsInside("...")) {
                at_ = text_.size();
                expected("the rest of '...'");
            }
            shown.throws.push_back(number("a throw or '...'", false));
        }
        if (continues(" =", "the total")) {
            expect(" = ", "the total");
            shown.total = number("the total", false);
        }
        if (continues(" (first", "the rest of ' (first 10 of N throws shown)'")) {
            expect(" (first ", "how many throws are listed");
            ShownRecord::ThrowsShown throwsShown;
            throwsShown.listed = number("how many throws are listed", false);
            expect(" of ", "how many throws there are");
            throwsShown.of = number("how many throws there are", false);
            expect(" throws shown)", "the rest of ' throws shown)'");
            shown.throwsShown = throwsShown;
        }
        return shown;
    }

    std::size_t at() const { return at_; }
    std::string_view read() const { return text_.substr(start_, at_ - start_); }
    std::string_view rest() const { return text_.substr(at_); }

private:
    [[noreturn]] void fail(const std::string& why) const { throw RecordError(why); }

    // Says what should come where the text stops being a record.
    [[noreturn]] void expected(std::string_view what) const
    {
        std::string where = read().empty() ? "the text" : quotedEnd(read());
        if (at_ == text_.size())
            fail(where + " stops where " + std::string(what) + " should follow");
        fail("after " + where + " comes " + quotedStart(rest()) + " where " + std::string(what) + " should be");
    }

    bool take(std::string_view literal)
    {
        if (rest().substr(0, literal.size()) != literal)
            return false;
        at_ += literal.size();
        return true;
    }

    // Whether the text ends in the middle of `literal`.
    bool endsInside(std::string_view literal) const
    {
        const std::string_view left = rest();
        return !left.empty() && left.size() < literal.size() && literal.substr(0, left.size()) == left;
    }

    // Reads `literal`, which `next` should follow.
    void expect(std::string_view literal, std::string_view next)
    {
        if (take(literal))
            return;
        if (endsInside(literal)) {
            at_ = text_.size();
            expected(next);
        }
        expected(quoted(literal));
    }

    // Whether an optional part follows: its first characters `lead` commit to
    // it. A text that ends inside `lead` (at least two characters of it, so
    // that a blank at the end of a chat line is no record cut short) ends
    // inside the part, where `next` should follow.
    bool continues(std::string_view lead, std::string_view next)
    {
        if (rest().substr(0, lead.size()) == lead)
            return true;
        if (rest().size() >= 2 && endsInside(lead)) {
            at_ = text_.size();
            expected(next);
        }
        return false;
    }

    // A decimal number, as std::to_string writes it.
    std::int64_t number(std::string_view what, bool maySign)
    {
        const std::size_t begin = at_;
        const bool negative = maySign && take("-");
        if (at_ == text_.size() || !isDigit(text_[at_]))
            expected(what);
        const std::size_t digits = at_;
        // Negative numbers reach one further than positive ones.
        const std::uint64_t limit = std::uint64_t{std::numeric_limits<std::int64_t>::max()} + (negative ? 1 : 0);
        std::uint64_t value = 0;
        for (; at_ < text_.size() && isDigit(text_[at_]); ++at_) {
            const auto digit = static_cast<std::uint64_t>(text_[at_] - '0');
            if (value > (limit - digit) / 10) {
                std::size_t end = at_;
                while (end < text_.size() && isDigit(text_[end]))
                    ++end;
                fail(quotedStart(text_.substr(begin, end - begin), 40) + " is too large for " + std::string(what));
            }
            value = value * 10 + digit;
        }
        const std::string_view written = text_.substr(begin, at_ - begin);
        if (text_[digits] == '0' && at_ - digits > 1)
            fail(quoted(written) + " has a leading zero, which the roller never writes");
        if (negative && value == 0)
            fail(quoted(written) + " is not how the roller writes 0");
        if (negative)
            return value == std::uint64_t{1} << 63 ? std::numeric_limits<std::int64_t>::min()
                                                   : -static_cast<std::int64_t>(value);
        return static_cast<std::int64_t>(value);
    }

    TimeOfDay reading()
    {
        constexpr std::string_view shape = "00:00:00.000";
        const std::string_view written = rest().substr(0, shape.size());
        TimeOfDay result{};
        if (const auto problem = readingProblem(written, result)) {
            // A text that ends in a reading's first characters is cut short.
            bool begun = written.size() < shape.size() && written.size() == rest().size();
            for (std::size_t i = 0; begun && i < written.size(); ++i)
                begun = shape[i] == '0' ? isDigit(written[i]) : written[i] == shape[i];
            if (begun) {
                at_ = text_.size();
                expected(written.empty() ? "a reading hh:mm:ss.mmm" : "the rest of a reading hh:mm:ss.mmm");
            }
            fail(quoted(written) + " is not a UTC time of day: " + std::string(*problem));
        }
        at_ += shape.size();
        return result;
    }

    std::string_view text_;
    std::size_t start_;
    std::size_t at_;
};

// Where a record begins: a count, " x d", the number of sides and " at". The
// count is the run of digits before " x d" (with a minus sign before them),
// touching no letter or digit on its left.
std::optional<std::size_t> recordStartAt(std::string_view line, std::size_t cross)
{
    std::size_t after = cross + 4;  // past " x d"
    const std::size_t sides = after;
    while (after < line.size() && isDigit(line[after]))
        ++after;
    if (after == sides || line.substr(after, 3) != " at")
        return std::nullopt;
    std::size_t start = cross;
    while (start > 0 && isDigit(line[start - 1]))
        --start;
    if (start == cross)
        return std::nullopt;
    if (start > 0 && line[start - 1] == '-')
        --start;
    if (start > 0 && isLetterOrDigit(line[start - 1]))
        return std::nullopt;
    return start;
}

}  // namespace

TimeOfDay parseReading(std::string_view text)
{
    TimeOfDay reading{};
    if (const auto problem = readingProblem(text, reading))
        throw ReadingError("'" + std::string(text) + "' is not a UTC time of day: " + std::string(*problem));
    return reading;
}

ShownRecord shownOf(const RollRecord& record)
{
    ShownRecord shown;
    shown.reading = record.reading;
    shown.count = record.count;
    shown.sides = record.sides;
    if (record.count <= 0) {
        shown.nothingRolled = true;
        shown.total = record.total;
        return shown;
    }
    shown.throws.assign(record.firstThrows.begin(), record.firstThrows.end());
    const auto listed = static_cast<std::int64_t>(record.firstThrows.size());
    if (record.count > listed) {
        shown.more = true;
        shown.throwsShown = ShownRecord::ThrowsShown{listed, record.count};
    }
    if (record.count > 1)
        shown.total = record.total;
    return shown;
}

std::string writeRecord(const ShownRecord& shown)
{
    std::string text = std::to_string(shown.count) + " x d" + std::to_string(shown.sides) + " at "
        + formatReading(shown.reading) + " UTC: ";
    if (shown.nothingRolled)
        return text + "nothing rolled, total " + std::to_string(shown.total.value_or(0));

    for (std::size_t i = 0; i < shown.throws.size(); ++i) {
        if (i > 0)
            text += " + ";
        text += std::to_string(shown.throws[i]);
    }
    if (shown.more)
        text += " + ...";
    if (shown.total)
        text += " = " + std::to_string(*shown.total);
    if (shown.throwsShown)
        text += " (first " + std::to_string(shown.throwsShown->listed) + " of " + std::to_string(shown.throwsShown->of)
            + " throws shown)";
    return text;
}

std::string recordText(const RollRecord& record)
{
    return writeRecord(shownOf(record));
}

ShownRecord readRecord(std::string_view text)
{
    RecordParser parser(text, 0);
    ShownRecord shown = parser.record();
    if (parser.at() != text.size())
        throw RecordError("after the record " + quotedEnd(parser.read(), 200) + " comes " + quotedStart(parser.rest())
                          + ", which is not part of a record");
    return shown;
}

FoundRecord findRecord(std::string_view line)
{
    if (!line.empty() && line.back() == '\n')
        line.remove_suffix(1);
    if (!line.empty() && line.back() == '\r')
        line.remove_suffix(1);

    std::vector<std::size_t> starts;
    for (std::size_t cross = line.find(" x d"); cross != std::string_view::npos; cross = line.find(" x d", cross + 1)) {
        if (const auto start = recordStartAt(line, cross))
            starts.push_back(*start);
    }
    if (starts.empty())
        throw NoRecordError(line.empty() ? std::string("the line is empty")
                                         : "no record in " + quotedStart(line, 60)
                                    + ": a record begins like '3 x d6 at 12:34:56.789 UTC: '");
    if (starts.size() > 1)
        throw RecordError(std::to_string(starts.size()) + " records begin in the line, at "
                          + quotedStart(line.substr(starts[0])) + " and at " + quotedStart(line.substr(starts[1]))
                          + "; give each a line of its own");

    RecordParser parser(line, starts[0]);
    FoundRecord found;
    found.shown = parser.record();
    found.position = starts[0];
    found.length = parser.at() - starts[0];
    // What follows must not carry the last number on.
    const std::string_view rest = parser.rest();
    if (!rest.empty()
        && (isLetterOrDigit(rest[0]) || ((rest[0] == '.' || rest[0] == ',') && rest.size() > 1 && isDigit(rest[1]))))
        throw RecordError("the record " + quotedEnd(parser.read()) + " runs on into " + quotedStart(rest)
                          + ", so where it ends is not clear");
    return found;
}

}  // namespace roller
