// Finding, reading and writing the table protocol's lines (table_lines.h).
#include "table_lines.h"

#include <algorithm>
#include <array>
#include <limits>

namespace roller::table {

namespace {

using notation::NotationError;

enum class Kind { pledge, table, roll, reveal, unpledged };

struct Start {
    std::string_view text;
    Kind kind;
};

constexpr std::array<Start, 5> starts{{
    {"brindice pledge ", Kind::pledge},
    {"brindice table ", Kind::table},
    {"brindice roll ", Kind::roll},
    {"brindice reveal ", Kind::reveal},
    {"brindice unpledged:", Kind::unpledged},
}};

struct Begun {
    std::size_t position;
    Kind kind;
};

bool isHexDigit(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
}

bool isNameCharacter(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
}

// Whether what follows a start's words begins its first field: a hex digit, or
// a name by the rule followed by " #" (a roll) or a blank and a hex digit.
bool fieldFollows(std::string_view rest, Kind kind)
{
    if (kind == Kind::unpledged)
        return true;
    if (kind == Kind::table)
        return !rest.empty() && isHexDigit(rest[0]);
    std::size_t name = 0;
    while (name < rest.size() && isNameCharacter(rest[name]))
        ++name;
    if (name == 0 || name > maxNameLength || rest.size() < name + 2 || rest[name] != ' ')
        return false;
    return kind == Kind::roll ? rest[name + 1] == '#' : isHexDigit(rest[name + 1]);
}

std::vector<Begun> beginnings(std::string_view line)
{
    std::vector<Begun> found;
    for (std::size_t at = line.find("brindice "); at != std::string_view::npos; at = line.find("brindice ", at + 1)) {
        if (at > 0 && line[at - 1] != ' ')
            continue;
        for (const Start& start : starts) {
            if (line.substr(at, start.text.size()) == start.text
                && fieldFollows(line.substr(at + start.text.size()), start.kind))
                found.push_back({at, start.kind});
        }
    }
    return found;
}

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

// Reads one protocol line from `begin` in `line`, strictly.
class LineReader {
public:
    LineReader(std::string_view line, std::size_t begin, std::string_view what)
        : line_(line)
        , begin_(begin)
        , at_(begin)
        , what_(what)
    {
    }

    std::size_t at() const { return at_; }

    [[noreturn]] void fail(const std::string& expected, std::size_t column) const
    {
        // Columns count from the line's own beginning, as it is quoted.
        throw LineError(quoted(line_.substr(begin_)) + " is not " + std::string(what_) + ": " + expected
                        + " was expected at column " + std::to_string(column - begin_ + 1));
    }

    void expect(std::string_view literal, const char* expected)
    {
        if (line_.substr(at_, literal.size()) != literal)
            fail(expected, at_);
        at_ += literal.size();
    }

    bool atEnd() const { return at_ == line_.size(); }
    char peek() const { return at_ < line_.size() ? line_[at_] : '\0'; }

    // The record ends here: at the end of the line or before a blank.
    void expectEnd()
    {
        if (!atEnd() && line_[at_] != ' ')
            fail("a blank or the end of the line", at_);
    }

    // A name up to the next blank or `stop`.
    std::string name(char stop = ' ')
    {
        const std::size_t start = at_;
        while (at_ < line_.size() && line_[at_] != ' ' && line_[at_] != stop)
            ++at_;
        const std::string_view name = line_.substr(start, at_ - start);
        if (!isValidName(name))
            fail("a name of 1 to " + std::to_string(maxNameLength)
                     + " letters A-Z or a-z, digits, '_' or '-' (case matters)",
                 start);
        return std::string(name);
    }

    // Exactly `digits` lower-case hex digits, not followed by another.
    std::string_view hex(std::size_t digits, const std::string& expected)
    {
        const std::size_t start = at_;
        std::size_t end = start;
        while (end < line_.size() && isHexDigit(line_[end]))
            ++end;
        if (end - start != digits)
            fail(expected + " (" + std::to_string(digits) + " lower-case hex digits)", start);
        at_ = end;
        return line_.substr(start, digits);
    }

