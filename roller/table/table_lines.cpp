// Finding, reading and writing the table protocol's lines (table_lines.h).
#include "table_lines.h"

#include "chat_text.h"
#include "notation_tree.h"

#include <algorithm>
#include <array>
#include <limits>
#include <span>

namespace roller::table {

namespace {

using notation::NotationError;

enum class Kind { pledge, table, roll, secret, unpledged, tableV1, revealV1 };

struct Start {
    std::string_view text;
    Kind kind;
};

constexpr std::array<Start, 7> starts{{
    {"brindice pledge ", Kind::pledge},
    {"brindice table ", Kind::table},
    {"brindice roll ", Kind::roll},
    {"brindice secret ", Kind::secret},
    {"brindice unpledged:", Kind::unpledged},
    {"brindice table ", Kind::tableV1},
    {"brindice reveal ", Kind::revealV1},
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

// What follows a start's words: a hex digit, or a name by the rule followed by
// " #" or by a blank and a hex digit. `nameCharacter`, `blank` and `hexDigit`
// say what each unit of `rest` may stand for, so that a look-alike is matched
// by the same rule as a line.
template <class Rest, class NameCharacter, class Blank, class HexDigit, class Hash>
bool fieldFollows(const Rest& rest, Kind kind, NameCharacter&& nameCharacter, Blank&& blank, HexDigit&& hexDigit,
                  Hash&& hash)
{
    switch (kind) {
    case Kind::unpledged:
        return true;
    case Kind::tableV1:
        return !rest.empty() && hexDigit(rest[0]);
    case Kind::pledge:
    case Kind::table:
    case Kind::roll:
    case Kind::secret:
    case Kind::revealV1:
        break;
    }
    std::size_t name = 0;
    while (name < rest.size() && name <= maxNameLength && nameCharacter(rest[name]))
        ++name;
    if (name == 0 || name > maxNameLength || rest.size() < name + 2 || !blank(rest[name]))
        return false;
    const bool numbered = kind == Kind::table || kind == Kind::roll || kind == Kind::secret;
    return numbered ? hash(rest[name + 1]) : hexDigit(rest[name + 1]);
}

std::vector<Begun> beginnings(std::string_view line)
{
    std::vector<Begun> found;
    for (std::size_t at = line.find("brindice "); at != std::string_view::npos; at = line.find("brindice ", at + 1)) {
        if (at > 0 && line[at - 1] != ' ')
            continue;
        for (const Start& start : starts) {
            if (line.substr(at, start.text.size()) == start.text
                && fieldFollows(
                    line.substr(at + start.text.size()), start.kind, isNameCharacter, [](char c) { return c == ' '; },
                    isHexDigit, [](char c) { return c == '#'; })) {
                // One start a position: a version 2 table line whose game master's name is all hex
                // digits ("abc #1") is not also one of version 1.
                found.push_back({at, start.kind});
                break;
            }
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

    // How many lower-case hex digits follow from here.
    std::size_t hexRun() const
    {
        std::size_t end = at_;
        while (end < line_.size() && isHexDigit(line_[end]))
            ++end;
        return end - at_;
    }

    // A decimal number without leading zeros, 1 to `most`.
    std::uint32_t boundedNumber(std::uint32_t most, const std::string& expected)
    {
        const std::size_t start = at_;
        const std::uint64_t value = number(1, expected);
        if (value > most)
            fail(expected, start);
        return static_cast<std::uint32_t>(value);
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

// A pledge line of either version: the length of its hex digits says which.
ProtocolLine readPledge(LineReader& in)
{
    in.expect("brindice pledge ", "'brindice pledge '");
    std::string name = in.name();
    in.expect(" ", "a blank after the name");
    if (in.hexRun() == 64) {
        v1::ReadPledge read{std::move(name), *v1::pledgeFromHex(in.hex(64, "the pledge"))};
        in.expectEnd();
        return read;
    }
    ReadPledge read{std::move(name), *linkFromHex(in.hex(32, "the pledge"))};
    in.expectEnd();
    return read;
}

// The quotes NAME=PLEDGE of a table line, each pledge of `digits` hex digits.
template <class Pledges, class FromHex>
void readQuotes(LineReader& in, std::string_view line, std::size_t digits, Pledges& pledges, FromHex&& fromHex)
{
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
        const auto pledge = *fromHex(in.hex(digits, "the pledge of " + name));
        for (const auto& quote : pledges) {
            if (quote.first == name)
                in.fail("each name once (" + name + " is quoted twice)", nameAt);
        }
        pledges.emplace_back(std::move(name), pledge);
    }
    if (pledges.empty())
        in.fail("a blank and a quote NAME=PLEDGE", in.at());
    in.expectEnd();
}

ReadTable readTable(LineReader& in, std::string_view line)
{
    ReadTable read;
    in.expect("brindice table ", "'brindice table '");
    read.gameMaster = in.name();
    in.expect(" #", "' #' and the word's number after the game master's name");
    read.number = in.boundedNumber(maxWordNumber, "the word's number (1 to 999)");
    in.expect(" ", "a blank after the word's number");
    read.word = *linkFromHex(in.hex(32, "the word"));
    readQuotes(in, line, 32, read.pledges, linkFromHex);
    return read;
}

v1::ReadTable readTableV1(LineReader& in, std::string_view line)
{
    v1::ReadTable read;
    in.expect("brindice table ", "'brindice table '");
    read.word = *wordFromHex(in.hex(32, "the word"));
    readQuotes(in, line, 64, read.pledges, v1::pledgeFromHex);
    return read;
}

// A roll line of either version: what follows the word says which.
ProtocolLine readRoll(LineReader& in)
{
    in.expect("brindice roll ", "'brindice roll '");
    std::string name = in.name();
    in.expect(" #", "' #' and the roll's number after the name");
    const std::size_t numberAt = in.at();
    const std::uint64_t roll = in.number(1, "the roll's number (1 to 999)");
    in.expect(" ", "a blank after the roll's number");
    std::string wordStart(in.hex(8, "the word's first 8 hex digits"));
    if (in.peek() == ':') {
        v1::ReadRoll read{std::move(name), roll, std::move(wordStart), {}, {}};
        in.expect(": ", "': ' after the word");
        read.shown = in.body(read.body);
        return read;
    }
    if (roll > maxRollNumber)
        in.fail("the roll's number (1 to 999: a pledge serves 999 rolls)", numberAt);
    ReadRoll read;
    read.name = std::move(name);
    read.roll = static_cast<std::uint32_t>(roll);
    read.wordStart = std::move(wordStart);
    in.expect(" ", "a blank and the roll's token after the word");
    read.token = *linkFromHex(in.hex(32, "the roll's token"));
    in.expect(": ", "': ' after the token");
    read.shown = in.body(read.body);
    return read;
}

ReadSecret readSecret(LineReader& in)
{
    ReadSecret read;
    in.expect("brindice secret ", "'brindice secret '");
    read.name = in.name();
    in.expect(" #", "' #' and the roll's number after the name");
    read.roll = in.boundedNumber(maxRollNumber, "the roll's number (1 to 999: a pledge serves 999 rolls)");
    in.expect(" ", "a blank after the roll's number");
    read.wordStart = std::string(in.hex(8, "the word's first 8 hex digits"));
    in.expect(" ", "a blank and the seal after the word");
    read.seal = *linkFromHex(in.hex(32, "the seal"));
    in.expectEnd();
    return read;
}

v1::ReadReveal readRevealV1(LineReader& in)
{
    v1::ReadReveal read;
    in.expect("brindice reveal ", "'brindice reveal '");
    read.name = in.name();
    in.expect(" ", "a blank after the name");
    read.key = *v1::keyFromHex(in.hex(64, "the key"));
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
    case Kind::tableV1:
        return "a table line";
    case Kind::roll:
        return "a roll line";
    case Kind::secret:
        return "a secret roll line";
    case Kind::unpledged:
        return "an unpledged roll line";
    case Kind::revealV1:
        return "a reveal line";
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
    case Kind::tableV1:
        found.line = readTableV1(in, chatLine);
        break;
    case Kind::roll:
        found.line = readRoll(in);
        break;
    case Kind::secret:
        found.line = readSecret(in);
        break;
    case Kind::revealV1:
        found.line = readRevealV1(in);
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
    // The roll and secret lines show only the word's first 8 hex digits, which is all the writers write of it.
    const auto wordOfStart = [](const std::string& start) {
        return wordFromHex(start + std::string(24, '0')).value_or(Word{});
    };
    struct Writer {
        decltype(wordOfStart)& word;
        std::string operator()(const ReadPledge& p) const { return pledgeLine(p.name, p.pledge); }
        std::string operator()(const ReadTable& t) const
        {
            return tableLine(t.gameMaster, t.number, t.word, t.pledges);
        }
        std::string operator()(const ReadRoll& r) const
        {
            return rollLine(r.name, r.roll, word(r.wordStart), r.token, r.body);
        }
        std::string operator()(const ReadSecret& r) const
        {
            return secretLine(r.name, r.roll, word(r.wordStart), r.seal);
        }
        std::string operator()(const ReadUnpledged& u) const { return unpledgedLine(u.body); }
        std::string operator()(const v1::ReadPledge& p) const { return v1::pledgeLine(p.name, p.pledge); }
        std::string operator()(const v1::ReadTable& t) const { return v1::tableLine(t.word, t.pledges); }
        std::string operator()(const v1::ReadRoll& r) const
        {
            return v1::rollLine(r.name, r.roll, word(r.wordStart), r.body);
        }
        std::string operator()(const v1::ReadReveal& r) const { return v1::revealLine(r.name, r.key, r.rolls); }
    };
    return std::visit(Writer{wordOfStart}, line);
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
            ProtocolLine pledge = readPledge(in);
            if (std::holds_alternative<v1::ReadPledge>(pledge))
                throw LineError(quoted(line.substr(begun[0]), 40)
                                + " is a pledge of the table's first version, whose table lines anyone could "
                                  "post: ask "
                                + std::get<v1::ReadPledge>(pledge).name + " for a new pledge");
            read = std::get<ReadPledge>(std::move(pledge));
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

namespace {

// A unit of a chat line as a person reads it: an ASCII character in lower
// case, or a character outside ASCII, which may stand for any of the letters.
struct Unit {
    std::size_t byte;  // where it begins in the line
    std::uint32_t code;
    char c = 0;  // in lower case; 0 for a character outside ASCII
};

// A NUL is ASCII, and stands for nothing: only a character outside ASCII (or a byte that is not
// UTF-8) may stand for a letter.
bool isWild(const Unit& u)
{
    return u.code >= 0x80;
}

// The reason a look-alike differs from a line: the first change made.
std::string changeAt(std::string_view line, std::size_t byte, std::uint32_t code, char stood)
{
    const std::size_t column = notation::detail::columnOf(line, byte);
    static const char digits[] = "0123456789ABCDEF";
    std::string hex;
    for (std::uint32_t c = code; c != 0 || hex.size() < 4; c >>= 4)
        hex.insert(hex.begin(), digits[c & 15]);
    if (isInvisible(code))
        return "the invisible U+" + hex + " at column " + std::to_string(column);
    // Appended, not made with "'" + std::string(1, c): at -O3, GCC 12 takes that for
    // an overlapping copy (-Wrestrict, a false alarm) in the Windows build.
    std::string why;
    if (code < 0x80) {
        why += '\'';
        why += static_cast<char>(code);
        why += "' in upper case at column " + std::to_string(column);
        return why;
    }
    why = "U+" + hex + " at column " + std::to_string(column);
    if (stood == ' ') {
        why += " standing in for a blank";
    } else if (stood != 0) {
        why += " standing in for '";
        why += stood;
        why += '\'';
    }
    return why;
}

}  // namespace

std::optional<std::string> lookAlike(std::string_view chatLine)
{
    try {
        if (findProtocolLine(chatLine))
            return std::nullopt;
    } catch (const LineError&) {
        return std::nullopt;  // one begins: it is read, and refused, as itself
    }
    // A line of ASCII alone has nothing that stands in for a letter or hides between letters: it
    // looks like one only where it spells "brindice " in some case, as every start begins. Most
    // chat is passed here without being taken apart.
    if (std::all_of(chatLine.begin(), chatLine.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {
        constexpr std::string_view brindice = "brindice ";
        const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
        if (std::search(chatLine.begin(), chatLine.end(), brindice.begin(), brindice.end(),
                        [&](char a, char b) { return lower(a) == b; })
            == chatLine.end())
            return std::nullopt;
    }
    // The line as read: invisible characters dropped, ASCII in lower case.
    std::vector<Unit> units;
    std::vector<std::size_t> invisible;  // where the dropped ones were
    std::vector<std::size_t> upper;      // the units that were upper case
    units.reserve(chatLine.size());
    for (std::size_t i = 0; i < chatLine.size();) {
        const std::optional<Character> c = characterAt(chatLine.substr(i));
        const std::size_t length = c ? c->length : 1;
        const std::uint32_t code = c ? c->code : static_cast<unsigned char>(chatLine[i]);
        if (c && isInvisible(code)) {
            invisible.push_back(i);
        } else if (code < 0x80) {
            char ch = static_cast<char>(code);
            if (ch >= 'A' && ch <= 'Z') {
                upper.push_back(units.size());
                ch = static_cast<char>(ch - 'A' + 'a');
            }
            units.push_back({i, code, ch});
        } else {
            units.push_back({i, code, 0});
        }
        i += length;
    }
    const auto blank = [](const Unit& u) { return u.c == ' ' || isWild(u); };
    for (std::size_t at = 0; at < units.size(); ++at) {
        if (at > 0 && !blank(units[at - 1]))
            continue;
        for (const Start& start : starts) {
            if (units.size() - at < start.text.size())
                continue;
            // Every letter and blank of the start's words, as written or stood in for; the rest as written.
            bool matches = true;
            for (std::size_t j = 0; j < start.text.size() && matches; ++j) {
                const char want = start.text[j];
                const Unit& u = units[at + j];
                matches = u.c == want || (isWild(u) && ((want >= 'a' && want <= 'z') || want == ' '));
            }
            if (!matches)
                continue;
            const std::span<const Unit> rest(units.data() + at + start.text.size(),
                                             units.size() - at - start.text.size());
            const bool follows = fieldFollows(
                rest, start.kind, [](const Unit& u) { return isWild(u) || isNameCharacter(u.c); }, blank,
                [](const Unit& u) { return isHexDigit(u.c); }, [](const Unit& u) { return u.c == '#'; });
            if (!follows)
                continue;
            // Name the first change, in the order of the line, between the blank before the start and the
            // end of the name: a change outside them would not have kept the line from being one.
            const std::size_t fieldEnd = at + start.text.size() + std::min(rest.size(), maxNameLength + 2);
            const std::size_t fromByte = at == 0 ? 0 : units[at - 1].byte + 1;
            const std::size_t toByte = fieldEnd < units.size() ? units[fieldEnd].byte : chatLine.size();
            std::optional<std::pair<std::size_t, std::string>> first;
            const auto consider = [&](std::size_t byte, std::string why) {
                if (!first || byte < first->first)
                    first = std::pair{byte, std::move(why)};
            };
            for (const std::size_t byte : invisible) {
                if (byte >= fromByte && byte < toByte) {
                    consider(byte, changeAt(chatLine, byte, characterAt(chatLine.substr(byte))->code, 0));
                    break;
                }
            }
            for (const std::size_t unit : upper) {
                if (unit >= at && unit < at + start.text.size()) {
                    consider(units[unit].byte, changeAt(chatLine, units[unit].byte, units[unit].code, 0));
                    break;
                }
            }
            for (std::size_t j = 0; j < start.text.size(); ++j) {
                const Unit& u = units[at + j];
                if (isWild(u)) {
                    consider(u.byte, changeAt(chatLine, u.byte, u.code, start.text[j]));
                    break;
                }
            }
            for (std::size_t j = at + start.text.size(); j < fieldEnd; ++j) {
                const Unit& u = units[j];
                if (isWild(u)) {
                    consider(u.byte, changeAt(chatLine, u.byte, u.code, 0) + " where the line holds only ASCII");
                    break;
                }
            }
            if (first)
                return first->second;
        }
    }
    return std::nullopt;
}

}  // namespace roller::table
