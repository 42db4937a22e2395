#include "table_log.h"

#include "verify.h"

#include <algorithm>
#include <array>
#include <limits>
#include <unordered_map>
#include <unordered_set>

namespace roller::table {

namespace {

using notation::NotationError;

// --- Finding and reading one line ---------------------------------------------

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

namespace {

// Calls `each` with every line of `text` (split at LF, a CR before it dropped).
template <class Each>
void forEachLine(std::string_view text, Each&& each)
{
    std::size_t from = 0;
    while (from < text.size()) {
        std::size_t end = text.find('\n', from);
        const std::size_t next = end == std::string_view::npos ? text.size() : end + 1;
        if (end == std::string_view::npos)
            end = text.size();
        std::string_view line = text.substr(from, end - from);
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        each(line);
        from = next;
    }
}

}  // namespace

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

// --- Checking a whole log -----------------------------------------------------------

namespace {

std::string plural(std::size_t n, const char* one, const char* many)
{
    return std::to_string(n) + " " + (n == 1 ? one : many);
}

std::string numbers(std::uint64_t first, std::uint64_t last)
{
    if (first == last)
        return "roll #" + std::to_string(first);
    return "rolls #" + std::to_string(first) + " to #" + std::to_string(last);
}

// A key of the log: a player's pledge as a table quoted it.
struct KeyState {
    std::string name;
    Pledge pledge{};
    Word word{};                                     // the word in force for it
    std::unordered_set<std::string> earlierWords;    // the first 8 hex digits of words it was quoted under before
    std::unordered_set<std::uint64_t> shownNumbers;  // of its rolls before the reveal
    std::uint64_t highest = 0;                       // number shown
    bool revealed = false;
    bool keyMatches = false;
    Key key{};
    std::uint64_t revealedRolls = 0;
};

// A roll line whose verdict waits for the end of the log.
struct RollEntry {
    std::string text;  // the protocol line as read
    ReadRoll read;
    std::size_t key = 0;  // index into the keys; none when no table quotes the player
    Word word{};          // the word in force for its key at its line
    bool namesWordInForce = false;
    std::string fixed;  // a verdict settled at its line: "does not match: ...; WHY"
};

constexpr std::size_t none = std::numeric_limits<std::size_t>::max();

class LogCheck {
public:
    void line(std::string_view chatLine)
    {
        // Only the order of records matters, never their line numbers: chat between them changes nothing.
        ++lineIndex_;
        std::optional<FoundLine> found;
        try {
            found = findProtocolLine(chatLine);
        } catch (const LineError& error) {
            unreadable(error.what());
            return;
        }
        if (!found) {
            clockRecord(chatLine);
            return;
        }
        const std::string text(chatLine.substr(found->position, found->length));
        std::visit([&](auto& read) { this->read(read, text); }, found->line);
    }

    LogReport report();

private:
    // One printed line: a fixed text, or the verdict of a roll entry.
    struct Item {
        std::string text;
        std::size_t roll = none;
    };

    std::string keyId(std::string_view name, const Pledge& pledge) const
    {
        std::string id(name);
        id += '=';
        id.append(reinterpret_cast<const char*>(pledge.data()), pledge.size());
        return id;
    }

    void finding(const std::string& name, const std::string& what)
    {
        items_.push_back({"finding: " + name + ": " + what});
        ++counts_.findings;
    }

    void unreadable(const std::string& why)
    {
        items_.push_back({"no record read: " + why});
        ++counts_.unreadable;
    }

    void clockRecord(std::string_view chatLine)
    {
        const Verification verification = verifyRecord(chatLine);
        switch (verification.verdict) {
        case Verification::Verdict::noRecord:
            ++counts_.passedOver;
            return;
        case Verification::Verdict::unreadable:
            unreadable(verification.reason);
            return;
        case Verification::Verdict::matches:
            ++counts_.clockMatching;
            break;
        case Verification::Verdict::mismatch:
            ++counts_.clockNotMatching;
            break;
        }
        items_.push_back({verdictLine(verification)});
        if (!clockNoted_) {
            items_.push_back({"note: a clock record shows only that its throws follow from its reading; a reading "
                              "can be picked, so only table rolls are proof"});
            clockNoted_ = true;
        }
    }

    void read(const ReadPledge& pledge, const std::string&)
    {
        const std::string id = keyId(pledge.name, pledge.pledge);
        firstShown_.try_emplace(id, lineIndex_);
        // A pledge already quoted is a copy, not one to hold against the next quote.
        if (keyIndex_.count(id))
            pendingPledge_.erase(pledge.name);
        else
            pendingPledge_[pledge.name] = pledge.pledge;
    }

