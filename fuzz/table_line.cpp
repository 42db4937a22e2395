// The reader of the table's lines (table_lines.h), of both versions. Any text
// is read without crashing; a line found lies inside its chat line, reads the
// same alone, and the writers of table.h write it back byte for byte; only a
// chat line in which none begins may look like one, and lookAlike says why in
// print. And the other way: every line the writers make, from names, keys,
// words, tokens, seals, numbers and dice chosen by the input, is found inside a
// line of chat and reads back as what it was made from.

#include "chat_text.h"
#include "check.h"
#include "dice_notation.h"
#include "table.h"
#include "table_lines.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace {

using namespace roller::table;

// Reads the input's bytes in order, then zeros.
class Bytes {
public:
    Bytes(const std::uint8_t* data, std::size_t size)
        : data_(data)
        , size_(size)
    {
    }

    std::uint8_t next() { return at_ < size_ ? data_[at_++] : 0; }

    std::uint64_t number(int bytes)
    {
        std::uint64_t value = 0;
        for (int i = 0; i < bytes; ++i)
            value = value << 8 | next();
        return value;
    }

    template <std::size_t Size>
    std::array<std::uint8_t, Size> array()
    {
        std::array<std::uint8_t, Size> bytes{};
        for (auto& byte : bytes)
            byte = next();
        return bytes;
    }

    std::string name()
    {
        static constexpr std::string_view characters =
            "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789_-";
        std::string name(next() % maxNameLength + 1, 'a');
        for (char& c : name)
            c = characters[next() % characters.size()];
        return name;
    }

private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t at_ = 0;
};

std::string printable(std::string_view text)
{
    return "'" + fuzz::printable(text) + "'";
}

// What a line read shows, written out for comparing.
std::string shown(const ProtocolLine& line)
{
    const auto quotes = [](const auto& pledges) {
        std::string text;
        for (const auto& [name, pledge] : pledges)
            text += " " + name + " " + toHex(pledge);
        return text;
    };
    struct Show {
        decltype(quotes)& of;
        std::string operator()(const ReadPledge& p) const { return "pledge " + p.name + " " + toHex(p.pledge); }
        std::string operator()(const ReadTable& t) const
        {
            return "table " + t.gameMaster + " " + std::to_string(t.number) + " " + toHex(t.word) + of(t.pledges);
        }
        std::string operator()(const ReadRoll& r) const
        {
            return "roll " + r.name + " " + std::to_string(r.roll) + " " + r.wordStart + " " + toHex(r.token) + " ["
                + r.body + "] " + std::to_string(r.shown.total);
        }
        std::string operator()(const ReadSecret& r) const
        {
            return "secret " + r.name + " " + std::to_string(r.roll) + " " + r.wordStart + " " + toHex(r.seal);
        }
        std::string operator()(const ReadUnpledged& u) const
        {
            return "unpledged [" + u.body + "] " + std::to_string(u.shown.total);
        }
        std::string operator()(const v1::ReadPledge& p) const { return "v1 pledge " + p.name + " " + toHex(p.pledge); }
        std::string operator()(const v1::ReadTable& t) const { return "v1 table " + toHex(t.word) + of(t.pledges); }
        std::string operator()(const v1::ReadRoll& r) const
        {
            return "v1 roll " + r.name + " " + std::to_string(r.roll) + " " + r.wordStart + " [" + r.body + "] "
                + std::to_string(r.shown.total);
        }
        std::string operator()(const v1::ReadReveal& r) const
        {
            return "v1 reveal " + r.name + " " + toHex(r.key) + " " + std::to_string(r.rolls);
        }
    };
    return std::visit(Show{quotes}, line);
}

void readBack(const std::string& line, const ProtocolLine& made)
{
    const std::string chat = "[20:14] Mira: " + line + " gg";
    try {
        const auto found = findProtocolLine(chat);
        fuzz::require(found && found->position == 14 && found->length == line.size(),
                      "a line the writers make is found in chat", printable(chat));
        fuzz::require(shown(found->line) == shown(made), "a line the writers make reads back as made",
                      printable(line) + " reads as " + printable(shown(found->line)) + ", not "
                          + printable(shown(made)));
    } catch (const LineError& error) {
        fuzz::broken("a line the writers make is read", printable(chat) + " is refused: " + error.what());
    }
}

// As chat_text.h's quoted() shows text: valid UTF-8 without a control or an invisible character.
bool showsAsItself(std::string_view text)
{
    for (std::size_t i = 0; i < text.size();) {
        const std::optional<Character> c = characterAt(text.substr(i));
        if (!c || c->code < 0x20 || c->code == 0x7F || (c->code >= 0x80 && c->code <= 0x9F) || isInvisible(c->code))
            return false;
        i += c->length;
    }
    return true;
}

