// The dice notation: its reader, its roller and its record. For any text:
// - refused, the error names a column inside the text or just past its end;
// - read, its canonical text reads back as the same canonical text;
// - rolled, it throws at most 1000 dice, and says how many it threw;
// - its record reads back as that roll, alone and inside a line of chat, with
//   its throws as listed and with every throw written out;
// - taken as a record body, what is read is read the same alone;
// - and the whole of it takes at most 10 ms.
//
// Throws come from a generator seeded by the input, or always the highest or
// always the lowest face, so that explosions and rerolls run into the limit.

#include "dice_notation.h"
#include "check.h"
#include "table.h"

#include <algorithm>
#include <cstdint>
#include <ctime>
#include <limits>
#include <string>
#include <string_view>

namespace {

using namespace roller::notation;

// Throws chosen by the input: from a generator seeded with its hash, or
// always the highest or always the lowest face. Not a table's stream: its
// HMAC is tested on its own, and under the sanitizers its allocations would
// be most of each input's time.
class Throws final : public roller::table::ThrowSource {
public:
    explicit Throws(std::uint64_t hash)
        : mode_(hash % 3)
        , state_(hash)
    {
    }
    std::uint32_t throwDie(std::uint32_t sides) override
    {
        ++thrown;
        if (mode_ == 1)
            return sides;
        if (mode_ == 2)
            return 1;
        return 1 + static_cast<std::uint32_t>(fuzz::splitmix64(state_) % sides);
    }
    std::size_t thrown = 0;

private:
    std::uint64_t mode_;
    std::uint64_t state_;
};

void checkRecord(const Notation& notation, const Outcome& outcome)
{
    const std::string body = recordBody(notation, outcome);
    const std::string line = body + " gg, 1d20 = 3";
    try {
        const ShownBody shown = readBody(line);
        fuzz::require(shown.notation == notation.text() && shown.total == outcome.total && shown.length == body.size()
                          && shown.throws == (outcome.listsThrows ? std::optional(outcome.throws) : std::nullopt)
                          && shows(shown, outcome),
                      "a roll's record reads back as the roll", "'" + fuzz::printable(line) + "'");
        const std::string all =
            notation.text() + " = " + outcome.allThrows + " = " + std::to_string(outcome.total) + " gg";
        fuzz::require(shows(readBody(all), outcome), "every throw written out reads back as the roll",
                      "'" + fuzz::printable(all) + "'");
    } catch (const NotationError& error) {
        fuzz::broken("a roll's record reads back", "'" + fuzz::printable(line) + "' is refused: " + error.what());
    }
}

void checkNotation(std::string_view text)
{
    Notation notation;
    try {
        notation = Notation::parse(text);
    } catch (const NotationError& error) {
        fuzz::require(error.column() >= 1 && error.column() <= fuzz::characters(text) + 1,
                      "an error names a column of the text", "'" + fuzz::printable(text) + "': " + error.what());
        return;
    }
    try {
        const std::string again = Notation::parse(notation.text()).text();
        fuzz::require(again == notation.text(), "the canonical text reads back the same",
                      "'" + fuzz::printable(text) + "' is written '" + fuzz::printable(notation.text())
                          + "', which is written '" + fuzz::printable(again) + "'");
    } catch (const NotationError& error) {
        fuzz::broken("the canonical text reads back",
                     "'" + fuzz::printable(text) + "' is written '" + fuzz::printable(notation.text())
                         + "', which is refused: " + error.what());
    }

    Throws throws(fuzz::hashOf(text));
    try {
        const Outcome outcome = roll(notation, throws);
        fuzz::require(throws.thrown <= maxDice && outcome.diceThrown == throws.thrown,
                      "a roll throws at most 1000 dice and counts them",
                      "'" + fuzz::printable(text) + "' threw " + std::to_string(throws.thrown) + " and counted "
                          + std::to_string(outcome.diceThrown));
        checkRecord(notation, outcome);
    } catch (const NotationError&) {
        fuzz::require(throws.thrown <= maxDice, "a refused roll threw at most 1000 dice",
                      "'" + fuzz::printable(text) + "' threw " + std::to_string(throws.thrown));
    }
}

void checkBody(std::string_view text)
{
    try {
        const ShownBody shown = readBody(text);
        fuzz::require(shown.length <= text.size(), "a body lies inside its text", "'" + fuzz::printable(text) + "'");
        const std::string_view own = text.substr(0, shown.length);
        try {
            const ShownBody alone = readBody(own);
            fuzz::require(alone.notation == shown.notation && alone.throws == shown.throws && alone.total == shown.total
                              && alone.length == shown.length,
                          "a body read from a line reads the same alone",
                          "'" + fuzz::printable(own) + "' in '" + fuzz::printable(text) + "'");
        } catch (const NotationError& error) {
            fuzz::broken("a body read from a line reads the same alone",
                         "'" + fuzz::printable(own) + "' is refused: " + error.what());
        }
    } catch (const NotationError&) {
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    // Processor time, not the wall clock: other programs on a busy machine
    // must not make an input look slow. A first run can also pay for memory
    // the sanitizers touch for the first time; a slow input is slow every
    // time, so the fastest of three runs is what must stay within the limit.
    std::clock_t fastest = std::numeric_limits<std::clock_t>::max();
    const std::clock_t limit = CLOCKS_PER_SEC / 100;  // 10 ms
    for (int run = 0; run < 3 && fastest > limit; ++run) {
        const std::clock_t start = std::clock();
        checkNotation(text);
        checkBody(text);
        fastest = std::min(fastest, std::clock() - start);
    }
    fuzz::require(fastest <= limit, "no input takes more than 10 ms",
                  "'" + fuzz::printable(text) + "' took "
                      + std::to_string(static_cast<long long>(fastest) * 1'000'000 / CLOCKS_PER_SEC) + " us");
    return 0;
}