    // A decimal number without leading zeros, at least `least`.
    std::uint64_t number(std::uint64_t least, const std::string& expected)
    {
        const std::size_t start = at_;
        std::uint64_t value = 0;
        bool tooLarge = false;
        for (; at_ < line_.size() && isDigit(line_[at_]); ++at_) {
            const auto digit = static_cast<std::uint64_t>(line_[at_] - '0');
            if (value > (std::numeric_limits<std::uint64_t>::max() - digit) / 10)
                tooLarge = true;
            else
                value = value * 10 + digit;
        }
        if (at_ == start || tooLarge || value < least || (at_ - start > 1 && line_[start] == '0'))
            fail(expected, start);
        return value;
    }

    // A record body (dice_notation.h) from here to its end.
    notation::ShownBody body(std::string& text)
    {
        const std::string_view rest = line_.substr(at_);
        notation::ShownBody shown;
        try {
            shown = notation::readBody(rest);
        } catch (const NotationError& error) {
            throw LineError(quoted(line_.substr(begin_)) + " is not " + std::string(what_) + ": in its record body "
                            + quoted(rest, 40) + ", " + error.what());
        }
        text = std::string(rest.substr(0, shown.length));
        at_ += shown.length;
        return shown;
    }

private:
    std::string_view line_;
    std::size_t begin_;
    std::size_t at_;
    std::string_view what_;
};

ReadPledge readPledge(LineReader& in)
{
    ReadPledge read;
    in.expect("brindice pledge ", "'brindice pledge '");
    read.name = in.name();
    in.expect(" ", "a blank after the name");
    read.pledge = *pledgeFromHex(in.hex(64, "the pledge"));
    in.expectEnd();
    return read;
}

ReadTable readTable(LineReader& in, std::string_view line)
{
    ReadTable read;
    in.expect("brindice table ", "'brindice table '");
    read.word = *wordFromHex(in.hex(32, "the word"));
    // Quotes follow while the next word after a blank is NAME=...
    for (;;) {
        const auto next = [&]() -> bool {
            if (in.peek() != ' ')
                return false;
            const std::size_t from = in.at() + 1;
            const std::size_t blank = std::min(line.find(' ', from), line.size());
            const std::size_t equals = line.find('=', from);
            return equals < blank && isValidName(line.substr(from, equals - from));
        }();
        if (!next)
            break;
        in.expect(" ", "a blank");
        const std::size_t nameAt = in.at();
        std::string name = in.name('=');
        in.expect("=", "'=' after the name");
        const Pledge pledge = *pledgeFromHex(in.hex(64, "the pledge of " + name));
        for (const auto& [quotedName, quotedPledge] : read.pledges) {
            if (quotedName == name)
                in.fail("each name once (" + name + " is quoted twice)", nameAt);
        }
        read.pledges.emplace_back(std::move(name), pledge);
    }
    if (read.pledges.empty())
        in.fail("a blank and a quote NAME=PLEDGE", in.at());
    in.expectEnd();
    return read;
}

ReadRoll readRoll(LineReader& in)
{
    ReadRoll read;
    in.expect("brindice roll ", "'brindice roll '");
    read.name = in.name();
    in.expect(" #", "' #' and the roll's number after the name");
    read.roll = in.number(1, "the roll's number (1, 2, ...)");
    in.expect(" ", "a blank after the roll's number");
    read.wordStart = std::string(in.hex(8, "the word's first 8 hex digits"));
    in.expect(": ", "': ' after the word");
    read.shown = in.body(read.body);
    return read;
}

ReadReveal readReveal(LineReader& in)
{
    ReadReveal read;
    in.expect("brindice reveal ", "'brindice reveal '");
    read.name = in.name();
    in.expect(" ", "a blank after the name");
    read.key = *keyFromHex(in.hex(64, "the key"));
    in.expect(" ", "a blank after the key");
    read.rolls = in.number(0, "the number of rolls made with the key");
    in.expect(" rolls", "' rolls' after the number");
    in.expectEnd();
    return read;
}

ReadUnpledged readUnpledged(LineReader& in)
{
    ReadUnpledged read;
    in.expect("brindice unpledged: ", "'brindice unpledged: '");
    read.shown = in.body(read.body);
    return read;
}

const char* describe(Kind kind)
{
    switch (kind) {
    case Kind::pledge:
        return "a pledge line";
    case Kind::table:
        return "a table line";
    case Kind::roll:
        return "a roll line";
    case Kind::reveal:
        return "a reveal line";
    case Kind::unpledged:
        return "an unpledged roll line";
    }
    return "a protocol line";
}

}  // namespace

std::optional<FoundLine> findProtocolLine(std::string_view chatLine)
{
    const std::vector<Begun> begun = beginnings(chatLine);
    if (begun.empty())
        return std::nullopt;
    if (begun.size() > 1)
        throw LineError(std::to_string(begun.size()) + " protocol lines begin in the line, at "
                        + quoted(chatLine.substr(begun[0].position), 40) + " and at "
                        + quoted(chatLine.substr(begun[1].position), 40) + "; give each a line of its own");
    const std::size_t begin = begun[0].position;
    LineReader in(chatLine, begin, describe(begun[0].kind));
    FoundLine found;
    switch (begun[0].kind) {
    case Kind::pledge:
        found.line = readPledge(in);
        break;
    case Kind::table:
        found.line = readTable(in, chatLine);
        break;
    case Kind::roll:
        found.line = readRoll(in);
        break;
    case Kind::reveal:
        found.line = readReveal(in);
        break;
    case Kind::unpledged:
        found.line = readUnpledged(in);
        break;
    }
    found.position = begin;
    found.length = in.at() - begin;
    return found;
}

std::string writeLine(const ProtocolLine& line)
{
    struct Writer {
        std::string operator()(const ReadPledge& p) const { return pledgeLine(p.name, p.pledge); }
        std::string operator()(const ReadTable& t) const { return tableLine(t.word, t.pledges); }
        std::string operator()(const ReadRoll& r) const
        {
            // The line shows only the word's first 8 hex digits, which is all the writer writes of it.
            Word word{};
            const std::optional<Word> start = wordFromHex(r.wordStart + std::string(24, '0'));
            if (start)
                word = *start;
            return rollLine(r.name, r.roll, word, r.body);
        }
        std::string operator()(const ReadReveal& r) const { return revealLine(r.name, r.key, r.rolls); }
        std::string operator()(const ReadUnpledged& u) const { return unpledgedLine(u.body); }
    };
    return std::visit(Writer{}, line);
}

std::vector<std::pair<std::string, Pledge>> readPledges(std::string_view text)
{
    std::vector<std::pair<std::string, Pledge>> pledges;
    std::size_t number = 0;
    forEachLine(text, [&](std::string_view line) {
        ++number;
        // Here every "brindice pledge " is read as a pledge line, even one whose name breaks the
        // rule: a player left out of the table without a word would be worse than a refusal.
        std::vector<std::size_t> begun;
        constexpr std::string_view start = "brindice pledge ";
        for (std::size_t at = line.find(start); at != std::string_view::npos; at = line.find(start, at + 1)) {
            if (at == 0 || line[at - 1] == ' ')
                begun.push_back(at);
        }
        if (begun.empty())
            return;
        const std::string where = "line " + std::to_string(number) + ": ";
        if (begun.size() > 1)
            throw LineError(where + std::to_string(begun.size()) + " pledge lines begin in the line, at "
                            + quoted(line.substr(begun[0]), 40) + " and at " + quoted(line.substr(begun[1]), 40)
                            + "; give each a line of its own");
        ReadPledge read;
        try {
            LineReader in(line, begun[0], describe(Kind::pledge));
            read = readPledge(in);
        } catch (const LineError& error) {
            throw LineError(where + error.what());
        }
        for (const auto& [name, pledge] : pledges) {
            if (name != read.name)
                continue;
            if (pledge == read.pledge)
                return;
            throw LineError(where + name + " has two pledges, " + toHex(pledge).substr(0, 8) + "... and "
                            + toHex(read.pledge).substr(0, 8) + "...; a table quotes one pledge a name: keep the one "
                            + name + " means");
        }
        pledges.emplace_back(std::move(read.name), read.pledge);
    });
    if (pledges.empty())
        throw LineError("no pledge line was found: each player pastes the line 'brindice pledge NAME PLEDGE' "
                        "that the Table window gives");
    return pledges;
}

}  // namespace roller::table