bool printableAscii(std::string_view text)
{
    return std::all_of(text.begin(), text.end(), [](char c) { return c >= ' ' && c <= '~'; });
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    bool begins = true;  // whether a protocol line begins in the text
    try {
        if (const auto found = findProtocolLine(text)) {
            fuzz::require(found->position <= text.size() && found->length <= text.size() - found->position,
                          "a line found lies inside its chat line", printable(text));
            const std::string_view own = text.substr(found->position, found->length);
            fuzz::require(writeLine(found->line) == own, "a line found is written back the same",
                          printable(own) + " is written back as " + printable(writeLine(found->line)));
            try {
                const auto alone = findProtocolLine(own);
                fuzz::require(alone && alone->position == 0 && alone->length == own.size()
                                  && shown(alone->line) == shown(found->line),
                              "a line found reads the same alone", printable(own) + " in " + printable(text));
            } catch (const LineError& error) {
                fuzz::broken("a line found reads the same alone",
                             printable(own) + " in " + printable(text) + " is refused: " + error.what());
            }
        } else {
            begins = false;
        }
    } catch (const LineError& error) {
        fuzz::require(showsAsItself(error.what()), "a refusal shows as itself", fuzz::printable(error.what()));
    }
    // Only a chat line in which no protocol line begins can look like one, and what it says is printable.
    if (const std::optional<std::string> why = lookAlike(text)) {
        fuzz::require(!begins, "a line that begins a protocol line does not look like one", printable(text));
        fuzz::require(!why->empty() && printableAscii(*why), "a look-alike says why, in print", fuzz::printable(*why));
    }

    // Every kind of line, made by the writers from the input's bytes.
    Bytes bytes(data, size);
    const std::string name = bytes.name();
    const std::string gameMaster = bytes.name();
    const Word word = bytes.array<16>();
    const auto roll = static_cast<std::uint32_t>(bytes.number(2) % maxRollNumber + 1);
    const auto number = static_cast<std::uint32_t>(bytes.number(2) % maxWordNumber + 1);
    const Token token = bytes.array<16>();
    // Dice as players write them: plain, kept, exploding, Fudge, with a label and a comment.
    const std::string count = std::to_string(bytes.next() % 40 + 1);
    const std::string sides = std::to_string(bytes.number(2) % 999 + 2);
    const std::string forms[] = {count + "d" + sides, count + "d" + sides + "kh1+3", count + "d" + sides + "!",
                                 count + "dF", "1d" + sides + "+5 [fire] # attack"};
    const std::string written = forms[bytes.next() % std::size(forms)];
    // A roll past the notation's limits (too many extra dice) is refused; the plain form is not.
    const auto bodyOfRoll = [&](const std::string& dice) {
        const auto parsed = roller::notation::Notation::parse(dice);
        RollStream stream(token, word, name, roll);
        return roller::notation::recordBody(parsed, roller::notation::roll(parsed, stream));
    };
    std::string body;
    try {
        body = bodyOfRoll(written);
    } catch (const roller::notation::NotationError&) {
        body = bodyOfRoll(forms[0]);
    }
    const auto bodyOf = [&](const std::string& line) { return roller::notation::readBody(line); };
    const std::string wordStart = toHex(word).substr(0, 8);

    const Pledge pledge = bytes.array<16>();
    readBack(pledgeLine(name, pledge), ReadPledge{name, pledge});
    std::vector<std::pair<std::string, Pledge>> quotes{{name, pledge}};
    for (int more = bytes.next() % 4; more > 0; --more) {
        std::string other = bytes.name();
        bool taken = false;
        for (const auto& quote : quotes)
            taken = taken || quote.first == other;
        if (!taken)
            quotes.emplace_back(std::move(other), bytes.array<16>());
    }
    readBack(tableLine(gameMaster, number, word, quotes), ReadTable{gameMaster, number, word, quotes});
    readBack(rollLine(name, roll, word, token, body), ReadRoll{name, roll, wordStart, token, body, bodyOf(body)});
    const Seal seal = sealOf(token, body);
    readBack(secretLine(name, roll, word, seal), ReadSecret{name, roll, wordStart, seal});
    readBack(unpledgedLine(body), ReadUnpledged{body, bodyOf(body)});

    // And those of version 1.
    const v1::Key oldKey = bytes.array<32>();
    const std::uint64_t oldRoll = std::max<std::uint64_t>(bytes.number(8), 1);
    const v1::Pledge oldPledge = v1::pledgeOf(name, oldKey);
    readBack(v1::pledgeLine(name, oldPledge), v1::ReadPledge{name, oldPledge});
    std::vector<std::pair<std::string, v1::Pledge>> oldQuotes{{name, oldPledge}};
    readBack(v1::tableLine(word, oldQuotes), v1::ReadTable{word, oldQuotes});
    readBack(v1::rollLine(name, oldRoll, word, body), v1::ReadRoll{name, oldRoll, wordStart, body, bodyOf(body)});
    const std::uint64_t rolls = bytes.number(8);
    readBack(v1::revealLine(name, oldKey, rolls), v1::ReadReveal{name, oldKey, rolls});
    return 0;
}