    void read(const ReadTable& table, const std::string&)
    {
        const std::string word = toHex(table.word);
        const auto wordShown = wordFirstShown_.find(word);
        for (const auto& [name, pledge] : table.pledges) {
            const std::string id = keyId(name, pledge);
            const auto pledgeShown = firstShown_.find(id);
            if (wordShown != wordFirstShown_.end()
                && (pledgeShown == firstShown_.end() || pledgeShown->second > wordShown->second))
                finding(name,
                        "late pledge: " + toHex(pledge).substr(0, 8) + "... was first shown after the word "
                            + word.substr(0, 8)
                            + " was out, so its key may have been found for that word; a new pledge "
                              "takes a new word");
            if (const auto pending = pendingPledge_.find(name); pending != pendingPledge_.end()) {
                if (pending->second != pledge)
                    finding(name,
                            "edited pledge: the pledge line shows " + toHex(pending->second).substr(0, 8)
                                + "..., but the table quotes " + toHex(pledge).substr(0, 8) + "...");
                pendingPledge_.erase(pending);
            }
            firstShown_.try_emplace(id, lineIndex_);

            auto [at, added] = keyIndex_.try_emplace(id, keys_.size());
            if (added) {
                KeyState state;
                state.name = name;
                state.pledge = pledge;
                state.word = table.word;
                keys_.push_back(std::move(state));
            } else if (KeyState& state = keys_[at->second]; state.word != table.word) {
                state.earlierWords.insert(toHex(state.word).substr(0, 8));
                state.word = table.word;
            }
            current_[name] = at->second;
        }
        wordFirstShown_.try_emplace(word, lineIndex_);
    }

    void read(const ReadRoll& roll, const std::string& text)
    {
        // Its verdict comes first, then what the line shows about its player.
        items_.push_back({std::string(), rolls_.size()});
        RollEntry& entry = rolls_.emplace_back();
        entry.text = text;
        entry.read = roll;
        const std::string number = "roll #" + std::to_string(roll.roll);
        const auto current = current_.find(roll.name);
        if (current == current_.end()) {
            entry.key = none;
            entry.fixed = "does not match: " + text + "; no table line before it quotes a pledge of " + roll.name;
            finding(roll.name,
                    number + " names the word " + roll.wordStart + ", but no table line before it quotes a pledge of "
                        + roll.name);
            return;
        }
        KeyState& key = keys_[current->second];
        entry.key = current->second;
        entry.word = key.word;
        const std::string inForce = toHex(key.word).substr(0, 8);
        entry.namesWordInForce = roll.wordStart == inForce;
        if (key.revealed) {
            entry.fixed =
                "does not match: " + text + "; " + roll.name + "'s key was revealed before it, so anyone could make it";
            finding(roll.name, number + " comes after the key was revealed");
            return;
        }
        if (!entry.namesWordInForce) {
            if (key.earlierWords.count(roll.wordStart))
                finding(roll.name,
                        number + " names the old word " + roll.wordStart + ", not " + inForce + ", the word in force");
            else
                finding(roll.name,
                        number + " names a foreign word " + roll.wordStart + ", not " + inForce
                            + ", the word in force");
        }
        if (!key.shownNumbers.insert(roll.roll).second)
            finding(roll.name, number + " is shown again: a roll's number is used once");
        else if (roll.roll - 1 > key.highest)  // roll.roll is at least 1
            finding(roll.name,
                    numbers(key.highest + 1, roll.roll - 1) + (roll.roll - 1 - key.highest > 1 ? " are" : " is")
                        + " missing before #" + std::to_string(roll.roll));
        else if (roll.roll < key.highest)
            finding(roll.name, number + " is shown after #" + std::to_string(key.highest));
        key.highest = std::max(key.highest, roll.roll);
    }

    void read(const ReadReveal& reveal, const std::string&)
    {
        const Pledge pledge = pledgeOf(reveal.name, reveal.key);
        std::size_t index = none;
        bool matches = false;
        if (const auto known = keyIndex_.find(keyId(reveal.name, pledge)); known != keyIndex_.end()) {
            index = known->second;
            matches = true;
        } else if (const auto current = current_.find(reveal.name); current != current_.end()) {
            index = current->second;
        } else {
            finding(reveal.name, "a key is revealed, but no table line before it quotes a pledge of " + reveal.name);
            return;
        }
        KeyState& key = keys_[index];
        if (key.revealed) {
            if (key.key != reveal.key || key.revealedRolls != reveal.rolls)
                finding(reveal.name, "the key is revealed a second time, differently; the first reveal stands");
            return;
        }
        key.revealed = true;
        key.keyMatches = matches;
        key.key = reveal.key;
        key.revealedRolls = reveal.rolls;
        if (!matches)
            finding(reveal.name,
                    "the revealed key does not match the pledge " + toHex(key.pledge).substr(0, 8)
                        + "... that the table quoted");
        if (reveal.rolls > key.highest)
            finding(reveal.name,
                    numbers(key.highest + 1, reveal.rolls) + (reveal.rolls > key.highest + 1 ? " were" : " was")
                        + " made but never shown (the reveal counts " + plural(reveal.rolls, "roll", "rolls") + ")");
        else if (reveal.rolls < key.highest)
            finding(reveal.name,
                    "the reveal counts " + plural(reveal.rolls, "roll", "rolls") + ", but roll #"
                        + std::to_string(key.highest) + " was shown");
    }

