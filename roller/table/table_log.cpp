// The check of a chat log (table_log.h).
#include "table_log.h"

#include "verify.h"

#include <algorithm>
#include <cstring>
#include <istream>
#include <limits>
#include <map>
#include <optional>
#include <set>
#include <span>
#include <unordered_map>
#include <unordered_set>
#include <utility>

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

std::string startOf(const Word& word)
{
    return toHex(word).substr(0, 8);
}

// A pledge of a name, as one string: a name's pledges are told apart by both.
std::string pledgeId(std::string_view name, std::span<const std::uint8_t> pledge)
{
    std::string id(name);
    id += '=';
    id.append(reinterpret_cast<const char*>(pledge.data()), pledge.size());
    return id;
}

constexpr std::size_t none = std::numeric_limits<std::size_t>::max();

// The first character of a protocol line that a verdict could not show as itself, with its
// column: a byte that is not UTF-8, a control character, an invisible one; nullopt for none.
std::optional<std::string> unshown(std::string_view line)
{
    static const char digits[] = "0123456789ABCDEF";
    std::size_t column = 1;
    for (std::size_t i = 0; i < line.size(); ++column) {
        if (const auto byte = static_cast<unsigned char>(line[i]); byte >= 0x20 && byte < 0x7F) {
            ++i;  // printable ASCII, as nearly all of a record is
            continue;
        }
        const std::optional<Character> c = characterAt(line.substr(i));
        const std::string at = " at column " + std::to_string(column);
        if (!c || c->code < 0x20 || c->code == 0x7F || (c->code >= 0x80 && c->code <= 0x9F)) {
            const auto byte = static_cast<unsigned char>(line[i]);
            return std::string(c ? "the control character" : "the byte") + " \\x" + digits[byte >> 4]
                + digits[byte & 15] + at;
        }
        if (isInvisible(c->code)) {
            std::string hex;
            for (std::uint32_t code = c->code; code != 0 || hex.size() < 4; code >>= 4)
                hex.insert(hex.begin(), digits[code & 15]);
            return "the invisible character \\u" + hex + at;
        }
        i += c->length;
    }
    return std::nullopt;
}

// --- Version 2 ------------------------------------------------------------------------

// A chain of a game master's words, by its last line accepted.
struct WordChain {
    std::uint32_t number = 0;
    Word word{};
};

struct GameMaster {
    std::string name;
    std::string anchorLine;  // the first table line in force
    std::uint32_t anchorNumber = 0;
    std::vector<WordChain> chains;  // [0] from the anchor; the others from disputes
    bool disputed = false;
    std::set<std::string> wordStarts;                                        // of every word in force
    std::map<std::pair<std::uint32_t, Word>, std::set<std::string>> quoted;  // pledges quoted under each word
    std::unordered_set<std::string> voided;                                  // lines in force for nobody
};

// A secret line kept until a roll line opens it.
struct Candidate {
    std::string text;
    std::string wordStart;  // as the line names it
    Word word{};            // the word in force at its line
    Seal seal{};
    std::size_t order = 0;  // of its record in the log
};

// The lines shown for a number.
struct Shown {
    std::string first;   // the first line that counted, or the secret line opened
    std::string opened;  // the roll line that opened it
};

struct PledgeState {
    std::string name;
    std::string gameMaster;
    Word word{};  // in force
    std::string wordStart;
    std::set<std::string> earlierWords;    // starts of the words in force before
    std::set<std::string> claimed;         // starts of the words of second game masters' lines that quote it
    std::uint32_t known = 0;               // the highest number whose token is known
    Token knownToken{};                    // its token (the pledge for 0)
    std::map<std::uint32_t, Shown> shown;  // while it is its name's pledge
    std::map<std::uint32_t, std::vector<Candidate>> secrets;  // not opened yet
};

struct NameState {
    std::string gameMaster;
    std::size_t pledge = none;  // its pledge in force
};

// A roll made again from its token and the word in force.
struct Remade {
    std::string why;     // why the notation cannot be rolled, or empty
    std::string body;    // the record body the roll gives, as the program writes it
    std::string record;  // the roll line the roll gives
    bool shown = false;  // whether the line shows that roll
};

Remade remake(const ReadRoll& roll, const Word& word)
{
    notation::Notation parsed;
    try {
        parsed = notation::Notation::parse(roll.shown.notation);
    } catch (const NotationError& error) {
        return {"its notation " + quoted(roll.shown.notation, 40) + " cannot be rolled: " + error.what(), {}, {}};
    }
    RollStream stream(roll.token, word, roll.name, roll.roll);
    notation::Outcome outcome;
    try {
        outcome = notation::roll(parsed, stream);
    } catch (const NotationError& error) {
        return {error.what(), {}, {}};
    }
    std::string body = notation::recordBody(parsed, outcome);
    std::string record = rollLine(roll.name, roll.roll, word, roll.token, body);
    return {"", std::move(body), std::move(record), notation::shows(roll.shown, outcome)};
}

