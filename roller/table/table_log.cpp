// The check of a whole chat log (table_log.h).
#include "table_log.h"

#include "verify.h"

#include <algorithm>
#include <limits>
#include <unordered_map>
#include <unordered_set>

namespace roller::table {

namespace {

using notation::NotationError;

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
    v1::Pledge pledge{};
    Word word{};                                     // the word in force for it
    std::unordered_set<std::string> earlierWords;    // the first 8 hex digits of words it was quoted under before
    std::unordered_set<std::uint64_t> shownNumbers;  // of its rolls before the reveal
    std::uint64_t highest = 0;                       // number shown
    bool revealed = false;
    bool keyMatches = false;
    v1::Key key{};
    std::uint64_t revealedRolls = 0;
};

// A roll line whose verdict waits for the end of the log.
struct RollEntry {
    std::string text;  // the protocol line as read
    v1::ReadRoll read;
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

    std::string keyId(std::string_view name, const v1::Pledge& pledge) const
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

    // Placeholder while the check of version 2 is written: its lines are not checked yet.
    template <class Line>
    void read(const Line&, const std::string&)
    {
    }

    void read(const v1::ReadPledge& pledge, const std::string&)
    {
        const std::string id = keyId(pledge.name, pledge.pledge);
        firstShown_.try_emplace(id, lineIndex_);
        // A pledge already quoted is a copy, not one to hold against the next quote.
        if (keyIndex_.count(id))
            pendingPledge_.erase(pledge.name);
        else
            pendingPledge_[pledge.name] = pledge.pledge;
    }

    void read(const v1::ReadTable& table, const std::string&)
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

    void read(const v1::ReadRoll& roll, const std::string& text)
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

    void read(const v1::ReadReveal& reveal, const std::string&)
    {
        const v1::Pledge pledge = v1::pledgeOf(reveal.name, reveal.key);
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
    std::unordered_map<std::string, v1::Pledge> pendingPledge_;        // name -> its last pledge line not yet quoted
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
    v1::RollStream stream(key.key, entry.word, entry.read.name, entry.read.roll);
    notation::Outcome outcome;
    try {
        outcome = notation::roll(*notation, stream);
    } catch (const NotationError& error) {
        return "does not match: " + entry.text + "; " + error.what();
    }
    if (entry.namesWordInForce && notation::shows(entry.read.shown, outcome))
        return "proven: " + entry.text;
    return "does not match: " + entry.text + "; the key gives: "
        + v1::rollLine(entry.read.name, entry.read.roll, entry.word, notation::recordBody(*notation, outcome));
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