    void read(const ReadUnpledged&, const std::string& text)
    {
        items_.push_back({"nothing to check: " + text + " (rolled without a table)"});
        ++counts_.unpledged;
    }

    std::string verdict(const RollEntry& entry);

    std::vector<Item> items_;
    std::vector<RollEntry> rolls_;
    std::vector<KeyState> keys_;
    std::unordered_map<std::string, std::size_t> keyIndex_;        // name=pledge -> key
    std::unordered_map<std::string, std::size_t> current_;         // name -> its key in force
    std::unordered_map<std::string, std::size_t> firstShown_;      // name=pledge -> the record it was first in
    std::unordered_map<std::string, std::size_t> wordFirstShown_;  // word -> the record it was first in
    std::unordered_map<std::string, Pledge> pendingPledge_;        // name -> its last pledge line not yet quoted
    std::size_t lineIndex_ = 0;
    bool clockNoted_ = false;
    LogCounts counts_;
};

std::string LogCheck::verdict(const RollEntry& entry)
{
    if (!entry.fixed.empty())
        return entry.fixed;
    std::optional<notation::Notation> notation;
    try {
        notation = notation::Notation::parse(entry.read.shown.notation);
    } catch (const NotationError& error) {
        return "does not match: " + entry.text + "; its notation " + quoted(entry.read.shown.notation, 40)
            + " cannot be rolled: " + error.what();
    }
    const KeyState& key = keys_[entry.key];
    if (!key.revealed)
        return "awaiting the key: " + entry.text;
    if (!key.keyMatches)
        return "does not match: " + entry.text + "; the key revealed for " + entry.read.name
            + " does not match the pledge that the table quoted";
    RollStream stream(key.key, entry.word, entry.read.name, entry.read.roll);
    notation::Outcome outcome;
    try {
        outcome = notation::roll(*notation, stream);
    } catch (const NotationError& error) {
        return "does not match: " + entry.text + "; " + error.what();
    }
    if (entry.namesWordInForce && notation::shows(entry.read.shown, outcome))
        return "proven: " + entry.text;
    return "does not match: " + entry.text + "; the key gives: "
        + rollLine(entry.read.name, entry.read.roll, entry.word, notation::recordBody(*notation, outcome));
}

LogReport LogCheck::report()
{
    LogReport report;
    for (const Item& item : items_) {
        if (item.roll == none) {
            report.lines.push_back(item.text);
            continue;
        }
        std::string line = verdict(rolls_[item.roll]);
        if (line.rfind("proven: ", 0) == 0)
            ++counts_.proven;
        else if (line.rfind("awaiting the key: ", 0) == 0)
            ++counts_.awaiting;
        else
            ++counts_.notMatching;
        report.lines.push_back(std::move(line));
    }
    const LogCounts& c = counts_;
    if (c.proven + c.notMatching + c.awaiting + c.findings > 0)
        report.summary.push_back("table rolls: " + std::to_string(c.proven) + " proven, "
                                 + std::to_string(c.notMatching) + " not matching, " + std::to_string(c.awaiting)
                                 + " awaiting the key; " + plural(c.findings, "finding", "findings"));
    if (c.clockMatching + c.clockNotMatching > 0)
        report.summary.push_back("clock records: "
                                 + plural(c.clockMatching, "matching its reading", "matching their readings") + ", "
                                 + std::to_string(c.clockNotMatching) + " not matching");
    if (c.unpledged > 0)
        report.summary.push_back("unpledged rolls, nothing to check: " + std::to_string(c.unpledged));
    report.summary.push_back("lines: " + std::to_string(c.unreadable) + " unreadable, " + std::to_string(c.passedOver)
                             + " without a record passed over");
    if (c.notMatching + c.clockNotMatching + c.findings > 0)
        report.exitStatus = 1;
    else if (c.unreadable > 0)
        report.exitStatus = 2;
    else if (c.awaiting > 0)
        report.exitStatus = 4;
    report.counts = counts_;
    return report;
}

}  // namespace

LogReport verifyChatLog(std::string_view log)
{
    LogCheck check;
    forEachLine(log, [&](std::string_view line) { check.line(line); });
    return check.report();
}

}  // namespace roller::table