// --- Version 1 ------------------------------------------------------------------------

// A roll line whose verdict waits for its key.
struct V1Roll {
    std::string text;
    v1::ReadRoll read;
    Word word{};  // in force for its key at its line
    bool namesWordInForce = false;
    std::size_t order = 0;
};

// A key of the log: a player's pledge as a table quoted it.
struct V1Key {
    std::string name;
    v1::Pledge pledge{};
    Word word{};                                     // in force for it
    std::unordered_set<std::string> earlierWords;    // the first 8 hex digits of words it was quoted under before
    std::unordered_set<std::uint64_t> shownNumbers;  // of its rolls before the reveal
    std::uint64_t highest = 0;                       // number shown
    bool revealed = false;
    bool keyMatches = false;
    v1::Key key{};
    std::uint64_t revealedRolls = 0;
    std::vector<V1Roll> pending;  // rolls before the reveal
};

}  // namespace

class ChatLogCheck::State {
public:
    explicit State(std::function<void(const std::string&)> print)
        : print_(std::move(print))
    {
    }

    void read(std::string_view chatLine)
    {
        if (chatLine.size() > maxChatLine) {
            unreadable("a chat line longer than " + std::to_string(maxChatLine)
                       + " bytes cannot be read: " + quoted(chatLine.substr(0, 400), 40));
            return;
        }
        std::optional<FoundLine> found;
        try {
            found = findProtocolLine(chatLine);
        } catch (const LineError& error) {
            unreadable(error.what());
            return;
        }
        if (!found) {
            chat(chatLine);
            return;
        }
        const std::string_view own = chatLine.substr(found->position, found->length);
        if (const std::optional<std::string> what = unshown(own)) {
            unreadable(quoted(own) + " holds " + *what
                       + ", which no record holds: shown as it is in a verdict, it could change what the verdicts "
                         "show");
            return;
        }
        // Only the order of records matters, never their line numbers: chat between them changes nothing.
        ++order_;
        const std::string text(own);
        std::visit([&](const auto& line) { this->on(line, text); }, found->line);
    }

    LogReport finish();

private:
    void print(std::string line)
    {
        if (print_)
            print_(line);
        else
            lines_.push_back(std::move(line));
    }

    void finding(const std::string& name, const std::string& what, std::size_t& count)
    {
        print("finding: " + name + ": " + what);
        ++count;
    }

    void unreadable(const std::string& why)
    {
        print("no record read: " + why);
        ++counts_.unreadable;
    }

    void chat(std::string_view chatLine)
    {
        const Verification verification = verifyRecord(chatLine);
        switch (verification.verdict) {
        case Verification::Verdict::noRecord:
            if (const std::optional<std::string> why = lookAlike(chatLine)) {
                print("looks like a record but is not one: " + quoted(chatLine, 200) + "; " + *why);
                ++counts_.lookAlikes;
            } else {
                ++counts_.passedOver;
            }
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
        print(verdictLine(verification));
        if (!clockNoted_) {
            print("note: a clock record shows only that its throws follow from its reading; a reading can be "
                  "picked, so only table rolls are proof");
            clockNoted_ = true;
        }
    }

    // --- Version 2 --------------------------------------------------------------------

    void on(const ReadPledge&, const std::string&)
    {
        // A pledge counts once a table line quotes it.
    }

    void on(const ReadTable& table, const std::string& text);
    void accept(GameMaster& gm, const ReadTable& table);
    void on(const ReadRoll& roll, const std::string& text);
    void on(const ReadSecret& secret, const std::string& text);

    // The pledge in force for a name, or null (with the verdict said) when there is none.
    PledgeState* pledgeInForce(const std::string& name, const std::string& text)
    {
        const auto at = names_.find(name);
        if (at == names_.end() || at->second.pledge == none) {
            print("cannot be checked: " + text + "; no table line before it quotes a pledge of " + name);
            ++counts_.cannotBeChecked;
            return nullptr;
        }
        return &pledges_[at->second.pledge];
    }

    // Whether a roll of the pledge under the word `start` is disputed.
    bool disputed(const PledgeState& pledge, const std::string& start) const
    {
        const GameMaster& gm = gameMasters_[gameMasterIndex_.at(pledge.gameMaster)];
        return (gm.disputed && gm.wordStarts.count(start) > 0) || pledge.claimed.count(start) > 0;
    }

    std::string wordFinding(const PledgeState& pledge, std::uint32_t k, const std::string& named,
                            const std::string& inForce) const
    {
        return "roll #" + std::to_string(k) + " names " + (pledge.earlierWords.count(named) ? "the old" : "a foreign")
            + " word " + named + ", not " + inForce + ", the word in force";
    }

    // The verdict of a roll line that counts, made again under `word`; `wrong` is the word that a line
    // names in its place, if any.
    void rollVerdict(const ReadRoll& roll, const std::string& text, const PledgeState& pledge, const Word& word,
                     const std::string& wrong, const std::string& secretLine, std::vector<std::string>& findings)
    {
        const std::string secret = secretLine.empty() ? "" : " (rolled in secret: " + secretLine + ")";
        if (disputed(pledge, roll.wordStart)) {
            print("disputed: " + text + secret);
            ++counts_.disputed;
            return;
        }
        if (!wrong.empty())
            findings.push_back(wordFinding(pledge, roll.roll, wrong, startOf(word)));
        const Remade remade = remake(roll, word);
        if (!remade.why.empty()) {
            print("does not match: " + text + secret + "; " + remade.why);
            ++counts_.notMatching;
        } else if (remade.shown && wrong.empty()) {
            print("proven: " + text + secret);
            ++counts_.proven;
        } else {
            print("does not match: " + text + secret + "; the roll gives: " + remade.record);
            ++counts_.notMatching;
        }
    }

    // The candidate of #k that the roll line opens: the one sealed with its token and its record body as
    // written or, when the token is new (so that only the player can have written the line), failing
    // that, as the roll makes it (a secret opened with another record); none if none.
    static std::size_t sealed(const std::vector<Candidate>& candidates, const ReadRoll& roll, bool tokenIsNew)
    {
        const Seal written = sealOf(roll.token, roll.body);
        for (std::size_t c = 0; c < candidates.size(); ++c) {
            if (candidates[c].seal == written)
                return c;
        }
        if (!tokenIsNew)
            return none;
        for (std::size_t c = 0; c < candidates.size(); ++c) {
            const Remade remade = remake(roll, candidates[c].word);
            if (remade.why.empty() && sealOf(roll.token, remade.body) == candidates[c].seal)
                return c;
        }
        return none;
    }

    // Opens candidate `opened` of #k (none: the roll is a public one); the others are not the player's.
    void open(PledgeState& pledge, const ReadRoll& roll, const std::string& text, std::size_t opened,
              std::vector<std::string>& findings)
    {
        const auto secrets = pledge.secrets.find(roll.roll);
        const std::vector<Candidate>& candidates = secrets->second;
        if (opened != none) {
            const Candidate& secret = candidates[opened];
            // Both lines must name the word that was in force when the secret was rolled.
            const std::string inForce = startOf(secret.word);
            const std::string wrong = secret.wordStart != inForce ? secret.wordStart
                : roll.wordStart != inForce                       ? roll.wordStart
                                                                  : std::string();
            rollVerdict(roll, text, pledge, secret.word, wrong, secret.text, findings);
            pledge.shown[roll.roll] = {secret.text, text};
        } else {
            rollVerdict(roll, text, pledge, pledge.word, roll.wordStart != pledge.wordStart ? roll.wordStart : "", "",
                        findings);
            pledge.shown[roll.roll] = {text, ""};
        }
        for (std::size_t c = 0; c < candidates.size(); ++c) {
            if (c == opened)
                continue;
            print("not the player's: " + candidates[c].text + "; no roll #" + std::to_string(roll.roll) + " of "
                  + roll.name + " has its seal");
            ++counts_.notThePlayers;
        }
        pledge.secrets.erase(secrets);
    }

    void printFindings(const std::string& name, const std::vector<std::string>& findings)
    {
        for (const std::string& what : findings)
            finding(name, what, findingsV2_);
    }

    // --- Version 1 --------------------------------------------------------------------

    void on(const v1::ReadPledge& pledge, const std::string&)
    {
        const std::string id = pledgeId(pledge.name, pledge.pledge);
        firstShownV1_.try_emplace(id, order_);
        // A pledge already quoted is a copy, not one to hold against the next quote.
        if (keyIndexV1_.count(id))
            pendingPledgeV1_.erase(pledge.name);
        else
            pendingPledgeV1_[pledge.name] = pledge.pledge;
    }

    void on(const v1::ReadTable& table, const std::string& text);
    void on(const v1::ReadRoll& roll, const std::string& text);
    void on(const v1::ReadReveal& reveal, const std::string& text);

    void findingV1(const std::string& name, const std::string& what) { finding(name, what, findingsV1_); }

    void printV1(std::string line)
    {
        print(std::move(line));
        if (!v1Noted_) {
            print("note: a table of version 1 cannot tell the game master's table line from one that a player "
                  "posts, so only rolls of version 2 are proof");
            v1Noted_ = true;
        }
    }

    // The verdict of a roll whose key is revealed, or that waits for it.
    void settle(const V1Roll& entry, const V1Key& key)
    {
        std::optional<notation::Notation> parsed;
        try {
            parsed = notation::Notation::parse(entry.read.shown.notation);
        } catch (const NotationError& error) {
            notMatchingV1("does not match: " + entry.text + "; its notation " + quoted(entry.read.shown.notation, 40)
                          + " cannot be rolled: " + error.what());
            return;
        }
        if (!key.revealed) {
            printV1("awaiting the key: " + entry.text);
            ++counts_.awaiting;
            return;
        }
        if (!key.keyMatches) {
            notMatchingV1("does not match: " + entry.text + "; the key revealed for " + entry.read.name
                          + " does not match the pledge that the table quoted");
            return;
        }
        v1::RollStream stream(key.key, entry.word, entry.read.name, entry.read.roll);
        notation::Outcome outcome;
        try {
            outcome = notation::roll(*parsed, stream);
        } catch (const NotationError& error) {
            notMatchingV1("does not match: " + entry.text + "; " + error.what());
            return;
        }
        if (entry.namesWordInForce && notation::shows(entry.read.shown, outcome)) {
            printV1("matches its key (v1): " + entry.text);
            ++counts_.matchingV1;
            return;
        }
        notMatchingV1(
            "does not match: " + entry.text + "; the key gives: "
            + v1::rollLine(entry.read.name, entry.read.roll, entry.word, notation::recordBody(*parsed, outcome)));
    }

    void notMatchingV1(std::string line)
    {
        printV1(std::move(line));
        ++counts_.notMatchingV1;
    }

    // --- Both -------------------------------------------------------------------------

    void on(const ReadUnpledged&, const std::string& text)
    {
        print("nothing to check: " + text + " (rolled without a table)");
        ++counts_.unpledged;
    }

    std::function<void(const std::string&)> print_;
    std::vector<std::string> lines_;  // without print_
    std::size_t order_ = 0;           // of the record read
    LogCounts counts_;
    std::size_t findingsV1_ = 0;
    std::size_t findingsV2_ = 0;
    bool clockNoted_ = false;
    bool v1Noted_ = false;

    std::vector<GameMaster> gameMasters_;  // in the order first seen
    std::unordered_map<std::string, std::size_t> gameMasterIndex_;
    std::vector<PledgeState> pledges_;
    std::unordered_map<std::string, std::size_t> pledgeIndex_;  // name=pledge -> pledge
    std::unordered_map<std::string, NameState> names_;

    std::vector<V1Key> keysV1_;
    std::unordered_map<std::string, std::size_t> keyIndexV1_;        // name=pledge -> key
    std::unordered_map<std::string, std::size_t> currentV1_;         // name -> its key in force
    std::unordered_map<std::string, std::size_t> firstShownV1_;      // name=pledge -> the record it was first in
    std::unordered_map<std::string, std::size_t> wordFirstShownV1_;  // word -> the record it was first in
    std::unordered_map<std::string, v1::Pledge> pendingPledgeV1_;    // name -> its last pledge line not yet quoted
};

// --- Version 2: table lines ---------------------------------------------------------

void ChatLogCheck::State::on(const ReadTable& table, const std::string& text)
{
    const std::string& name = table.gameMaster;
    auto [index, added] = gameMasterIndex_.try_emplace(name, gameMasters_.size());
    if (added) {
        GameMaster gm;
        gm.name = name;
        gameMasters_.push_back(std::move(gm));
    }
    GameMaster& gm = gameMasters_[index->second];
    if (gm.voided.count(text)) {
        ++counts_.repeats;
        return;
    }
    const std::string number = "#" + std::to_string(table.number);
    const auto voided = [&](const std::string& what) {
        finding(name, what + ": " + text, findingsV2_);
        gm.voided.insert(text);
    };

    // Where it stands against the chains of G accepted so far.
    std::size_t extends = none;
    bool onChain = false;
    for (std::size_t c = 0; c < gm.chains.size() && extends == none && !onChain; ++c) {
        const WordChain& chain = gm.chains[c];
        if (table.number > chain.number) {
            if (follows(Chain::word, name, table.word, table.number - chain.number, chain.word))
                extends = c;
        } else {
            onChain = follows(Chain::word, name, chain.word, chain.number - table.number, table.word);
        }
    }
    if (onChain) {
        const auto quotedUnder = gm.quoted.find({table.number, table.word});
        const bool repeat = quotedUnder != gm.quoted.end()
            && std::all_of(table.pledges.begin(), table.pledges.end(), [&](const auto& quote) {
                                return quotedUnder->second.count(pledgeId(quote.first, quote.second)) > 0;
                            });
        if (repeat) {
            ++counts_.repeats;
            return;
        }
        voided("word " + number
               + " was out already, so this table line, which quotes other pledges under it, could be anyone's; "
                 "it is in force for nobody");
        return;
    }

    for (const auto& [player, pledge] : table.pledges) {
        const auto at = names_.find(player);
        if (at == names_.end() || at->second.gameMaster == name)
            continue;
        // The player may have joined this line, posted after another that took the pledge first.
        for (const auto& [other, otherPledge] : table.pledges) {
            if (const auto p = pledgeIndex_.find(pledgeId(other, otherPledge)); p != pledgeIndex_.end())
                pledges_[p->second].claimed.insert(startOf(table.word));
        }
        voided("a second game master: " + player + " is at " + at->second.gameMaster
               + "'s table already, so this table line is in force for nobody");
        return;
    }

    if (extends != none) {
        gm.chains[extends] = {table.number, table.word};
    } else if (gm.chains.empty()) {
        gm.chains.push_back({table.number, table.word});
        gm.anchorLine = text;
        gm.anchorNumber = table.number;
    } else if (table.number <= gm.anchorNumber) {
        print("dispute: two table lines of " + name + " follow from no earlier word of " + name + ": " + gm.anchorLine
              + " and " + text + "; one of them is not " + name + "'s, and rolls under either are disputed");
        ++counts_.disputes;
        gm.disputed = true;
        gm.chains.push_back({table.number, table.word});
    } else {
        voided("word " + number + " does not follow from " + name + "'s word #" + std::to_string(gm.chains[0].number)
               + ", so this table line is a forgery, in force for nobody");
        return;
    }
    accept(gm, table);
}

void ChatLogCheck::State::accept(GameMaster& gm, const ReadTable& table)
{
    const std::string start = startOf(table.word);
    gm.wordStarts.insert(start);
    std::set<std::string>& quoted = gm.quoted[{table.number, table.word}];
    for (const auto& [name, pledge] : table.pledges) {
        NameState& player = names_.try_emplace(name, NameState{gm.name}).first->second;
        const std::string id = pledgeId(name, pledge);
        auto [at, added] = pledgeIndex_.try_emplace(id, pledges_.size());
        if (added) {
            PledgeState state;
            state.name = name;
            state.gameMaster = gm.name;
            state.knownToken = pledge;
            pledges_.push_back(std::move(state));
        }
        PledgeState& state = pledges_[at->second];
        if (!state.wordStart.empty() && state.wordStart != start)
            state.earlierWords.insert(state.wordStart);
        state.word = table.word;
        state.wordStart = start;
        if (player.pledge != at->second) {
            // The pledge before it is done with: its rolls are no longer shown, only its secrets wait.
            if (player.pledge != none)
                pledges_[player.pledge].shown.clear();
            player.pledge = at->second;
        }
        quoted.insert(id);
    }
}

// --- Version 2: rolls -----------------------------------------------------------------

void ChatLogCheck::State::on(const ReadRoll& roll, const std::string& text)
{
    PledgeState* found = pledgeInForce(roll.name, text);
    if (!found)
        return;
    PledgeState& pledge = *found;
    const std::uint32_t k = roll.roll;
    std::vector<std::string> findings;

    if (k <= pledge.known) {
        // Anyone can work out this token from the token of #t: the line proves nothing of its writer.
        const auto shown = pledge.shown.find(k);
        if (shown != pledge.shown.end() && (text == shown->second.first || text == shown->second.opened)) {
            ++counts_.repeats;
            return;
        }
        if (const auto secrets = pledge.secrets.find(k); secrets != pledge.secrets.end()) {
            // A secret roll opened after a later roll: its seal, made while only the player knew the
            // token, is the proof.
            Link link = pledge.knownToken;
            for (std::uint32_t i = k; i < pledge.known; ++i)
                link = hashLink(Chain::roll, roll.name, link);
            const std::size_t opened = link == roll.token ? sealed(secrets->second, roll, false) : none;
            if (opened != none) {
                open(pledge, roll, text, opened, findings);
                printFindings(roll.name, findings);
                return;
            }
            print("not counted: " + text + "; roll #" + std::to_string(k)
                  + " was shown first as: " + secrets->second.front().text);
            ++counts_.notCounted;
            return;
        }
        if (shown != pledge.shown.end())
            print("not counted: " + text + "; roll #" + std::to_string(k)
                  + " was shown first as: " + shown->second.first);
        else
            print("not counted: " + text + "; roll #" + std::to_string(k) + " came after #"
                  + std::to_string(pledge.known));
        ++counts_.notCounted;
        return;
    }

    if (!follows(Chain::roll, roll.name, roll.token, k - pledge.known, pledge.knownToken)) {
        print("not the player's: " + text + "; its token does not follow from " + roll.name + "'s pledge");
        ++counts_.notThePlayers;
        return;
    }
    // The numbers between that no secret line claimed were rolled and never shown.
    for (std::uint32_t j = pledge.known + 1; j < k;) {
        if (pledge.secrets.count(j)) {
            ++j;
            continue;
        }
        std::uint32_t last = j;
        while (last + 1 < k && !pledge.secrets.count(last + 1))
            ++last;
        findings.push_back(numbers(j, last) + (last > j ? " are" : " is") + " missing before #" + std::to_string(k));
        j = last + 1;
    }
    pledge.known = k;
    pledge.knownToken = roll.token;
    if (const auto secrets = pledge.secrets.find(k); secrets != pledge.secrets.end()) {
        open(pledge, roll, text, sealed(secrets->second, roll, true), findings);
    } else {
        rollVerdict(roll, text, pledge, pledge.word, roll.wordStart != pledge.wordStart ? roll.wordStart : "", "",
                    findings);
        pledge.shown[k] = {text, ""};
    }
    printFindings(roll.name, findings);
}

void ChatLogCheck::State::on(const ReadSecret& secret, const std::string& text)
{
    PledgeState* found = pledgeInForce(secret.name, text);
    if (!found)
        return;
    PledgeState& pledge = *found;
    const std::uint32_t k = secret.roll;
    const auto secrets = pledge.secrets.find(k);
    const bool repeat = secrets != pledge.secrets.end()
        && std::any_of(secrets->second.begin(), secrets->second.end(),
                       [&](const Candidate& c) { return c.text == text; });
    if (k <= pledge.known) {
        // Its token was out already: anyone could seal any record with it.
        const auto shown = pledge.shown.find(k);
        if (repeat || (shown != pledge.shown.end() && text == shown->second.first)) {
            ++counts_.repeats;
            return;
        }
        std::string why = "came after #" + std::to_string(pledge.known);
        if (secrets != pledge.secrets.end())
            why = "was shown first as: " + secrets->second.front().text;
        else if (shown != pledge.shown.end())
            why = "was shown first as: " + shown->second.first;
        print("not counted: " + text + "; roll #" + std::to_string(k) + " " + why);
        ++counts_.notCounted;
        return;
    }
    if (repeat) {
        ++counts_.repeats;
        return;
    }
    pledge.secrets[k].push_back({text, secret.wordStart, pledge.word, secret.seal, order_});
}

// --- Version 1 --------------------------------------------------------------------------

void ChatLogCheck::State::on(const v1::ReadTable& table, const std::string&)
{
    const std::string word = toHex(table.word);
    const auto wordShown = wordFirstShownV1_.find(word);
    for (const auto& [name, pledge] : table.pledges) {
        const std::string id = pledgeId(name, pledge);
        const auto pledgeShown = firstShownV1_.find(id);
        if (wordShown != wordFirstShownV1_.end()
            && (pledgeShown == firstShownV1_.end() || pledgeShown->second > wordShown->second))
            findingV1(name,
                      "late pledge: " + toHex(pledge).substr(0, 8) + "... was first shown after the word "
                          + word.substr(0, 8)
                          + " was out, so its key may have been found for that word; a new pledge "
                            "takes a new word");
        if (const auto pending = pendingPledgeV1_.find(name); pending != pendingPledgeV1_.end()) {
            if (pending->second != pledge)
                findingV1(name,
                          "edited pledge: the pledge line shows " + toHex(pending->second).substr(0, 8)
                              + "..., but the table quotes " + toHex(pledge).substr(0, 8) + "...");
            pendingPledgeV1_.erase(pending);
        }
        firstShownV1_.try_emplace(id, order_);

        auto [at, added] = keyIndexV1_.try_emplace(id, keysV1_.size());
        if (added) {
            V1Key state;
            state.name = name;
            state.pledge = pledge;
            state.word = table.word;
            keysV1_.push_back(std::move(state));
        } else if (V1Key& state = keysV1_[at->second]; state.word != table.word) {
            state.earlierWords.insert(toHex(state.word).substr(0, 8));
            state.word = table.word;
        }
        currentV1_[name] = at->second;
    }
    wordFirstShownV1_.try_emplace(word, order_);
}

void ChatLogCheck::State::on(const v1::ReadRoll& roll, const std::string& text)
{
    // Its verdict comes first, then what the line shows about its player.
    const std::string number = "roll #" + std::to_string(roll.roll);
    const auto current = currentV1_.find(roll.name);
    if (current == currentV1_.end()) {
        notMatchingV1("does not match: " + text + "; no table line before it quotes a pledge of " + roll.name);
        findingV1(roll.name,
                  number + " names the word " + roll.wordStart + ", but no table line before it quotes a pledge of "
                      + roll.name);
        return;
    }
    V1Key& key = keysV1_[current->second];
    if (key.revealed) {
        notMatchingV1("does not match: " + text + "; " + roll.name
                      + "'s key was revealed before it, so anyone could make it");
        findingV1(roll.name, number + " comes after the key was revealed");
        return;
    }
    const std::string inForce = toHex(key.word).substr(0, 8);
    key.pending.push_back({text, roll, key.word, roll.wordStart == inForce, order_});
    if (roll.wordStart != inForce) {
        if (key.earlierWords.count(roll.wordStart))
            findingV1(roll.name,
                      number + " names the old word " + roll.wordStart + ", not " + inForce + ", the word in force");
        else
            findingV1(roll.name,
                      number + " names a foreign word " + roll.wordStart + ", not " + inForce + ", the word in force");
    }
    if (!key.shownNumbers.insert(roll.roll).second)
        findingV1(roll.name, number + " is shown again: a roll's number is used once");
    else if (roll.roll - 1 > key.highest)  // roll.roll is at least 1
        findingV1(roll.name,
                  numbers(key.highest + 1, roll.roll - 1) + (roll.roll - 1 - key.highest > 1 ? " are" : " is")
                      + " missing before #" + std::to_string(roll.roll));
    else if (roll.roll < key.highest)
        findingV1(roll.name, number + " is shown after #" + std::to_string(key.highest));
    key.highest = std::max(key.highest, roll.roll);
}

void ChatLogCheck::State::on(const v1::ReadReveal& reveal, const std::string&)
{
    const v1::Pledge pledge = v1::pledgeOf(reveal.name, reveal.key);
    std::size_t index = none;
    bool matches = false;
    if (const auto known = keyIndexV1_.find(pledgeId(reveal.name, pledge)); known != keyIndexV1_.end()) {
        index = known->second;
        matches = true;
    } else if (const auto current = currentV1_.find(reveal.name); current != currentV1_.end()) {
        index = current->second;
    } else {
        findingV1(reveal.name, "a key is revealed, but no table line before it quotes a pledge of " + reveal.name);
        return;
    }
    V1Key& key = keysV1_[index];
    if (key.revealed) {
        if (key.key != reveal.key || key.revealedRolls != reveal.rolls)
            findingV1(reveal.name, "the key is revealed a second time, differently; the first reveal stands");
        return;
    }
    key.revealed = true;
    key.keyMatches = matches;
    key.key = reveal.key;
    key.revealedRolls = reveal.rolls;
    // The rolls that waited for this key, in their order.
    for (const V1Roll& entry : key.pending)
        settle(entry, key);
    key.pending.clear();
    key.pending.shrink_to_fit();
    if (!matches)
        findingV1(reveal.name,
                  "the revealed key does not match the pledge " + toHex(key.pledge).substr(0, 8)
                      + "... that the table quoted");
    if (reveal.rolls > key.highest)
        findingV1(reveal.name,
                  numbers(key.highest + 1, reveal.rolls) + (reveal.rolls > key.highest + 1 ? " were" : " was")
                      + " made but never shown (the reveal counts " + plural(reveal.rolls, "roll", "rolls") + ")");
    else if (reveal.rolls < key.highest)
        findingV1(reveal.name,
                  "the reveal counts " + plural(reveal.rolls, "roll", "rolls") + ", but roll #"
                      + std::to_string(key.highest) + " was shown");
}

// --- The end of the log -----------------------------------------------------------------

LogReport ChatLogCheck::State::finish()
{
    // What waited for the end, in the order of its lines.
    std::vector<std::pair<std::size_t, std::string>> secrets;
    for (const PledgeState& pledge : pledges_) {
        for (const auto& [k, candidates] : pledge.secrets) {
            for (const Candidate& candidate : candidates)
                secrets.emplace_back(candidate.order, candidate.text);
        }
    }
    std::sort(secrets.begin(), secrets.end());
    for (const auto& [order, text] : secrets) {
        print("still secret: " + text);
        ++counts_.stillSecret;
    }
    std::vector<std::pair<const V1Roll*, const V1Key*>> waiting;
    for (const V1Key& key : keysV1_) {
        for (const V1Roll& entry : key.pending)
            waiting.emplace_back(&entry, &key);
    }
    std::sort(waiting.begin(), waiting.end(),
              [](const auto& a, const auto& b) { return a.first->order < b.first->order; });
    for (const auto& [entry, key] : waiting)
        settle(*entry, *key);

    LogReport report;
    counts_.findings = findingsV1_ + findingsV2_;
    const LogCounts& c = counts_;
    if (c.proven + c.notMatching + c.notThePlayers + c.notCounted + c.disputed + c.cannotBeChecked + c.stillSecret
            + c.disputes + findingsV2_
        > 0)
        report.summary.push_back(
            "table rolls: " + std::to_string(c.proven) + " proven, " + std::to_string(c.notMatching) + " not matching, "
            + std::to_string(c.notThePlayers) + " not the player's, " + std::to_string(c.notCounted) + " not counted, "
            + std::to_string(c.disputed) + " disputed, " + std::to_string(c.cannotBeChecked)
            + " that cannot be checked, " + std::to_string(c.stillSecret) + " still secret; "
            + plural(findingsV2_, "finding", "findings") + ", " + plural(c.disputes, "dispute", "disputes"));
    std::string masters;
    for (const GameMaster& gm : gameMasters_) {
        // One whose every table line was in force for nobody (a second game master, a forger's
        // name) is named too, so that the table sees who else posted table lines.
        if (gm.chains.empty()) {
            masters += (masters.empty() ? "" : ", ") + gm.name + " (no table line in force)";
            continue;
        }
        std::uint32_t last = 0;
        for (const WordChain& chain : gm.chains)
            last = std::max(last, chain.number);
        masters += (masters.empty() ? "" : ", ") + gm.name + " at word #" + std::to_string(last)
            + (gm.disputed ? " (disputed)" : "");
    }
    if (!masters.empty())
        report.summary.push_back("game masters: " + masters);
    if (c.matchingV1 + c.notMatchingV1 + c.awaiting + findingsV1_ > 0)
        report.summary.push_back("table rolls of version 1: "
                                 + plural(c.matchingV1, "matching its key", "matching their keys") + ", "
                                 + std::to_string(c.notMatchingV1) + " not matching, " + std::to_string(c.awaiting)
                                 + " awaiting the key; " + plural(findingsV1_, "finding", "findings"));
    if (c.clockMatching + c.clockNotMatching > 0)
        report.summary.push_back("clock records: "
                                 + plural(c.clockMatching, "matching its reading", "matching their readings") + ", "
                                 + std::to_string(c.clockNotMatching) + " not matching");
    if (c.unpledged > 0)
        report.summary.push_back("unpledged rolls, nothing to check: " + std::to_string(c.unpledged));
    std::string lines = "lines: " + std::to_string(c.unreadable) + " unreadable, ";
    if (c.lookAlikes > 0)
        lines += plural(c.lookAlikes, "looking like a record", "looking like records") + ", ";
    if (c.repeats > 0)
        lines += plural(c.repeats, "record pasted again", "records pasted again") + " and passed over, ";
    report.summary.push_back(lines + std::to_string(c.passedOver) + " without a record passed over");

    if (c.notMatching + c.notThePlayers + c.notCounted + c.disputed + c.cannotBeChecked + c.disputes + c.findings
            + c.notMatchingV1 + c.clockNotMatching
        > 0)
        report.exitStatus = 1;
    else if (c.unreadable + c.lookAlikes > 0)
        report.exitStatus = 2;
    else if (c.stillSecret + c.awaiting > 0)
        report.exitStatus = 4;
    report.counts = counts_;
    report.lines = std::move(lines_);
    return report;
}

ChatLogCheck::ChatLogCheck(std::function<void(const std::string&)> print)
    : state_(std::make_unique<State>(std::move(print)))
{
}

ChatLogCheck::~ChatLogCheck() = default;

void ChatLogCheck::read(std::string_view chatLine)
{
    state_->read(chatLine);
}

LogReport ChatLogCheck::finish()
{
    return state_->finish();
}

LogReport verifyChatLog(std::string_view log)
{
    ChatLogCheck check;
    forEachLine(log, [&](std::string_view line) { check.read(line); });
    return check.finish();
}

LogReport verifyChatStream(std::istream& in, const std::function<void(const std::string&)>& print,
                           const std::function<void()>& waiting)
{
    ChatLogCheck check(print);
    // Bytes past the longest line are dropped: two more than it tell a longer line, its CR dropped.
    constexpr std::size_t kept = maxChatLine + 2;
    std::string line;
    bool open = false;  // a line has begun
    const auto end = [&] {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        check.read(line);
        line.clear();
        open = false;
    };
    std::vector<char> chunk(1 << 16);
    for (;;) {
        std::streamsize got = in.readsome(chunk.data(), static_cast<std::streamsize>(chunk.size()));
        if (got <= 0) {
            if (!in)
                break;
            if (waiting)
                waiting();
            const int c = in.get();
            if (c == std::char_traits<char>::eof())
                break;
            chunk[0] = static_cast<char>(c);
            got = 1;
        }
        std::string_view bytes(chunk.data(), static_cast<std::size_t>(got));
        while (!bytes.empty()) {
            const std::size_t lf = bytes.find('\n');
            const std::string_view part = bytes.substr(0, lf);
            if (line.size() < kept)
                line.append(part.substr(0, kept - line.size()));
            open = open || !part.empty();
            if (lf == std::string_view::npos)
                break;
            end();
            bytes.remove_prefix(lf + 1);
        }
    }
    if (open)
        end();
    return check.finish();
}

}  // namespace roller::table
