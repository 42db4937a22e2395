// Checking whole chat logs. Games played with the real writers and real keys,
// clean and with one fault at a time, each with the findings, verdicts and
// exit status it must give, and chat between the records changing none of
// them: of version 2, three players and the game master's secret rolls over
// two words, with the attacks a player or an onlooker can make; of version 1,
// the games played before it, as they were checked. Then the example game,
// the check line by line as the log comes, and the log read from a stream.
#include "dice_notation.h"
#include "table.h"
#include "table_example.h"
#include "table_log.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <functional>
#include <map>
#include <memory>
#include <ostream>
#include <sstream>
#include <streambuf>
#include <string>
#include <vector>

namespace {

using namespace roller::table;
namespace notation = roller::notation;

// The ending follows every line, the last one included, and an empty list gives an empty text. The
// tests with Windows line endings count on this: they join with CR LF and then cut the final two
// bytes, to get a log whose last line has no ending.
std::string join(const std::vector<std::string>& lines, std::string_view ending = "\n")
{
    std::string text;
    for (const std::string& line : lines)
        text += line + std::string(ending);
    return text;
}

// The protocol line inside a chat line.
std::string record(std::string_view chatLine)
{
    // Cuts the record out by the position and length that the finder reports, so a sender's prefix
    // and a trailing " gg" fall away and the rest can be compared with a verdict. A line in which
    // nothing is found comes back whole. The finder throws LineError for a line that begins like a
    // record and cannot be read, so callers that scan damaged logs catch it.
    const auto found = findProtocolLine(chatLine);
    return found ? std::string(chatLine.substr(found->position, found->length)) : std::string(chatLine);
}

std::size_t indexOf(const std::vector<std::string>& lines, std::string_view needle)
{
    // Takes the first line that holds the needle anywhere in it. Needles for rolls end with a
    // space, as in "brindice roll Mira #2 ", so that #2 is not found in #20. Once a case has
    // inserted a line that also holds the needle, the first hit may be the inserted one, so the
    // order of lookups and insertions matters.
    const auto at = std::find_if(lines.begin(), lines.end(),
                                 [&](const std::string& line) { return line.find(needle) != std::string::npos; });
    // A case that looks for a line the game does not hold stops here with its needle named,
    // instead of handing back an index past the end that the caller would then write through.
    if (at == lines.end())
        throw std::logic_error("no line holds '" + std::string(needle) + "'");
    return static_cast<std::size_t>(at - lines.begin());
}

void insertAt(std::vector<std::string>& lines, std::size_t at, const std::string& line)
{
    // The new line gets the index "at", and the line that stood there moves to at + 1, with
    // everything after it. That is why the cases read the line they aimed at from at + 1 after
    // inserting before it. An index equal to the size appends; a larger one is not allowed.
    lines.insert(lines.begin() + static_cast<long>(at), line);
}

std::vector<std::string> findingsOf(const LogReport& report)
{
    // Keeps the findings in the order of the report, since the tests compare the whole list. The
    // search from position 0 backwards asks whether the line starts with the prefix, so a verdict
    // that quotes the word further in is not taken for a finding.
    std::vector<std::string> findings;
    for (const std::string& line : report.lines) {
        if (line.rfind("finding: ", 0) == 0)
            findings.push_back(line);
    }
    return findings;
}

std::string shown(const LogReport& report)
{
    // Serves the failure messages: the tests attach it to their checks, so that a wrong count
    // comes with the verdicts it was counted from.
    std::string text;
    for (const std::string& line : report.lines)
        text += "  " + line + "\n";
    for (const std::string& line : report.summary)
        text += "  " + line + "\n";
    return text + "  exit status " + std::to_string(report.exitStatus);
}

// The line that a real record becomes with its total raised by one.
std::string withTotalRaised(const std::string& line)
{
    // The last " = " stands before the total, also when the throws are written out between two of
    // them. The number ends at the next space or at the end of the line, and what follows it is
    // kept: "1d20 = 13 gg" becomes "1d20 = 14 gg". Where no space follows, as in an opened secret,
    // the search gives npos, the overlong length is clamped by substr, and nothing is put back
    // after the number.
    const std::size_t equals = line.rfind(" = ");
    const std::size_t end = line.find(' ', equals + 3);
    const long total = std::stol(line.substr(equals + 3, end - equals - 3));
    return line.substr(0, equals + 3) + std::to_string(total + 1) + (end == std::string::npos ? "" : line.substr(end));
}

// Chat without a record in it, nor anything that looks like one.
const std::vector<std::string> noise{"",
                                     "[20:30] Tor: brb",
                                     "brindice rolls are fun",
                                     "Mira: is brindice table ready?",
                                     "lol\r",
                                     "3 dice of 6 at noon",
                                     "  ",
                                     "[20:31] GM: brindice",
                                     "Ann: Brindice says my secret is safe"};

// The log with a line of chat before each line and after the last.
std::vector<std::string> withChat(const std::vector<std::string>& lines)
{
    // For n lines this gives 2n + 1, with n + 1 of them chat. The tests that compare counts take
    // exactly that number off the passed-over lines, so the two have to change together.
    std::vector<std::string> noisy;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        noisy.push_back(noise[i % noise.size()]);
        noisy.push_back(lines[i]);
    }
    noisy.push_back(noise[0]);
    return noisy;
}

// Each case by its own name, words joined by '_': "a forged total" is "a_forged_total".
template <class Info>
std::string caseName(const Info& info)
{
    // GoogleTest accepts letters, digits and underscores in these names and wants them unique
    // within a suite. A run of other characters becomes one underscore and leading ones are
    // dropped, so two cases whose names differ in punctuation alone would collide.
    std::string name;
    for (const char c : std::string(info.param.name)) {
        // The cast keeps a byte above 127 from reaching isalnum as a negative number, for which
        // its behaviour is undefined.
        if (std::isalnum(static_cast<unsigned char>(c)))
            name += c;
        else if (!name.empty() && name.back() != '_')
            name += '_';
    }
    return name;
}

// === Version 2 =========================================================================

namespace v2log {

const std::string master = "Ansel";

// Every link of a chain, worked out once.
const ChainLinks& linksOf(Chain chain, const std::string& name, const Key& key)
{
    // The tests ask for the same words and tokens over and over, so each set of links is kept for
    // the whole run under its chain, name and key. The kind of chain is part of the id, because
    // one name and key may serve both kinds. The references handed out stay valid until the
    // program ends, since entries are not removed.
    static std::map<std::string, std::unique_ptr<ChainLinks>> made;
    const std::string id = (chain == Chain::roll ? "roll " : "word ") + name + " " + toHex(key);
    auto& links = made[id];
    if (!links)
        links = std::make_unique<ChainLinks>(chain, name, key);
    return *links;
}

// The words of the game master, and of another who posts a table line.
Word word(std::uint32_t n, const std::string& gameMaster = master)
{
    // The game master has the key of the example game, and anyone else who posts a table line
    // shares one other key. The chain is made with the name too, so the name passed here must be
    // the one the table line is written for. The number indexes the chain directly: word #1 is
    // link 1.
    return linksOf(Chain::word, gameMaster, gameMaster == master ? exampleGameMasterKey() : keyFrom(0xa0))[n];
}

Key keyOf(const std::string& name)
{
    // Eve and Bo have keys although the clean game does not quote them: the cases need tokens and
    // pledges of theirs that are well formed. A name missing here makes at() throw, so a misspelt
    // player fails at once.
    static const std::map<std::string, Key> keys{{"Mira", exampleKey()}, {"Ansel-secret", exampleSecretKey()},
                                                 {"Tor", keyFrom(0x40)}, {"Ann", keyFrom(0x50)},
                                                 {"Eve", keyFrom(0x70)}, {"Bo", keyFrom(0x80)}};
    return keys.at(name);
}

Token token(const std::string& name, std::uint32_t k, const Key& key)
{
    // Link k of the roll chain is the token of roll k. The key is passed in so that a renewed
    // pledge and a made-up token come from the same function as the real ones.
    return linksOf(Chain::roll, name, key)[k];
}

Token token(const std::string& name, std::uint32_t k)
{
    return token(name, k, keyOf(name));
}

Pledge pledge(const std::string& name)
{
    // The pledge is link 0 of the same chain the tokens come from, which is why the rolls are
    // numbered from 1, and why a token can be judged against a pledge posted before it.
    return token(name, 0);
}

std::string start(const Word& word)
{
    // Eight hex digits, the first four bytes. Roll lines and secret lines name their word by this
    // much of it, and the findings about an old or foreign word quote the same digits.
    return toHex(word).substr(0, 8);
}

// The body that a token gives for roll k of a name under a word.
std::string bodyOf(const std::string& name, const Token& token, std::uint32_t k, const Word& word,
                   std::string_view what)
{
    // The stream is built anew from the token, word, name and number, so the same four give the
    // same dice on every call. That lets a case write down what the checker should say the roll
    // gives. The result is the part of a roll line after the colon, for instance "1d20 = 20".
    RollStream stream(token, word, name, k);
    const auto parsed = notation::Notation::parse(what);
    return notation::recordBody(parsed, notation::roll(parsed, stream));
}

// The roll line of roll k of a name, with its own token.
std::string rolled(const std::string& name, std::uint32_t k, const Word& word, std::string_view what)
{
    // The token and the body agree with each other by construction. When a case passes a word that
    // is not in force, the word is therefore the one thing wrong with the line.
    return rollLine(name, k, word, token(name, k), bodyOf(name, token(name, k), k, word, what));
}

// All the players' pledges, for a table line.
std::vector<std::pair<std::string, Pledge>> everyone()
{
    // These must stay the same players in the same order as the list that the clean game's table
    // steps quote: some expected findings are built from this list and compared, as text, with
    // table lines that were played from the other.
    return {{"Mira", pledge("Mira")},
            {"Tor", pledge("Tor")},
            {"Ann", pledge("Ann")},
            {"Ansel-secret", pledge("Ansel-secret")}};
}

// --- A game, as a script of steps played with the real writers ----------------------

struct Step {
    // The kinds hiddenRoll and renew change the player's state without writing a line; each of the
    // others writes exactly one. A hidden roll uses up a number, which is how a case makes a gap.
    enum Kind { pledge, table, roll, hiddenRoll, secret, open, renew, chat } kind;
    std::string who{};    // the player; for a table, the players it quotes
    std::uint32_t n = 0;  // table: its word's number; roll: the word's number, 0 for the one in force;
                          // open: the roll's number
    std::string text{};   // roll and secret: the notation; chat: the line
};

// What play keeps for one player while it walks the script. The next number starts at 1, because
// link 0 of the chain is the pledge, and the word stays 0 until a table step quotes the player.
struct Player {
    Key key;
    std::uint32_t next = 1;
    std::uint32_t word = 0;                                                    // the number of the word in force for it
    std::map<std::uint32_t, std::pair<std::uint32_t, std::string>> secrets{};  // k -> its word and body
};

// The steps run in the order of the log. The players are looked up by name and carry the state
// that the steps change, so a new player has to be entered here before a step pledges, quotes or
// rolls for them.
struct Script {
    std::vector<Step> steps;
    std::map<std::string, Player> players;
};

// Takes the script by value, because playing moves the roll numbers, words, keys and secrets of
// its players. The lines come out in step order, and a case can then damage them knowing that they
// were right when written.
std::vector<std::string> play(Script script)
{
    std::vector<std::string> lines;
    for (const Step& step : script.steps) {
        // This is null for a chat step and for a table that quotes several players, since "who" is
        // then no single name, and those branches do not use it. The branches for pledges, rolls,
        // secrets, openings and renewals do, so their player must be in the script.
        Player* player = script.players.count(step.who) ? &script.players.at(step.who) : nullptr;
        switch (step.kind) {
        case Step::pledge:
            lines.push_back("[20:01] " + step.who + ": " + pledgeLine(step.who, token(step.who, 0, player->key)));
            break;
        case Step::table: {
            std::vector<std::pair<std::string, Pledge>> pledges;
            std::istringstream names(step.who);
            for (std::string name; names >> name;) {
                // Quoting a player also puts the word in force for that player. Rolls that follow
                // without a word number of their own are made under it, and a player left out of a
                // table line stays under the earlier word.
                Player& quoted = script.players.at(name);
                pledges.emplace_back(name, token(name, 0, quoted.key));
                quoted.word = step.n;
            }
            lines.push_back("[20:02] " + master + ": " + tableLine(master, step.n, word(step.n), pledges));
            break;
        }
        case Step::roll:
        case Step::hiddenRoll: {
            // The number is taken whether or not the line is posted. With Mira's second roll
            // hidden, her lines go from #1 to #3 and the checker has a gap to find.
            const std::uint32_t k = player->next++;
            // Zero means the word in force. A case that sets another number makes the player roll
            // under that word, dice included, so the line agrees with itself and is wrong in its
            // word alone.
            const Word w = word(step.n != 0 ? step.n : player->word);
            const Token t = token(step.who, k, player->key);
            // The trailing " gg" stands for a player who types on after pasting. It shows that the
            // end of the record is found in the line and not taken to be the end of the text.
            if (step.kind == Step::roll)
                lines.push_back(step.who + ": " + rollLine(step.who, k, w, t, bodyOf(step.who, t, k, w, step.text))
                                + " gg");
            break;
        }
        case Step::secret: {
            // A secret roll draws from the same counter as an open one, so the name's numbers run
            // on through both.
            const std::uint32_t k = player->next++;
            const Token t = token(step.who, k, player->key);
            const std::string body = bodyOf(step.who, t, k, word(player->word), step.text);
            // The word number is kept with the body because a new table may come before the
            // opening. The clean game does this: secret #1 is sealed under word 1 and opened after
            // word 2 is in force, and it must still be opened under word 1.
            player->secrets[k] = {player->word, body};
            lines.push_back("[20:20] " + master + ": " + secretLine(step.who, k, word(player->word), sealOf(t, body)));
            break;
        }
        case Step::open: {
            // An opening is an ordinary roll line with the token and the body that were sealed. A
            // number that was not rolled in secret makes at() throw.
            const auto& [w, body] = player->secrets.at(step.n);
            lines.push_back("[22:00] " + master + ": "
                            + rollLine(step.who, step.n, word(w), token(step.who, step.n, player->key), body));
            break;
        }
        case Step::renew:
            // The new key means a new chain and a new pledge, so the numbers start again at 1.
            // Nothing is posted here and the word is left alone: a pledge step and a table step
            // have to follow before the next roll can be proven. Secrets of the old key must be
            // opened before this step, as an opening takes its token from the current key.
            player->key = keyFrom(0x60);
            player->next = 1;
            break;
        case Step::chat:
            lines.push_back(step.text);
            break;
        }
    }
    return lines;
}

// Counts from 1, and counts only steps whose kind and name both match. For a table, the name is
// the whole list of quoted players as it was written. The second roll of Mira in the clean game is
// her 4d6dl1. A step that has been turned into a hidden roll no longer counts as a roll.
std::size_t stepOf(const Script& script, Step::Kind kind, std::string_view who, int nth = 1)
{
    for (std::size_t i = 0; i < script.steps.size(); ++i) {
        if (script.steps[i].kind == kind && script.steps[i].who == who && --nth == 0)
            return i;
    }
    throw std::logic_error("no such step");
}

// The names are split at the spaces when a table step is played. The string also serves as the
// name by which the cases look for a table step.
const std::string all = "Mira Tor Ann Ansel-secret";

// Three players and the game master's secret rolls over two words: the second
// word starts a new scene, and the secret rolls are opened at the end.
Script cleanGame()
{
    // Ten rolls in all: three of Mira, three of Tor, two of Ann and two in secret. The tallies of
    // the cases are parts of this ten, so a roll added here changes nearly every expected count.
    Script script;
    for (const char* name : {"Mira", "Tor", "Ann", "Ansel-secret"})
        script.players[name] = {keyOf(name)};
    // The cases lean on this order. Lines are found by a player's roll number, one case inserts at
    // a fixed index just after the first table line, and two cases swap the last two steps, which
    // have to stay the two openings.
    script.steps = {
        {Step::chat, "", 0, "[20:00] Ansel: pledges, please"},
        {Step::pledge, "Mira"},
        {Step::pledge, "Tor"},
        {Step::pledge, "Ann"},
        {Step::pledge, "Ansel-secret"},
        {Step::table, all, 1},
        {Step::roll, "Mira", 0, "1d20"},
        {Step::roll, "Tor", 0, "3d6"},
        {Step::chat, "", 0, "[20:06] Tor: ouch"},
        {Step::roll, "Ann", 0, "1d100"},
        {Step::secret, "Ansel-secret", 0, "1d20"},
        {Step::roll, "Mira", 0, "4d6dl1"},
        {Step::roll, "Tor", 0, "2d20kh1+5"},
        {Step::table, all, 2},
        {Step::roll, "Mira", 0, "10d6!"},
        {Step::secret, "Ansel-secret", 0, "1d20+3"},
        {Step::roll, "Ann", 0, "25d6"},
        {Step::roll, "Tor", 0, "1d12"},
        {Step::open, "Ansel-secret", 1},
        {Step::open, "Ansel-secret", 2},
    };
    return script;
}

// A player who rolls a pledge's 999 rolls, and then makes a new pledge.
Script usedUpPledge(bool renewed)
{
    // 999 is the number of rolls one pledge serves. The odd rolls are 1d20 and the even ones 3d6.
    // With a renewal there is one roll more under the new pledge, which makes the 1000 proven
    // rolls that its case expects.
    Script script;
    script.players["Mira"] = {keyOf("Mira")};
    script.steps = {{Step::pledge, "Mira"}, {Step::table, "Mira", 1}};
    for (int k = 1; k <= 999; ++k)
        script.steps.push_back({Step::roll, "Mira", 0, k % 2 ? "1d20" : "3d6"});
    // The order is needed: the key has to change before the pledge is posted, and the table line
    // must quote the new pledge, under a new word, before the player rolls #1 again.
    if (renewed) {
        script.steps.push_back({Step::renew, "Mira"});
        script.steps.push_back({Step::pledge, "Mira"});
        script.steps.push_back({Step::table, "Mira", 2});
        script.steps.push_back({Step::roll, "Mira", 0, "1d20"});
    }
    return script;
}

// A word of a player's own under which roll k gives what they want.
Word luckyWord(const std::string& name, std::uint32_t k, std::string_view what, std::string_view wanted)
{
    // Tries words made from one-byte seeds until the player's own token gives the wanted body. The
    // counter runs through 256 seeds and then repeats, so the wanted result has to be a likely
    // one, such as a 20 on a d20. The search is the same each time, so a case gets the same word
    // in its lines and in its expected findings.
    for (std::uint8_t seed = 0;; ++seed) {
        const Word w = keyFrom(seed);
        if (bodyOf(name, token(name, k), k, w, what) == wanted)
            return w;
    }
}

// A token of another key, that no roll of the player has.
Token madeUp(const std::string& name, std::uint32_t k)
{
    // It has the right shape and the right link number, but it comes from a chain of another key,
    // so it does not lead back to the pledge that the table quotes.
    return token(name, k, keyFrom(0xe0));
}

// --- One fault at a time ------------------------------------------------------------

// What the rolls of version 2 came to.
struct Tally {
    // The counts start at zero, so a case names just the ones it expects. Their order matters: the
    // conversion from the report's counts fills them by position.
    std::size_t proven = 0, notMatching = 0, notThePlayers = 0, notCounted = 0, disputed = 0, cannotBeChecked = 0,
                stillSecret = 0, disputes = 0;
    bool operator==(const Tally&) const = default;
};

void PrintTo(const Tally& t, std::ostream* os)
{
    *os << t.proven << " proven, " << t.notMatching << " not matching, " << t.notThePlayers << " not the player's, "
        << t.notCounted << " not counted, " << t.disputed << " disputed, " << t.cannotBeChecked
        << " cannot be checked, " << t.stillSecret << " still secret, " << t.disputes << " disputes";
}

Tally tallyOf(const LogCounts& c)
{
    // Filled by position, in the order in which the fields are declared. Two counts swapped here
    // would still compile.
    return {c.proven,   c.notMatching,     c.notThePlayers, c.notCounted,
            c.disputed, c.cannotBeChecked, c.stillSecret,   c.disputes};
}

// A case can change the script, the played lines, or both. A change to the script gives a game
// whose later lines fit the change, as when a number is skipped. A change to the lines leaves the
// others as they were, as when somebody edits or adds to a log.
struct Fault {
    const char* name;
    // The game, or another, changed before it is played...
    std::function<void(Script&)> script = [](Script&) {};
    // ...and its lines after, returning the lines that the report must hold as they are.
    std::function<std::vector<std::string>(std::vector<std::string>&)> lines = [](std::vector<std::string>&) {
        return std::vector<std::string>{};
    };
    // Compared as a whole and in order, unlike the expected lines, which need only be somewhere in
    // the report. A case that leaves this empty therefore says that there must be no finding.
    std::vector<std::string> findings{};
    Tally tally{};
    // The cases fix what the numbers mean: 0 for a log with nothing against it, 1 for a finding,
    // dispute or failed verdict, 2 for a look-alike or an unreadable line, 4 for a secret still
    // closed. Where several apply, 1 goes before 2 and 2 before 4. As most cases hold a fault, 1
    // is the default.
    int exitStatus = 1;
    // A name here also puts the case into the second suite, which checks that neither a finding
    // nor a failed match names this player. Empty leaves the case out of it.
    std::string framed{};  // a player whom the fault must not blame
};

void PrintTo(const Fault& fault, std::ostream* os)
{
    *os << fault.name;
}

std::vector<Fault> faults()
{
    std::vector<Fault> faults;
    const auto add = [&](Fault fault) { faults.push_back(std::move(fault)); };
    // The tally of an undamaged game. Cases use it when their extra lines must leave all ten rolls
    // proven, even where the exit status is not 0.
    const Tally clean{.proven = 10};

    // The starting point for the rest: if this case fails, the game or the checker is wrong and
    // the other failures say little.
    add({.name = "the clean game", .tally = clean, .exitStatus = 0});

    // --- The attacks: a player drawing their own word, an onlooker framing a player, a look-alike
    add({.name = "a player draws their own word, as a game master of their own",
         .lines =
             [](std::vector<std::string>& lines) {
                 // Mira knows her token of #2: she tries words until her d20 gives 20.
                 const Word lucky = luckyWord("Mira", 2, "1d20", "1d20 = 20");
                 // The index is taken before the table line goes in. The insertion below pushes
                 // the roll to roll + 1, and the expected verdict reads it there.
                 const std::size_t roll = indexOf(lines, "brindice roll Mira #2 ");
                 // Mira's token is her real one and the body is what the token gives under her
                 // lucky word, so the line holds together. It ends as disputed and not as a
                 // mismatch, because the word it names is the one of her own table line, while
                 // Ansel's table quoted her first.
                 lines[roll] = "Mira: " + rolled("Mira", 2, lucky, "1d20");
                 insertAt(lines, roll, "Mira: " + tableLine("Mira", 1, lucky, {{"Mira", pledge("Mira")}}));
                 return std::vector<std::string>{"disputed: " + record(lines[roll + 1])};
             },
         .findings = {"finding: Mira: a second game master: Mira is at Ansel's table already, so this table line is "
                      "in force for nobody: "
                      + tableLine("Mira", 1, luckyWord("Mira", 2, "1d20", "1d20 = 20"), {{"Mira", pledge("Mira")}})},
         .tally = {.proven = 9, .disputed = 1}});
    add({.name = "a player draws their own word, as the game master's next",
         .lines =
             [](std::vector<std::string>& lines) {
                 const Word lucky = luckyWord("Mira", 2, "1d20", "1d20 = 20");
                 const std::size_t roll = indexOf(lines, "brindice roll Mira #2 ");
                 lines[roll] = "Mira: " + rolled("Mira", 2, lucky, "1d20");
                 insertAt(lines, roll, "Mira: " + tableLine(master, 2, lucky, everyone()));
                 // The line names a word that is not in force, so the verdict shows what her token
                 // gives under word 1. The expected body is for 1d20, the notation she wrote, and
                 // not for the 4d6dl1 that stood there before.
                 return std::vector<std::string>{"does not match: " + record(lines[roll + 1])
                                                 + "; the roll gives: " + rolled("Mira", 2, word(1), "1d20")};
             },
         .findings = {"finding: Ansel: word #2 does not follow from Ansel's word #1, so this table line is a forgery, "
                      "in force for nobody: "
                          + tableLine(master, 2, luckyWord("Mira", 2, "1d20", "1d20 = 20"), everyone()),
                      "finding: Mira: roll #2 names a foreign word " + start(luckyWord("Mira", 2, "1d20", "1d20 = 20"))
                          + ", not " + start(word(1)) + ", the word in force"},
         .tally = {.proven = 9, .notMatching = 1}});
    add({.name = "a player draws their own word, as the game master's first",
         .lines =
             [](std::vector<std::string>& lines) {
                 const Word lucky = luckyWord("Mira", 2, "1d20", "1d20 = 20");
                 const std::size_t roll = indexOf(lines, "brindice roll Mira #2 ");
                 lines[roll] = "Mira: " + rolled("Mira", 2, lucky, "1d20");
                 const std::string table = tableLine(master, 1, lucky, {{"Mira", pledge("Mira")}});
                 // Where this goes decides the tally. Before it are Mira #1, Tor #1 and Ann #1,
                 // which are proven already. After it come Mira #2 and #3, Tor #2 and #3, Ann #2
                 // and the two openings, which makes seven disputed. Secret #1 was sealed before
                 // the dispute, but its verdict falls when it is opened.
                 insertAt(lines, roll, "Mira: " + table);
                 return std::vector<std::string>{
                     "dispute: two table lines of Ansel follow from no earlier word of Ansel: "
                         + record(lines[indexOf(lines, "brindice table Ansel #1 ")]) + " and " + table
                         + "; one of them is not Ansel's, and rolls under either are disputed",
                     "disputed: " + record(lines[roll + 1])};
             },
         // From the dispute on, no roll under a word of Ansel is proven; Mira's #1 came before it.
         .tally = {.proven = 3, .disputed = 7, .disputes = 1}});
    add({.name = "a roll in the player's name posted before it",
         .lines =
             [](std::vector<std::string>& lines) {
                 // The number and the word are right for Mira's next roll; the token is not hers.
                 // The line stands before her real one, so the case also shows that a false #2
                 // does not use up the number.
                 const std::string forged = rollLine("Mira", 2, word(1), madeUp("Mira", 2), "1d20 = 20");
                 insertAt(lines, indexOf(lines, "brindice roll Mira #2 "), "Eve: " + forged);
                 // The false line is now the first to hold "Mira #2", so the real one is looked up
                 // by its token as well.
                 return std::vector<std::string>{
                     "not the player's: " + forged + "; its token does not follow from Mira's pledge",
                     "proven: "
                         + record(lines[indexOf(
                             lines, "brindice roll Mira #2 " + start(word(1)) + " " + toHex(token("Mira", 2)))])};
             },
         .tally = {.proven = 10, .notThePlayers = 1},
         .framed = "Mira"});
    add({.name = "a roll in the player's name with the token the player showed",
         .lines =
             [](std::vector<std::string>& lines) {
                 // Both false lines go in after this index, so it still points at the real roll
                 // when the expected texts are built.
                 const std::size_t real = indexOf(lines, "brindice roll Mira #2 ");
                 // The token is genuine, having been shown one line earlier, so the chain cannot
                 // tell the two lines apart. What decides is which came first: the number is
                 // taken, and a second line with another body is not counted. The tally keeps all
                 // ten real rolls.
                 const std::string copied = rollLine("Mira", 2, word(1), token("Mira", 2), "4d6dl1 = 18");
                 insertAt(lines, real + 1, "Eve: " + copied);
                 // An earlier number made up again after a later one.
                 const std::string earlier = rollLine("Mira", 1, word(1), token("Mira", 1), "1d20 = 20");
                 insertAt(lines, real + 2, "Eve: " + earlier);
                 return std::vector<std::string>{
                     "not counted: " + copied + "; roll #2 was shown first as: " + record(lines[real]),
                     "not counted: " + earlier
                         + "; roll #1 was shown first as: " + record(lines[indexOf(lines, "brindice roll Mira #1 ")])};
             },
         .tally = {.proven = 10, .notCounted = 2},
         .framed = "Mira"});
    add({.name = "a look-alike roll line with a Cyrillic letter",
         .lines =
             [](std::vector<std::string>& lines) {
                 // The two bytes in "roll" are the UTF-8 form of U+043E. The column counts from 1
                 // over the whole chat line, prefix included: "[20:08] Eve: " is 13 characters,
                 // "brindice r" makes 23, and the odd letter is at 24. The line gives no roll
                 // verdict, hence the clean tally with exit status 2.
                 const std::string chat = "[20:08] Eve: brindice r\xD0\xBEll Bo #1 " + start(word(1)) + " "
                     + toHex(madeUp("Bo", 1)) + ": 1d20 = 20";
                 insertAt(lines, indexOf(lines, "brindice roll Mira #2 "), chat);
                 return std::vector<std::string>{"looks like a record but is not one: '" + chat
                                                 + "'; U+043E at column 24 standing in for 'o'"};
             },
         .tally = clean,
         .exitStatus = 2});

    // --- The players' chains: tokens, numbers, gaps ------------------------------------
    add({.name = "a token that does not chain",
         .lines =
             [](std::vector<std::string>& lines) {
                 std::string& line = lines[indexOf(lines, "brindice roll Mira #2 ")];
                 // The body is rolled with the made-up token, so the dice do fit the token. The
                 // one thing wrong is that the token does not lead back to the pledge, and this
                 // alone must be enough to refuse the line.
                 line = "Mira: "
                     + rollLine("Mira", 2, word(1), madeUp("Mira", 2),
                                bodyOf("Mira", madeUp("Mira", 2), 2, word(1), "4d6dl1"));
                 return std::vector<std::string>{"not the player's: " + record(line)
                                                 + "; its token does not follow from Mira's pledge"};
             },
         // Mira's real #2 was never shown.
         .findings = {"finding: Mira: roll #2 is missing before #3"},
         .tally = {.proven = 9, .notThePlayers = 1}});
    // The roll is made and not posted, so nothing marks it until #3 is read. It has no line and so
    // no verdict: nine proven and one finding.
    add({.name = "a gap",
         .script = [](Script& s) { s.steps[stepOf(s, Step::roll, "Mira", 2)].kind = Step::hiddenRoll; },
         .findings = {"finding: Mira: roll #2 is missing before #3"},
         .tally = {.proven = 9}});
    add({.name = "two rolls held back",
         .script =
             [](Script& s) {
                 // The second roll is hidden before the first. The other way round, the first
                 // would no longer count as a roll, and asking for the second would then find
                 // Tor's third.
                 s.steps[stepOf(s, Step::roll, "Tor", 2)].kind = Step::hiddenRoll;
                 s.steps[stepOf(s, Step::roll, "Tor", 1)].kind = Step::hiddenRoll;
             },
         .findings = {"finding: Tor: rolls #1 to #2 are missing before #3"},
         .tally = {.proven = 8}});
    add({.name = "a late roll",
         .lines =
             [](std::vector<std::string>& lines) {
                 const std::size_t second = indexOf(lines, "brindice roll Mira #2 ");
                 const std::string line = lines[second];
                 // The roll is taken out before the place after #3 is looked up, since the removal
                 // moves the later lines down by one.
                 lines.erase(lines.begin() + static_cast<long>(second));
                 insertAt(lines, indexOf(lines, "brindice roll Mira #3 ") + 1, line);
                 // The lateness shows twice. When #3 is read, #2 is missing, which is the finding.
                 // When #2 comes at last its token is already implied by the later one, so the
                 // line is not counted, although its dice are right.
                 return std::vector<std::string>{"not counted: " + record(line) + "; roll #2 came after #3"};
             },
         .findings = {"finding: Mira: roll #2 is missing before #3"},
         .tally = {.proven = 9, .notCounted = 1}});
    add({.name = "a roll line pasted again is passed over",
         .lines =
             [](std::vector<std::string>& lines) {
                 const std::size_t first = indexOf(lines, "brindice roll Tor #1 ");
                 // The record is the same to the last character, and that makes it a repeat and
                 // not a second claim to #1. It is passed over even though #3 has been read in
                 // between, so the case expects no finding and no extra verdict.
                 insertAt(lines, indexOf(lines, "brindice roll Tor #3 ") + 1, "(again) " + record(lines[first]));
                 return std::vector<std::string>{};
             },
         .tally = clean,
         .exitStatus = 0});
    add({.name = "a roll by a player no table quotes",
         .lines =
             [](std::vector<std::string>& lines) {
                 // Bo's token and dice are real, but without a quoted pledge there is nothing to
                 // hold them against. The line counts neither for nor against Bo and brings no
                 // finding, yet the exit status is 1, as one roll has not been proven.
                 const std::string roll = rolled("Bo", 1, word(1), "1d20");
                 insertAt(lines, indexOf(lines, "brindice roll Tor #1 "), "Bo: " + roll);
                 return std::vector<std::string>{"cannot be checked: " + roll
                                                 + "; no table line before it quotes a pledge of Bo"};
             },
         .tally = {.proven = 10, .cannotBeChecked = 1}});
    // Replaces the clean game altogether. The 999 rolls of the first pledge and the one after the
    // renewal make 1000, and the second #1 must not be taken for a repeat of the first.
    add({.name = "a pledge used up, and a new one",
         .script = [](Script& s) { s = usedUpPledge(true); },
         .tally = {.proven = 1000},
         .exitStatus = 0});
    add({.name = "a pledge used up, and a roll past it",
         .script = [](Script& s) { s = usedUpPledge(false); },
         .lines =
             [](std::vector<std::string>& lines) {
                 // Spelled out by hand and not made by the line writer. The number is expected at
                 // column 21 of the record, counted without the sender's name: "brindice roll Mira
                 // #" is 20 characters. The message quotes the first 72 characters of the record,
                 // which is why the expected text cuts it there.
                 const std::string past =
                     "brindice roll Mira #1000 " + start(word(1)) + " " + toHex(madeUp("Mira", 999)) + ": 1d20 = 20";
                 lines.push_back("Mira: " + past);
                 return std::vector<std::string>{"no record read: '" + past.substr(0, 72)
                                                 + "...' is not a roll line: the roll's number (1 to 999: a pledge "
                                                   "serves 999 rolls) was expected at column 21"};
             },
         .tally = {.proven = 999},
         .exitStatus = 2});

    // --- What the rolls show ------------------------------------------------------------
    add({.name = "a changed total",
         .lines =
             [](std::vector<std::string>& lines) {
                 std::string& line = lines[indexOf(lines, "brindice roll Mira #2 ")];
                 // A copy, taken before the line is overwritten through the reference. It is what
                 // the checker must print as the roll's true result.
                 const std::string real = record(line);
                 line = withTotalRaised(line);
                 return std::vector<std::string>{"does not match: " + record(line) + "; the roll gives: " + real};
             },
         .tally = {.proven = 9, .notMatching = 1}});
    add({.name = "a changed throw, the total kept",
         .lines =
             [](std::vector<std::string>& lines) {
                 std::string& line = lines[indexOf(lines, "brindice roll Ann #2 ")];
                 const std::string real = record(line);
                 // The first of the 25 throws, one higher (or lower, for a six).
                 const std::size_t first = line.find(": 25d6 = ") + 9;
                 // The text ": 25d6 = " is nine characters long, so the index is that of the first
                 // throw's digit. The new digit stays between 1 and 6, so the line is still a
                 // possible roll of 25d6 and is wrong only against the dice. With the total
                 // untouched, checking the sum against the dice would not show it.
                 line[first] = line[first] == '6' ? '5' : static_cast<char>(line[first] + 1);
                 return std::vector<std::string>{"does not match: " + record(line) + "; the roll gives: " + real};
             },
         .tally = {.proven = 9, .notMatching = 1}});
    add({.name = "the throws left out, the total kept, is proven",
         .lines =
             [](std::vector<std::string>& lines) {
                 std::string& line = lines[indexOf(lines, "brindice roll Tor #1 ")];
                 const std::size_t throws = line.find(": 3d6 = ") + 8;
                 // Removes from the first throw up to and including the last " = ". A line with
                 // "3d6 = 2 + 1 + 4 = 7" becomes "3d6 = 7". A record may leave its throws out; the
                 // total is then what gets compared.
                 line.erase(throws, line.rfind(" = ") + 3 - throws);
                 return std::vector<std::string>{"proven: " + record(line)};
             },
         .tally = clean,
         .exitStatus = 0});
    add({.name = "a notation that cannot be rolled",
         .lines =
             [](std::vector<std::string>& lines) {
                 std::string& line = lines[indexOf(lines, "brindice roll Mira #1 ")];
                 // The token is Mira's own and the line reads as a roll, so it gets as far as
                 // having its dice rolled. A one-sided die cannot be rolled, and the line has to
                 // count as not matching. The wording of that verdict is left open here; the
                 // counts and the order of verdicts are still checked.
                 line = "Mira: " + rollLine("Mira", 1, word(1), token("Mira", 1), "1d1 = 1");
                 return std::vector<std::string>{};
             },
         .tally = {.proven = 9, .notMatching = 1}});

    // --- Words ------------------------------------------------------------------------------
    add({.name = "a roll under the old word",
         .script = [](Script& s) { s.steps[stepOf(s, Step::roll, "Tor", 3)].n = 1; },
         .lines =
             [](std::vector<std::string>& lines) {
                 // Tor's token is right, and his dice are those of word 1. The verdict has to show
                 // the same token under word 2, which the second table put in force for him before
                 // this roll.
                 return std::vector<std::string>{"does not match: "
                                                 + record(lines[indexOf(lines, "brindice roll Tor #3 ")])
                                                 + "; the roll gives: " + rolled("Tor", 3, word(2), "1d12")};
             },
         .findings = {"finding: Tor: roll #3 names the old word " + start(word(1)) + ", not " + start(word(2))
                      + ", the word in force"},
         .tally = {.proven = 9, .notMatching = 1}});
    // Word 5 is a real link of Ansel's chain, but no table line has posted it, so to the checker
    // it is foreign and not old. The finding names both words by their first eight digits.
    add({.name = "a roll under a word not in force",
         .script = [](Script& s) { s.steps[stepOf(s, Step::roll, "Ann", 1)].n = 5; },
         .findings = {"finding: Ann: roll #1 names a foreign word " + start(word(5)) + ", not " + start(word(1))
                      + ", the word in force"},
         .tally = {.proven = 9, .notMatching = 1}});
    // The table line goes from word #1 to word #3. Word 3 still leads back to word 1 through the
    // link in between, so the table stands, and the rolls after it are played under word 3.
    add({.name = "a word skipped is no fault",
         .script = [](Script& s) { s.steps[stepOf(s, Step::table, all, 2)].n = 3; },
         .tally = clean,
         .exitStatus = 0});
    add({.name = "a table line pasted again, and an old one after the new",
         .lines =
             [](std::vector<std::string>& lines) {
                 // Read before the first insertion and used for both. The line is unchanged in
                 // either place, so neither copy is a new table or a claim to an old number, and
                 // no finding may come of it.
                 const std::string first = record(lines[indexOf(lines, "brindice table Ansel #1 ")]);
                 insertAt(lines, indexOf(lines, "brindice roll Tor #1 "), "Tor: " + first);
                 lines.push_back("Tor: " + first);
                 return std::vector<std::string>{};
             },
         .tally = clean,
         .exitStatus = 0});
    add({.name = "a forged word",
         .lines =
             [](std::vector<std::string>& lines) {
                 // The number is the right next one and the quotes are the real ones; the word
                 // does not lead back to word 1. It stands before the real second table line,
                 // which must still come into force: all ten rolls stay proven, and the exit
                 // status is 1 for the finding alone.
                 insertAt(lines, indexOf(lines, "brindice table Ansel #2 "),
                          "Eve: " + tableLine(master, 2, keyFrom(0xc0), everyone()));
                 return std::vector<std::string>{};
             },
         .findings = {"finding: Ansel: word #2 does not follow from Ansel's word #1, so this table line is a forgery, "
                      "in force for nobody: "
                      + tableLine(master, 2, keyFrom(0xc0), everyone())},
         .tally = clean,
         .framed = "Mira"});
    add({.name = "a word copied with another pledge",
         .lines =
             [](std::vector<std::string>& lines) {
                 // Word 1 is copied from the real table line, so it passes any test of the word
                 // itself. What gives the line away is that it quotes another set of pledges under
                 // a word already posted.
                 auto quotes = everyone();
                 quotes.emplace_back("Eve", pledge("Eve"));
                 const std::string copied = tableLine(master, 1, word(1), quotes);
                 const std::size_t at = indexOf(lines, "brindice roll Tor #1 ");
                 insertAt(lines, at, "Eve: " + copied);
                 // Eve rolls with her own real token under the real word. Because the table line
                 // that quotes her is in force for nobody, her pledge does not count as quoted and
                 // the roll cannot be checked.
                 insertAt(lines, at + 1, "Eve: " + rolled("Eve", 1, word(1), "1d20"));
                 return std::vector<std::string>{"finding: Ansel: word #1 was out already, so this table line, which "
                                                 "quotes other pledges under it, could be anyone's; it is in force "
                                                 "for nobody: "
                                                 + copied};
             },
         .findings = {"finding: Ansel: word #1 was out already, so this table line, which quotes other pledges under "
                      "it, could be anyone's; it is in force for nobody: "
                      +
                      [] {
                          // Builds the same table line as the lambda above, whose variables cannot
                          // be reached from here. The two must quote the same pledges in the same
                          // order, or the finding will not compare equal.
                          auto quotes = everyone();
                          quotes.emplace_back("Eve", pledge("Eve"));
                          return tableLine(master, 1, word(1), quotes);
                      }()},
         .tally = {.proven = 10, .cannotBeChecked = 1}});
    add({.name = "a second game master",
         .lines =
             [](std::vector<std::string>& lines) {
                 // Mira is quoted by Ansel's table already and the first to quote a player keeps
                 // them. Bo's line therefore changes nothing for her: her rolls stay proven, and
                 // the finding names Bo.
                 insertAt(lines, indexOf(lines, "brindice roll Tor #1 "),
                          "Bo: " + tableLine("Bo", 1, word(1, "Bo"), {{"Mira", pledge("Mira")}}));
                 return std::vector<std::string>{};
             },
         .findings = {"finding: Bo: a second game master: Mira is at Ansel's table already, so this table line is in "
                      "force for nobody: "
                      + tableLine("Bo", 1, word(1, "Bo"), {{"Mira", pledge("Mira")}})},
         .tally = clean,
         .framed = "Mira"});
    add({.name = "a second game master first, the players at the real one",
         .lines =
             [](std::vector<std::string>& lines) {
                 // The same rule with the order turned round. Bo's line comes first, so Ansel's
                 // two table lines are the ones found to be second, and the ten rolls under
                 // Ansel's words are disputed. They are not called mismatches, since the players
                 // did nothing but roll at the table they know.
                 insertAt(lines, indexOf(lines, "brindice table Ansel #1 "),
                          "Bo: " + tableLine("Bo", 1, word(1, "Bo"), everyone()));
                 return std::vector<std::string>{};
             },
         .findings = {"finding: Ansel: a second game master: Mira is at Bo's table already, so this table line is in "
                      "force for nobody: "
                          + tableLine(master, 1, word(1), everyone()),
                      "finding: Ansel: a second game master: Mira is at Bo's table already, so this table line is in "
                      "force for nobody: "
                          + tableLine(master, 2, word(2), everyone())},
         .tally = {.disputed = 10},
         .framed = "Mira"});
    add({.name = "a disputed word #1",
         .lines =
             [](std::vector<std::string>& lines) {
                 const std::string early = tableLine(master, 1, keyFrom(0xc0), everyone());
                 // The false line goes in at this index, so the real one is at real + 1 when the
                 // expected text is built. Neither follows from an earlier word, and the log alone
                 // cannot say which is real: it counts as one dispute, with no finding, and all
                 // ten rolls fall under it.
                 const std::size_t real = indexOf(lines, "brindice table Ansel #1 ");
                 insertAt(lines, real, "Eve: " + early);
                 return std::vector<std::string>{"dispute: two table lines of Ansel follow from no earlier word of "
                                                 "Ansel: "
                                                 + early + " and " + record(lines[real + 1])
                                                 + "; one of them is not Ansel's, and rolls under either are "
                                                   "disputed"};
             },
         .tally = {.disputed = 10, .disputes = 1},
         .framed = "Mira"});

    // --- Secret rolls ---------------------------------------------------------------------
    add({.name = "a secret roll opened with another record",
         .lines =
             [](std::vector<std::string>& lines) {
                 // The opening carries no chat after the record, so raising its total leaves
                 // nothing to put back. The token still fits, and the verdict quotes the secret
                 // line too, so that the reader sees what was sealed.
                 std::string& open = lines[indexOf(lines, "brindice roll Ansel-secret #1 ")];
                 const std::string real = record(open);
                 open = withTotalRaised(open);
                 return std::vector<std::string>{"does not match: " + record(open) + " (rolled in secret: "
                                                 + record(lines[indexOf(lines, "brindice secret Ansel-secret #1 ")])
                                                 + "); the roll gives: " + real};
             },
         .tally = {.proven = 9, .notMatching = 1}});
    add({.name = "a secret roll sealed with another record",
         .lines =
             [](std::vector<std::string>& lines) {
                 const Token t = token("Ansel-secret", 1);
                 std::string& secret = lines[indexOf(lines, "brindice secret Ansel-secret #1 ")];
                 // Token, number and word are right and the seal is a proper seal, but over a body
                 // the dice did not give. The opening then shows that same body, so seal and
                 // opening agree, and only rolling the token again tells that the 20 is false.
                 secret = secretLine("Ansel-secret", 1, word(1), sealOf(t, "1d20 = 20"));
                 std::string& open = lines[indexOf(lines, "brindice roll Ansel-secret #1 ")];
                 const std::string real = record(open);
                 open = rollLine("Ansel-secret", 1, word(1), t, "1d20 = 20");
                 // Both lines were replaced without a sender's prefix, so they are records as they
                 // stand and need no cutting out.
                 return std::vector<std::string>{"does not match: " + open + " (rolled in secret: " + secret
                                                 + "); the roll gives: " + real};
             },
         .tally = {.proven = 9, .notMatching = 1}});
    add({.name = "a secret roll never opened",
         .script =
             [](Script& s) {
                 // With the opening gone the seal has nothing to be held against. That is no fault
                 // of the roll, so the case expects the line listed as still secret, nine rolls
                 // proven and exit status 4.
                 s.steps.erase(s.steps.begin() + static_cast<long>(stepOf(s, Step::open, "Ansel-secret", 2)));
             },
         .lines =
             [](std::vector<std::string>& lines) {
                 return std::vector<std::string>{"still secret: "
                                                 + record(lines[indexOf(lines, "brindice secret Ansel-secret #2 ")])};
             },
         .tally = {.proven = 9, .stillSecret = 1},
         .exitStatus = 4});
    // Roll #2 is opened before #1. An ordinary roll that came so late would not be counted, but
    // the numbers of secret rolls were taken when their secret lines were posted, in order, so
    // both stay proven.
    add({.name = "secret rolls opened out of order",
         .script = [](Script& s) { std::swap(s.steps[s.steps.size() - 1], s.steps[s.steps.size() - 2]); },
         .tally = clean,
         .exitStatus = 0});
    add({.name = "a secret made up once its token was out",
         .script = [](Script& s) { std::swap(s.steps[s.steps.size() - 1], s.steps[s.steps.size() - 2]); },
         .lines =
             [](std::vector<std::string>& lines) {
                 // Opening #2 showed #1's token to anyone: Eve seals a record of her own with it and opens it.
                 const Token t = token("Ansel-secret", 1);
                 // The seal is made with the real token and would fit its opening perfectly. The
                 // line fails because the real secret line for #1 came long before it, and what
                 // was posted first holds the number.
                 const std::string secret = secretLine("Ansel-secret", 1, word(1), sealOf(t, "1d20 = 1"));
                 const std::string open = rollLine("Ansel-secret", 1, word(1), t, "1d20 = 1");
                 // Two lines go in at this place, so the real opening ends up at real + 2. The
                 // real secret line stands earlier in the log, keeps its index and is still the
                 // first hit for its needle.
                 const std::size_t real = indexOf(lines, "brindice roll Ansel-secret #1 ");
                 insertAt(lines, real, "Eve: " + secret);
                 insertAt(lines, real + 1, "Eve: " + open);
                 const std::string first = record(lines[indexOf(lines, "brindice secret Ansel-secret #1 ")]);
                 return std::vector<std::string>{"not counted: " + secret + "; roll #1 was shown first as: " + first,
                                                 "not counted: " + open + "; roll #1 was shown first as: " + first,
                                                 "proven: " + record(lines[real + 2]) + " (rolled in secret: " + first
                                                     + ")"};
             },
         .tally = {.proven = 10, .notCounted = 2},
         .framed = "Ansel-secret"});
    add({.name = "a made-up secret line beside the real one",
         .lines =
             [](std::vector<std::string>& lines) {
                 // A made-up token stands in for the seal, as it has the right shape. Both secret
                 // lines for #1 are kept until the roll is opened; the opening fits one seal, and
                 // the other is then known not to be the player's. A false line posted first must
                 // not push out the real one.
                 const std::string fake = secretLine("Ansel-secret", 1, word(1), madeUp("Ansel-secret", 1));
                 insertAt(lines, indexOf(lines, "brindice secret Ansel-secret #1 "), "Eve: " + fake);
                 return std::vector<std::string>{"not the player's: " + fake
                                                 + "; no roll #1 of Ansel-secret has its seal"};
             },
         .tally = {.proven = 10, .notThePlayers = 1},
         .framed = "Ansel-secret"});
    add({.name = "a made-up secret line for the player's next roll",
         .lines =
             [](std::vector<std::string>& lines) {
                 // It claims the number of Mira's next roll before she makes it. A seal cannot be
                 // judged without its opening, so it must not reserve the number: her own #3 is
                 // proven, and the seal that does not fit it is then set aside.
                 const std::string fake = secretLine("Mira", 3, word(2), madeUp("Mira", 3));
                 insertAt(lines, indexOf(lines, "brindice roll Mira #3 "), "Eve: " + fake);
                 return std::vector<std::string>{"proven: " + record(lines[indexOf(lines, "brindice roll Mira #3 ")]),
                                                 "not the player's: " + fake + "; no roll #3 of Mira has its seal"};
             },
         .tally = {.proven = 10, .notThePlayers = 1},
         .framed = "Mira"});
    add({.name = "a made-up secret line far ahead",
         .lines =
             [](std::vector<std::string>& lines) {
                 // Number 50 is far past the last roll played. The line may not move Mira's count
                 // forward, or her real #2 and #3 would be late and the numbers between reported
                 // missing. Nothing ever settles the seal, so it stays secret and gives exit
                 // status 4.
                 const std::string fake = secretLine("Mira", 50, word(1), madeUp("Mira", 50));
                 insertAt(lines, indexOf(lines, "brindice roll Mira #2 "), "Eve: " + fake);
                 return std::vector<std::string>{"still secret: " + fake};
             },
         .tally = {.proven = 10, .stillSecret = 1},
         .exitStatus = 4,
         .framed = "Mira"});

    add({.name = "a roll line that would write over the verdicts",
         .lines =
             [](std::vector<std::string>& lines) {
                 // Printed as it is, its CR would put a "proven" over its own verdict on a terminal.
                 const std::string forged = "brindice roll Mira #3 " + start(word(2)) + " " + toHex(madeUp("Mira", 3))
                     + ": 1d20 # \rproven: Mira's #3 = 20";
                 // The column can be counted: "brindice roll Mira #3 " is 22 characters, the
                 // word's eight digits and a space make 31, the token's 32 digits make 63, and ":
                 // 1d20 # " makes 72, so the CR is at 73. The quoted text ends there with an
                 // ellipsis.
                 insertAt(lines, indexOf(lines, "brindice roll Mira #3 "), "Eve: " + forged);
                 // And one with a right-to-left override in its comment, which turns what follows around.
                 const std::string rightToLeft{'\xE2', '\x80', '\xAE'};  // U+202E, in UTF-8
                 const std::string turned = "brindice unpledged: 1d20 # " + rightToLeft + "02 = 20";
                 // Here the column is 28, as "brindice unpledged: 1d20 # " is 27 characters long.
                 // The message writes the character as an escape, so the report itself does not
                 // carry it.
                 lines.push_back("Eve: " + turned);
                 return std::vector<std::string>{
                     "no record read: 'brindice roll Mira #3 " + start(word(2)) + " " + toHex(madeUp("Mira", 3))
                         + ": 1d20 # ...' holds the control character \\x0D at column 73, which no "
                           "record holds: shown as it is in a verdict, it could change what the verdicts show",
                     "no record read: 'brindice unpledged: 1d20 # \\u202E02 = 20' holds the invisible character "
                     "\\u202E at column 28, which no record holds: shown as it is in a verdict, it could change "
                     "what the verdicts show"};
             },
         .tally = clean,
         .exitStatus = 2,
         .framed = "Mira"});

    // --- Which status wins -------------------------------------------------------------
    add({.name = "an unpledged roll: nothing to check",
         .lines =
             [](std::vector<std::string>& lines) {
                 // Index 6 is just after the first table line: one line of chat, four pledges and
                 // the table come before it. An unpledged roll between table rolls gets its own
                 // line in the report and enters no tally.
                 insertAt(lines, 6, "Bob: " + unpledgedLine("2d6 = 3 + 4 = 7"));
                 return std::vector<std::string>{
                     "nothing to check: brindice unpledged: 2d6 = 3 + 4 = 7 (rolled without a table)"};
             },
         .tally = clean,
         .exitStatus = 0});
    add({.name = "a line that begins a record and breaks off",
         .lines =
             [](std::vector<std::string>& lines) {
                 // A copy, so the real roll stays in the log. The cut keeps the first " =" and
                 // drops everything after it, leaving a record that starts properly and has no
                 // result. It must be reported as unreadable, not passed over as chat.
                 std::string cut = lines[indexOf(lines, "brindice roll Tor #2 ")];
                 cut.resize(cut.find(" = ") + 2);
                 lines.push_back(cut);
                 return std::vector<std::string>{};
             },
         .tally = clean,
         .exitStatus = 2});
    add({.name = "a look-alike outweighs a secret not opened",
         .script =
             [](Script& s) {
                 // Leaves one secret closed, which alone would give exit status 4. The look-alike
                 // appended below must raise the result to 2.
                 s.steps.erase(s.steps.begin() + static_cast<long>(stepOf(s, Step::open, "Ansel-secret", 2)));
             },
         .lines =
             [](std::vector<std::string>& lines) {
                 // Capital letters, with everything else as in a roll line. It is not read as a
                 // record and gives Tor no #4, but it is too close to one to be passed over as
                 // chat.
                 lines.push_back("BRINDICE ROLL Tor #4 " + start(word(2)) + " " + toHex(madeUp("Tor", 4))
                                 + ": 1d20 = 20");
                 return std::vector<std::string>{};
             },
         .tally = {.proven = 9, .stillSecret = 1},
         .exitStatus = 2});
    add({.name = "a fault outweighs a look-alike",
         .script = [](Script& s) { s.steps[stepOf(s, Step::roll, "Mira", 2)].kind = Step::hiddenRoll; },
         .lines =
             [](std::vector<std::string>& lines) {
                 // The two bytes after "brindice" are a no-break space, which looks like an
                 // ordinary one. Alone it would give exit status 2; the gap made in the script has
                 // to win with 1.
                 lines.push_back("brindice\xC2\xA0roll Tor #4 " + start(word(2)) + " " + toHex(madeUp("Tor", 4))
                                 + ": 1d20 = 20");
                 return std::vector<std::string>{};
             },
         .findings = {"finding: Mira: roll #2 is missing before #3"},
         .tally = {.proven = 9}});
    return faults;
}

// Plays one case for each test. The script is changed before it is played and the lines after, and
// the report is made from the result. The tests then read these members and do not change them.
class FaultyTable : public testing::TestWithParam<Fault> {
protected:
    // The game with the fault, its report, and the lines the fault expects.
    void SetUp() override
    {
        Script script = cleanGame();
        GetParam().script(script);
        lines_ = play(std::move(script));
        // The case edits the lines in place through the reference, so this has to run before they
        // are joined for the checker. The lines it returns already allow for what it inserted.
        expectedLines_ = GetParam().lines(lines_);
        report_ = verifyChatLog(join(lines_));
    }

    std::vector<std::string> lines_;
    std::vector<std::string> expectedLines_;
    LogReport report_;
};

// Checks the parts that the case spells out, then something no case spells out: each different
// roll line that can be read gets one verdict, in the order of the log. A verdict dropped, doubled
// or misplaced shows up even where the counts happen to agree.
TEST_P(FaultyTable, GivesItsFindingsVerdictsAndExitStatus)
{
    const Fault& fault = GetParam();
    SCOPED_TRACE(shown(report_));
    EXPECT_EQ(findingsOf(report_), fault.findings);
    EXPECT_EQ(report_.counts.findings, fault.findings.size());
    EXPECT_EQ(tallyOf(report_.counts), fault.tally);
    EXPECT_EQ(report_.exitStatus, fault.exitStatus);
    // Whole lines are compared, with no regard to their place. The order of the verdicts is
    // covered further down.
    for (const std::string& line : expectedLines_)
        EXPECT_NE(std::find(report_.lines.begin(), report_.lines.end(), line), report_.lines.end()) << line;
    // A verdict for each roll line that is not a repeat, in the order of the log; one with a control
    // character is not read.
    std::vector<std::string> rolls;
    for (const std::string& line : lines_) {
        if (std::any_of(line.begin(), line.end(), [](char c) { return c == '\r'; }))
            continue;
        // Some cases put in look-alikes and broken records, for which the finder throws. Such
        // lines get no roll verdict, so leaving them out here is what keeps the two lists equal.
        try {
            const auto found = findProtocolLine(line);
            const std::string text = record(line);
            // Roll lines of version 2 count here, openings of secrets included; table, pledge and
            // secret lines do not. A text that is already in the list is a pasted repeat, for
            // which no second verdict is due.
            if (found && std::holds_alternative<ReadRoll>(found->line)
                && std::find(rolls.begin(), rolls.end(), text) == rolls.end())
                rolls.push_back(text);
        } catch (const LineError&) {
        }
    }
    std::vector<std::string> verdicts;
    for (const std::string& line : report_.lines) {
        for (const std::string_view prefix : {"proven: ", "does not match: ", "not the player's: ", "not counted: ",
                                              "disputed: ", "cannot be checked: "}) {
            // Takes the verdict's prefix off, or gives an empty text if the line starts otherwise,
            // so findings, disputes and notes drop out. Verdicts on secret lines use some of the
            // same prefixes, and the next test sets them aside.
            const std::string rest = line.substr(0, prefix.size()) == prefix ? line.substr(prefix.size()) : "";
            // The record ends where the first explanation begins, at "; " or at " (rolled in
            // secret: ". If neither is there, both searches give npos and the whole rest is kept.
            if (rest.rfind("brindice roll ", 0) == 0)
                verdicts.push_back(rest.substr(0, std::min(rest.find("; "), rest.find(" (rolled in secret: "))));
        }
    }
    EXPECT_EQ(verdicts, rolls);
}

// The cases in which another's lines are made to look like a player's.
std::vector<Fault> framings()
{
    std::vector<Fault> framings = faults();
    // Keeps the cases that name a framed player. They run in the main suite too, with their full
    // expectations; this list gives them one more check.
    std::erase_if(framings, [](const Fault& fault) { return fault.framed.empty(); });
    return framings;
}

// A fixture of its own, because a suite runs every test of its fixture with every parameter it is
// given. It takes over the setup, and the test below is the one that runs for it.
class FramedTable : public FaultyTable {};

// An onlooker's lines never make a player look like a cheat.
TEST_P(FramedTable, BlamesNotThePlayer)
{
    const std::string& framed = GetParam().framed;
    // Looks for the two ways a report can accuse a player: a finding under their name, or a roll
    // in their name that does not match. A false line may still be called not the player's, not
    // counted or disputed, which lays nothing at the player's door.
    for (const std::string& line : report_.lines) {
        EXPECT_NE(line.rfind("finding: " + framed + ":", 0), 0u) << line;
        EXPECT_NE(line.rfind("does not match: brindice roll " + framed + " #", 0), 0u) << line;
    }
}

// The same case may appear here and in the main suite, as the prefixes keep the full test names
// apart. The lambda is there because the macro wants something callable, and the name function is
// a template.
INSTANTIATE_TEST_SUITE_P(Framing, FramedTable, testing::ValuesIn(framings()),
                         [](const auto& info) { return caseName(info); });

// Chat between the records, and before and after them, changes no verdict.
TEST_P(FaultyTable, ChatBetweenTheRecordsChangesNothing)
{
    // The same lines as in the setup, fault included, with chat woven in. The first report serves
    // as the expected one, so this holds for every case without writing anything out again.
    const LogReport report = verifyChatLog(join(withChat(lines_)));
    EXPECT_EQ(report.lines, report_.lines);
    // Only the number of summary lines is compared, since one of them states how many lines were
    // passed over and that figure does differ.
    EXPECT_EQ(report.summary.size(), report_.summary.size());
    EXPECT_EQ(report.exitStatus, report_.exitStatus);
    LogCounts counts = report.counts;
    // Takes off one line of chat for each line of the log and one more for the last. Once that is
    // done the counts must be equal in full, so chat that was wrongly called unreadable would show
    // here.
    counts.passedOver -= lines_.size() + 1;
    EXPECT_EQ(counts, report_.counts);
}

INSTANTIATE_TEST_SUITE_P(OneAtATime, FaultyTable, testing::ValuesIn(faults()),
                         [](const auto& info) { return caseName(info); });

TEST(ChatLog, TheCleanGameSaysEachVerdictAndItsSummary)
{
    const std::vector<std::string> lines = play(cleanGame());
    const LogReport report = verifyChatLog(join(lines));
    std::vector<std::string> expected;
    for (const std::string& line : lines) {
        // An opened secret is a roll line as well and passes this test, so the expected verdicts
        // come in the order of the log with the two secret rolls at the end.
        if (line.find("brindice roll ") == std::string::npos)
            continue;
        const std::string roll = record(line);
        if (roll.find("Ansel-secret") == std::string::npos) {
            expected.push_back("proven: " + roll);
            continue;
        }
        // Takes "#1" or "#2" out of the opening to find the secret line of the same number. Two
        // characters are enough because the game's secret rolls have one-digit numbers.
        const std::string k = roll.substr(roll.find('#'), 2);
        expected.push_back("proven: " + roll + " (rolled in secret: "
                           + record(lines[indexOf(lines, "brindice secret Ansel-secret " + k + " ")]) + ")");
    }
    EXPECT_EQ(report.lines, expected) << shown(report);
    // The wording is fixed here in full. The two lines passed over are the two of chat; pledges
    // and table lines are records and are counted in neither figure.
    EXPECT_EQ(report.summary,
              (std::vector<std::string>{"table rolls: 10 proven, 0 not matching, 0 not the player's, 0 not counted, "
                                        "0 disputed, 0 that cannot be checked, 0 still secret; 0 findings, "
                                        "0 disputes",
                                        "game masters: Ansel at word #2",
                                        "lines: 0 unreadable, 2 without a record passed over"}));
    EXPECT_EQ(report.exitStatus, 0);
    // The same log with Windows line endings and no final one.
    std::string crlf = join(lines, "\r\n");
    // Cuts the last CR LF, so the log ends in the middle of a line, as a copied piece of chat
    // often does. That last line is the opening of secret #2 and has to be read all the same.
    crlf.resize(crlf.size() - 2);
    const LogReport again = verifyChatLog(crlf);
    EXPECT_EQ(again.lines, report.lines);
    EXPECT_EQ(again.counts, report.counts);
}

// The game masters seen are named with their last word, so that a second one stands out.
TEST(ChatLog, TheSummaryNamesTheGameMasters)
{
    std::vector<std::string> lines = play(cleanGame());
    // Eve is not at Ansel's table, so Bo's table line takes nobody away from it. Two game masters
    // with separate players are no fault, and the exit status stays 0; the summary naming both is
    // how a reader notices. Starting at word #3 is accepted as well.
    lines.push_back(tableLine("Bo", 3, word(3, "Bo"), {{"Eve", pledge("Eve")}}));
    const LogReport report = verifyChatLog(join(lines));
    EXPECT_EQ(report.summary[1], "game masters: Ansel at word #2, Bo at word #3") << shown(report);
    EXPECT_EQ(report.exitStatus, 0);
    // A dispute: the game master's highest word, of either chain, marked.
    lines.insert(lines.begin() + 1, tableLine(master, 1, keyFrom(0xc0), everyone()));
    const LogReport disputed = verifyChatLog(join(lines));
    EXPECT_EQ(disputed.summary[1], "game masters: Ansel at word #2 (disputed), Bo at word #3") << shown(disputed);
    // A player's table line for a pledge that Ansel quoted first is in force for nobody, and named.
    lines = play(cleanGame());
    // Mira belongs to Ansel's table, so Tor's line counts for nobody. He is still named, without a
    // word number, since he posted a table line and a reader should hear of it.
    lines.push_back(tableLine("Tor", 1, word(1, "Tor"), {{"Mira", pledge("Mira")}}));
    const LogReport second = verifyChatLog(join(lines));
    EXPECT_EQ(second.summary[1], "game masters: Ansel at word #2, Tor (no table line in force)") << shown(second);
}

}  // namespace v2log

// === Version 1 =========================================================================

namespace v1log {

v1::Key keyOf(int seed)
{
    // Fills the bytes with a fixed pattern, kept to eight bits: seed 1 starts 98, 111, 124. Only
    // the low eight bits of the seed have an effect, so seeds that differ by 256 give the same
    // key, while players with small seeds have different ones.
    v1::Key key{};
    for (std::size_t i = 0; i < key.size(); ++i)
        key[i] = static_cast<std::uint8_t>(static_cast<std::size_t>(seed) * 97 + i * 13 + 1);
    return key;
}

Word wordOf(int seed)
{
    // The same idea with other factors, so that a word differs from the key of the same seed: seed
    // 1 starts 62, 69, 76.
    Word word{};
    for (std::size_t i = 0; i < word.size(); ++i)
        word[i] = static_cast<std::uint8_t>(static_cast<std::size_t>(seed) * 59 + i * 7 + 3);
    return word;
}

std::string start(const Word& word)
{
    return toHex(word).substr(0, 8);
}

std::string start(const v1::Pledge& pledge)
{
    // The findings about pledges quote these eight digits and then three dots.
    return toHex(pledge).substr(0, 8);
}

// The body the key gives for roll k of a name under a word.
std::string bodyOf(const v1::Key& key, const Word& word, std::string_view name, std::uint64_t k, std::string_view what)
{
    // In version 1 the dice come straight from the player's key, with no token for a single roll.
    // A roll can therefore be checked only once the key is revealed, and from then on anyone who
    // has read the key could make further ones. The cases about reveals follow from this.
    v1::RollStream stream(key, word, name, k);
    const auto parsed = notation::Notation::parse(what);
    return notation::recordBody(parsed, notation::roll(parsed, stream));
}

// --- A game, as a script of steps played with the real writers ----------------------

struct Step {
    // As in version 2, a hidden roll uses up a number and posts nothing. There are no secret
    // rolls; a reveal step shows the player's key together with the count of rolls made.
    enum Kind { pledge, table, roll, hiddenRoll, reveal, chat } kind;
    std::string who{};   // the player; for a table, the players it quotes
    int word = 0;        // table and roll: 1 or 2, or 3 for a word no table quotes
    std::string text{};  // roll: the notation; chat: the line
};

// In an honest game the two keys are the same. They are kept apart so that a case can have a
// player seal one key and roll with another.
struct Player {
    v1::Key pledged;  // the key its pledge seals
    v1::Key used;     // the key it rolls with and reveals
    std::uint64_t next = 1;
};

struct Script {
    std::vector<Step> steps;
    std::map<std::string, Player> players;
};

// Two words that the table steps post and one that they do not. The third has the same form, so a
// roll under it is wrong only because no table line quoted it.
const Word w1 = wordOf(1);
const Word w2 = wordOf(2);
const Word foreign = wordOf(3);

const Word& wordNumber(int n)
{
    // Anything but 1 and 2 gives the foreign word, the step's default of 0 included. A roll step
    // here has to name its word, unlike one of version 2, which can leave it to the table.
    return n == 1 ? w1 : n == 2 ? w2 : foreign;
}

// Three players over two words: the second word starts a new scene. The dice
// are written as players write them, keeping, dropping and exploding too.
Script cleanGame()
{
    // Eight rolls: three of Mira, three of Tor and two of Ann. The three reveals come last, so the
    // verdicts come player by player. The expected counts of the cases are worked out from these
    // eight.
    Script script;
    script.players["Mira"] = {keyOf(1), keyOf(1)};
    script.players["Tor"] = {keyOf(2), keyOf(2)};
    script.players["Ann"] = {keyOf(3), keyOf(3)};
    script.steps = {
        {Step::chat, "", 0, "[20:00] GM: pledges, please"},
        {Step::pledge, "Mira"},
        {Step::pledge, "Tor"},
        {Step::pledge, "Ann"},
        {Step::table, "Mira Tor Ann", 1},
        {Step::roll, "Mira", 1, "1d20"},
        {Step::roll, "Tor", 1, "3d6"},
        {Step::chat, "", 0, "[20:06] Tor: ouch"},
        {Step::roll, "Ann", 1, "1d100"},
        {Step::roll, "Mira", 1, "4d6dl1"},
        {Step::roll, "Tor", 1, "2d20kh1+5"},
        {Step::table, "Mira Tor Ann", 2},
        {Step::roll, "Mira", 2, "10d6!"},
        {Step::roll, "Ann", 2, "25d6"},
        {Step::roll, "Tor", 2, "1d12"},
        {Step::reveal, "Mira"},
        {Step::reveal, "Tor"},
        {Step::reveal, "Ann"},
    };
    return script;
}

// The pledge and the table line are made from the key the player sealed, the rolls and the reveal
// from the key the player uses. With the two set apart in the script, the whole log tells one
// consistent but dishonest story.
std::vector<std::string> play(Script script)
{
    std::vector<std::string> lines;
    for (const Step& step : script.steps) {
        switch (step.kind) {
        case Step::pledge:
            lines.push_back("[20:01] " + step.who + ": "
                            + v1::pledgeLine(step.who, v1::pledgeOf(step.who, script.players.at(step.who).pledged)));
            break;
        case Step::table: {
            std::vector<std::pair<std::string, v1::Pledge>> pledges;
            std::istringstream names(step.who);
            for (std::string name; names >> name;)
                pledges.emplace_back(name, v1::pledgeOf(name, script.players.at(name).pledged));
            lines.push_back("[20:02] GM: " + v1::tableLine(wordNumber(step.word), pledges));
            break;
        }
        case Step::roll:
        case Step::hiddenRoll: {
            Player& player = script.players.at(step.who);
            // Counted even when the roll is hidden, and the reveal states the count. Without that,
            // a hidden last roll would leave no trace: the reveal says three rolls while the log
            // shows two.
            const std::uint64_t k = player.next++;
            const Word& word = wordNumber(step.word);
            if (step.kind == Step::roll)
                lines.push_back(step.who + ": "
                                + v1::rollLine(step.who, k, word, bodyOf(player.used, word, step.who, k, step.text))
                                + " gg");
            break;
        }
        case Step::reveal: {
            const Player& player = script.players.at(step.who);
            // The count is one less than the next number, so it is 0 for a player who has not
            // rolled. The angle brackets are a third style of chat prefix, and the clean-game test
            // reads the player's name from between them.
            lines.push_back("<" + step.who + "> " + v1::revealLine(step.who, player.used, player.next - 1));
            break;
        }
        case Step::chat:
            lines.push_back(step.text);
            break;
        }
    }
    return lines;
}

std::size_t stepOf(const Script& script, Step::Kind kind, std::string_view who, int nth = 1)
{
    for (std::size_t i = 0; i < script.steps.size(); ++i) {
        if (script.steps[i].kind == kind && script.steps[i].who == who && --nth == 0)
            return i;
    }
    throw std::logic_error("no such step");
}

// A key found after the word: the first that rolls a 20 on Mira's first d20 under w1.
v1::Key luckyKey()
{
    // Searches keys until Mira's first d20 under word 1 gives 20, as a player could do who sealed
    // a key after seeing the word. The seeds begin far from those of the players. The result is
    // fixed from run to run, so each case that calls this gets the same key.
    for (int seed = 1000;; ++seed) {
        if (bodyOf(keyOf(seed), w1, "Mira", 1, "1d20") == "1d20 = 20")
            return keyOf(seed);
    }
}

// Printed once, directly after the first verdict on a roll of version 1, wherever that falls. It
// is no finding and leaves the exit status alone.
const std::string note = "note: a table of version 1 cannot tell the game master's table line from one that a "
                         "player posts, so only rolls of version 2 are proof";

// The player a roll line of either version is of.
std::string playerOf(const std::string& line)
{
    // Fourteen is the length of "brindice roll ". The line must hold a roll record, as there is no
    // check for one; the name then runs to the next space.
    const std::size_t from = line.find("brindice roll ") + 14;
    return line.substr(from, line.find(' ', from) - from);
}

// --- The clean game ---------------------------------------------------------------

// Each roll's verdict comes when its key is revealed: each player's in the order of their lines.
TEST(ChatLogV1, ACleanGameOfThreePlayersOverTwoWordsMatchesItsKeys)
{
    const std::vector<std::string> lines = play(cleanGame());
    const LogReport report = verifyChatLog(join(lines));
    std::vector<std::string> expected;
    std::map<std::string, std::vector<std::string>> rolls;
    for (const std::string& line : lines) {
        // The rolls are stored per player until the player's reveal is met, which is the moment
        // the checker gives their verdicts. The expected list is thus in the order of the reveals,
        // and within a player in the order of the rolls.
        if (line.find("brindice roll ") != std::string::npos)
            rolls[playerOf(line)].push_back(record(line));
        if (line.find("brindice reveal ") == std::string::npos)
            continue;
        const std::string player = line.substr(1, line.find('>') - 1);
        for (const std::string& roll : rolls[player])
            expected.push_back("matches its key (v1): " + roll);
    }
    // Put in second, after the first verdict. It is added once the list is complete so that the
    // loop does not have to know which verdict was first.
    expected.insert(expected.begin() + 1, note);
    EXPECT_EQ(report.lines, expected) << shown(report);
    EXPECT_EQ(
        report.summary,
        (std::vector<std::string>{"table rolls of version 1: 8 matching their keys, 0 not matching, 0 awaiting the "
                                  "key; 0 findings",
                                  "lines: 0 unreadable, 2 without a record passed over"}));
    EXPECT_EQ(report.exitStatus, 0);
    // The same log with Windows line endings and no final one.
    std::string crlf = join(lines, "\r\n");
    crlf.resize(crlf.size() - 2);
    const LogReport again = verifyChatLog(crlf);
    EXPECT_EQ(again.lines, report.lines);
    EXPECT_EQ(again.counts, report.counts);
}

// The largest numbers neither wrap nor run on.
TEST(ChatLogV1, TheLargestRollNumbersAreCountedWithoutWrapping)
{
    const v1::Key key = keyOf(1);
    const Word word = wordOf(1);
    // The largest value of 64 bits; adding one to it gives 0. The log shows this roll first and #1
    // after it, so the checker has to state a gap of nearly that many numbers as one finding,
    // without walking through them, and then see #1 as shown late and not as the next in line.
    const std::uint64_t largest = 18446744073709551615u;
    const std::string log = v1::tableLine(word, {{"Mira", v1::pledgeOf("Mira", key)}}) + "\n"
        + v1::rollLine("Mira", largest, word, bodyOf(key, word, "Mira", largest, "1d20")) + "\n"
        + v1::rollLine("Mira", 1, word, bodyOf(key, word, "Mira", 1, "1d20")) + "\n"
        + v1::revealLine("Mira", key, largest) + "\n";
    const LogReport report = verifyChatLog(log);
    EXPECT_EQ(findingsOf(report),
              (std::vector<std::string>{
                  "finding: Mira: rolls #1 to #18446744073709551614 are missing before #18446744073709551615",
                  "finding: Mira: roll #1 is shown after #18446744073709551615"}))
        << shown(report);
    // The findings are about the numbers. The dice of both rolls are right under the revealed key,
    // so both still match.
    EXPECT_EQ(report.counts.matchingV1, 2u);
}

// --- One fault at a time ------------------------------------------------------------

struct Fault {
    // Works like the case type of version 2: first the script, then the lines, then the
    // comparison. There is no framed player, because in version 1 the log cannot say who posted a
    // line.
    const char* name;
    // Changes the game before it is played...
    std::function<void(Script&)> script = [](Script&) {};
    // ...and its lines after, returning the lines that the report must hold as they are.
    std::function<std::vector<std::string>(std::vector<std::string>&)> lines = [](std::vector<std::string>&) {
        return std::vector<std::string>{};
    };
    std::vector<std::string> findings{};
    // Eight matching rolls are the clean result, and each case states its own share. There is no
    // "not counted" here, so a repeated line raises the number of matching ones.
    std::size_t matching = 0, notMatching = 0, awaiting = 0;
    int exitStatus = 1;
};

void PrintTo(const Fault& fault, std::ostream* os)
{
    *os << fault.name;
}

// Made from the same seeds as the clean game's players, 1 to 3. The expected findings quote them,
// so the seeds have to be changed in both places.
const v1::Pledge miraPledge = v1::pledgeOf("Mira", keyOf(1));
const v1::Pledge torPledge = v1::pledgeOf("Tor", keyOf(2));
const v1::Pledge annPledge = v1::pledgeOf("Ann", keyOf(3));

std::vector<Fault> v1Faults()
{
    std::vector<Fault> faults;
    const auto add = [&](Fault fault) { faults.push_back(std::move(fault)); };

    // --- What the rolls show --------------------------------------------------------
    add({.name = "a forged total",
         .lines =
             [](std::vector<std::string>& lines) {
                 std::string& line = lines[indexOf(lines, "brindice roll Mira #2 ")];
                 const std::string real = record(line);
                 // Version 1 words the explanation differently: it is the key that gives the real
                 // roll. The verdict comes when Mira reveals the key, not where the line stands.
                 line = withTotalRaised(line);
                 return std::vector<std::string>{"does not match: " + record(line) + "; the key gives: " + real};
             },
         .matching = 7,
         .notMatching = 1});
    add({.name = "a forged throw, the total kept",
         .lines =
             [](std::vector<std::string>& lines) {
                 std::string& line = lines[indexOf(lines, "brindice roll Ann #2 ")];
                 const std::string real = record(line);
                 // The first of the 25 throws, one higher (or lower, for a six).
                 const std::size_t first = line.find(": 25d6 = ") + 9;
                 // Keeps the throw a possible face of a d6 and leaves the total alone, so the sum
                 // stays as posted and the throws themselves have to be compared with what the key
                 // gives.
                 line[first] = line[first] == '6' ? '5' : static_cast<char>(line[first] + 1);
                 return std::vector<std::string>{"does not match: " + record(line) + "; the key gives: " + real};
             },
         .matching = 7,
         .notMatching = 1});
    add({.name = "the throws left out, the total kept, match",
         .lines =
             [](std::vector<std::string>& lines) {
                 std::string& line = lines[indexOf(lines, "brindice roll Tor #1 ")];
                 const std::size_t throws = line.find(": 3d6 = ") + 8;
                 line.erase(throws, line.rfind(" = ") + 3 - throws);
                 return std::vector<std::string>{"matches its key (v1): " + record(line)};
             },
         .matching = 8,
         .exitStatus = 0});
    add({.name = "every throw written out matches",
         .lines =
             [](std::vector<std::string>& lines) {
                 std::string& line = lines[indexOf(lines, "brindice roll Ann #2 ")];
                 // The seed, word, name and number are those of Ann's second roll in the clean
                 // game. If her steps change, these must follow, or the dice written below will be
                 // those of some other roll.
                 v1::RollStream stream(keyOf(3), w2, "Ann", 2);
                 const auto outcome = notation::roll(notation::Notation::parse("25d6"), stream);
                 // The body is put together from every single throw instead of by the record
                 // writer. Both ways of writing the same dice have to match.
                 line = "Ann: "
                     + v1::rollLine("Ann", 2, w2,
                                    "25d6 = " + outcome.allThrows + " = " + std::to_string(outcome.total));
                 return std::vector<std::string>{"matches its key (v1): " + record(line)};
             },
         .matching = 8,
         .exitStatus = 0});
    add({.name = "a notation that cannot be rolled",
         .lines =
             [](std::vector<std::string>& lines) {
                 std::string& line = lines[indexOf(lines, "brindice roll Mira #1 ")];
                 line = "Mira: " + v1::rollLine("Mira", 1, w1, "1d1 = 1");
                 return std::vector<std::string>{};
             },
         .matching = 7,
         .notMatching = 1});

    // --- The numbers ------------------------------------------------------------------
    add({.name = "a gap",
         .script = [](Script& s) { s.steps[stepOf(s, Step::roll, "Mira", 2)].kind = Step::hiddenRoll; },
         .findings = {"finding: Mira: roll #2 is missing before #3"},
         .matching = 7});
    add({.name = "a repeat",
         .lines =
             [](std::vector<std::string>& lines) {
                 const std::size_t second = indexOf(lines, "brindice roll Tor #2 ");
                 // Here a pasted copy is a finding and also gets a verdict of its own, which makes
                 // nine matching rolls out of eight. Version 2 passes an identical line over.
                 lines.insert(lines.begin() + static_cast<long>(second) + 1, "(again) " + record(lines[second]));
                 return std::vector<std::string>{};
             },
         .findings = {"finding: Tor: roll #2 is shown again: a roll's number is used once"},
         .matching = 9});
    add({.name = "a roll shown late, after a later one",
         .lines =
             [](std::vector<std::string>& lines) {
                 const std::size_t first = indexOf(lines, "brindice roll Tor #1 ");
                 const std::string line = lines[first];
                 lines.erase(lines.begin() + static_cast<long>(first));
                 // Two findings result: #1 is missing when #2 is read, and then it is shown after
                 // #2. The dice are right all the same, so the roll still matches its key and all
                 // eight count.
                 lines.insert(lines.begin() + static_cast<long>(indexOf(lines, "brindice roll Tor #2 ")) + 1, line);
                 return std::vector<std::string>{};
             },
         .findings = {"finding: Tor: roll #1 is missing before #2", "finding: Tor: roll #1 is shown after #2"},
         .matching = 8});
    // No later roll gives the gap away. It is the reveal, counting three rolls where two were
    // shown, that tells of #3.
    add({.name = "a hidden last roll",
         .script = [](Script& s) { s.steps[stepOf(s, Step::roll, "Tor", 3)].kind = Step::hiddenRoll; },
         .findings = {"finding: Tor: roll #3 was made but never shown (the reveal counts 3 rolls)"},
         .matching = 7});
    add({.name = "two hidden last rolls",
         .script =
             [](Script& s) {
                 // From the last to the first, so that hiding one roll does not change which one
                 // the next lookup means.
                 s.steps[stepOf(s, Step::roll, "Tor", 3)].kind = Step::hiddenRoll;
                 s.steps[stepOf(s, Step::roll, "Tor", 2)].kind = Step::hiddenRoll;
             },
         .findings = {"finding: Tor: rolls #2 to #3 were made but never shown (the reveal counts 3 rolls)"},
         .matching = 6});
    add({.name = "a reveal that counts fewer rolls than were shown",
         .lines =
             [](std::vector<std::string>& lines) {
                 // The key is the real one, so both of Ann's rolls match. The finding is that the
                 // count of 1 is less than her highest number shown, 2.
                 lines[indexOf(lines, "brindice reveal Ann ")] = v1::revealLine("Ann", keyOf(3), 1);
                 return std::vector<std::string>{};
             },
         .findings = {"finding: Ann: the reveal counts 1 roll, but roll #2 was shown"},
         .matching = 8});

    // --- Keys, pledges and words -------------------------------------------------------
    add({.name = "a key found after the word, revealed in place of the sealed one",
         .script = [](Script& s) { s.players["Mira"].used = luckyKey(); },
         .lines =
             [](std::vector<std::string>& lines) {
                 // Her #1 shows a 20 and does follow from the key she revealed. As that key is not
                 // the one sealed, none of her three rolls may count, whatever their dice: five of
                 // eight remain.
                 return std::vector<std::string>{
                     "does not match: " + record(lines[indexOf(lines, "brindice roll Mira #1 ")])
                     + "; the key revealed for Mira does not match the pledge that the table quoted"};
             },
         .findings = {"finding: Mira: the revealed key does not match the pledge " + start(miraPledge)
                      + "... that the table quoted"},
         .matching = 5,
         .notMatching = 3});
    add({.name = "a key that does not match its pledge",
         .lines =
             [](std::vector<std::string>& lines) {
                 v1::Key other = keyOf(2);
                 // One changed bit in one byte. The rolls were made with the real key and would
                 // match it, but the key revealed is not the one the pledge seals, so Tor's three
                 // rolls fail together.
                 other[31] ^= 1;
                 lines[indexOf(lines, "brindice reveal Tor ")] = v1::revealLine("Tor", other, 3);
                 return std::vector<std::string>{};
             },
         .findings = {"finding: Tor: the revealed key does not match the pledge " + start(torPledge)
                      + "... that the table quoted"},
         .matching = 5,
         .notMatching = 3});
    add({.name = "a key found after the word, pledged under the same word",
         .script =
             [](Script& s) {
                 // Mira seals a new key once the word is out, and the game master quotes it under that word.
                 s.players["Mira2"] = {luckyKey(), luckyKey()};
                 // The added table line repeats word 1 and quotes Mira2 in place of Mira. From
                 // there on the rolls, the reveal and the second table are Mira2's, so the game is
                 // consistent, and her pledge is new to the log once the word is out.
                 const std::size_t table = stepOf(s, Step::table, "Mira Tor Ann");
                 s.steps.insert(s.steps.begin() + static_cast<long>(table) + 1, {Step::table, "Mira2 Tor Ann", 1});
                 for (Step& step : s.steps) {
                     if (step.kind == Step::roll && step.who == "Mira")
                         step.who = "Mira2";
                     if (step.kind == Step::table && step.word == 2)
                         step.who = "Mira2 Tor Ann";
                     if (step.kind == Step::reveal && step.who == "Mira")
                         step.who = "Mira2";
                 }
             },
         .findings = {"finding: Mira2: late pledge: " + start(v1::pledgeOf("Mira2", luckyKey()))
                      + "... was first shown after the word " + start(w1)
                      + " was out, so its key may have been found for that word; a new pledge takes a new word"},
         .matching = 8});
    add({.name = "a late pledge",
         .script =
             [](Script& s) {
                 // Ann pledges once the word is out; the game master quotes her under the same word.
                 const std::size_t pledge = stepOf(s, Step::pledge, "Ann");
                 s.steps.erase(s.steps.begin() + static_cast<long>(pledge));
                 const std::size_t table = stepOf(s, Step::table, "Mira Tor Ann");
                 s.steps[table].who = "Mira Tor";
                 s.steps.insert(s.steps.begin() + static_cast<long>(table) + 1,
                                {{Step::pledge, "Ann"}, {Step::table, "Mira Tor Ann", 1}});
             },
         .findings = {"finding: Ann: late pledge: " + start(annPledge) + "... was first shown after the word "
                      + start(w1)
                      + " was out, so its key may have been found for that word; a new pledge takes a new word"},
         .matching = 8});
    add({.name = "a pledge after the word, quoted under the next word only, is no fault",
         .script =
             [](Script& s) {
                 const std::size_t pledge = stepOf(s, Step::pledge, "Ann");
                 s.steps.erase(s.steps.begin() + static_cast<long>(pledge));
                 const std::size_t table = stepOf(s, Step::table, "Mira Tor Ann");
                 s.steps[table].who = "Mira Tor";
                 s.steps.insert(s.steps.begin() + static_cast<long>(table) + 1, {Step::pledge, "Ann"});
                 // Her first roll is taken out from under word 1, and put back before the next one
                 // she has left, the 25d6, under word 2. So she rolls #1 and #2 under a word that
                 // came after her pledge, which is what makes a late pledge harmless.
                 s.steps.erase(s.steps.begin() + static_cast<long>(stepOf(s, Step::roll, "Ann")));
                 s.steps.insert(s.steps.begin() + static_cast<long>(stepOf(s, Step::roll, "Ann")),
                                {Step::roll, "Ann", 2, "1d100"});
             },
         .matching = 8,
         .exitStatus = 0});
    add({.name = "an edited pledge",
         .lines =
             [](std::vector<std::string>& lines) {
                 // Only the pledge line is changed; the table still quotes the pledge that was
                 // sealed. The table's quote is what the reveal is held against, so the rolls
                 // match and the difference is a finding by itself.
                 lines[indexOf(lines, "brindice pledge Mira ")] =
                     v1::pledgeLine("Mira", v1::pledgeOf("Mira", keyOf(9)));
                 return std::vector<std::string>{};
             },
         .findings = {"finding: Mira: edited pledge: the pledge line shows " + start(v1::pledgeOf("Mira", keyOf(9)))
                      + "..., but the table quotes " + start(miraPledge) + "..."},
         .matching = 8});
    add({.name = "a second pledge before the table replaces the first",
         .lines =
             [](std::vector<std::string>& lines) {
                 // The other pledge goes in before the real one, so the last pledge line ahead of
                 // the table is the one the table quotes. Changing one's mind before the word is
                 // out is allowed.
                 lines.insert(lines.begin() + static_cast<long>(indexOf(lines, "brindice pledge Mira ")),
                              v1::pledgeLine("Mira", v1::pledgeOf("Mira", keyOf(9))));
                 return std::vector<std::string>{};
             },
         .matching = 8,
         .exitStatus = 0});
    add({.name = "an old word",
         .script = [](Script& s) { s.steps[stepOf(s, Step::roll, "Tor", 3)].word = 1; },
         .lines =
             [](std::vector<std::string>& lines) {
                 // Tor's number and key are right and the dice are those of word 1. The verdict
                 // shows the roll under word 2, which had been posted before it.
                 return std::vector<std::string>{
                     "does not match: " + record(lines[indexOf(lines, "brindice roll Tor #3 ")])
                     + "; the key gives: " + v1::rollLine("Tor", 3, w2, bodyOf(keyOf(2), w2, "Tor", 3, "1d12"))};
             },
         .findings = {"finding: Tor: roll #3 names the old word " + start(w1) + ", not " + start(w2)
                      + ", the word in force"},
         .matching = 7,
         .notMatching = 1});
    // Unlike a word of an earlier table, this one appears in no table line at all, and the finding
    // calls it foreign instead of old. The dice follow from it, so they do not match under word 1.
    add({.name = "a foreign word",
         .script = [](Script& s) { s.steps[stepOf(s, Step::roll, "Ann", 1)].word = 3; },
         .findings = {"finding: Ann: roll #1 names a foreign word " + start(foreign) + ", not " + start(w1)
                      + ", the word in force"},
         .matching = 7,
         .notMatching = 1});
    add({.name = "a roll by a player no table quotes",
         .script =
             [](Script& s) {
                 // Bob is entered as a player so that the game can roll for him, but no table step
                 // names him. His line is judged without waiting for a key: it counts as not
                 // matching, not as awaiting.
                 s.players["Bob"] = {keyOf(4), keyOf(4)};
                 s.steps.insert(s.steps.begin() + static_cast<long>(stepOf(s, Step::roll, "Tor", 2)),
                                {Step::roll, "Bob", 1, "1d20"});
             },
         .lines =
             [](std::vector<std::string>& lines) {
                 return std::vector<std::string>{"does not match: "
                                                 + record(lines[indexOf(lines, "brindice roll Bob ")])
                                                 + "; no table line before it quotes a pledge of Bob"};
             },
         .findings = {"finding: Bob: roll #1 names the word " + start(w1)
                      + ", but no table line before it quotes a pledge of Bob"},
         .matching = 8,
         .notMatching = 1});
    add({.name = "a roll after the reveal",
         .script =
             [](Script& s) {
                 // Added after Mira's reveal, as her #4, with the right key and word. Its dice
                 // would match, and it is refused because of where it stands. Being the last step,
                 // its line is the last of the log.
                 s.steps.push_back({Step::roll, "Mira", 2, "1d20"});
             },
         .lines =
             [](std::vector<std::string>& lines) {
                 return std::vector<std::string>{"does not match: " + record(lines.back())
                                                 + "; Mira's key was revealed before it, so anyone could make it"};
             },
         .findings = {"finding: Mira: roll #4 comes after the key was revealed"},
         .matching = 8,
         .notMatching = 1});
    add({.name = "a reveal pasted twice is one reveal",
         .lines =
             [](std::vector<std::string>& lines) {
                 // The same key and the same count say nothing new, so the copy is accepted
                 // without a finding.
                 lines.push_back(lines[indexOf(lines, "brindice reveal Tor ")]);
                 return std::vector<std::string>{};
             },
         .matching = 8,
         .exitStatus = 0});
    add({.name = "a second reveal with another count",
         .lines =
             [](std::vector<std::string>& lines) {
                 // The key is the same but the count is 4. Since the first reveal stands, there is
                 // one finding about the difference and none about a fourth roll that was not
                 // shown.
                 lines.push_back(v1::revealLine("Tor", keyOf(2), 4));
                 return std::vector<std::string>{};
             },
         .findings = {"finding: Tor: the key is revealed a second time, differently; the first reveal stands"},
         .matching = 8});
    add({.name = "a reveal of a player no table quotes",
         .lines =
             [](std::vector<std::string>& lines) {
                 // A count of 0, as Bob has made no roll. The key opens no pledge that a table
                 // quoted, and the line is a finding though it has no roll to spoil.
                 lines.push_back(v1::revealLine("Bob", keyOf(4), 0));
                 return std::vector<std::string>{};
             },
         .findings = {"finding: Bob: a key is revealed, but no table line before it quotes a pledge of Bob"},
         .matching = 8});

    // --- What is not false -------------------------------------------------------------
    add({.name = "no reveal yet",
         .script =
             [](Script& s) { s.steps.erase(s.steps.begin() + static_cast<long>(stepOf(s, Step::reveal, "Ann"))); },
         .lines =
             [](std::vector<std::string>& lines) {
                 // Ann's two rolls have no key to be held against. That is no fault: they are
                 // listed as awaiting and the exit status is 4.
                 return std::vector<std::string>{"awaiting the key: "
                                                 + record(lines[indexOf(lines, "brindice roll Ann #1 ")])};
             },
         .matching = 6,
         .awaiting = 2,
         .exitStatus = 4});
    add({.name = "a line that begins a record and breaks off",
         .lines =
             [](std::vector<std::string>& lines) {
                 std::string cut = lines[indexOf(lines, "brindice roll Tor #2 ")];
                 cut.resize(cut.find(" = ") + 2);
                 lines.push_back(cut);
                 return std::vector<std::string>{};
             },
         .matching = 8,
         .exitStatus = 2});
    add({.name = "an unreadable line outweighs a roll awaiting its key",
         .script =
             [](Script& s) { s.steps.erase(s.steps.begin() + static_cast<long>(stepOf(s, Step::reveal, "Ann"))); },
         .lines =
             [](std::vector<std::string>& lines) {
                 // A reveal whose key is far too short. It must not pass for Ann's reveal, so her
                 // two rolls stay without a key, and the unreadable line decides the exit status.
                 lines.push_back("brindice reveal Ann 1234 2 rolls");
                 return std::vector<std::string>{};
             },
         .matching = 6,
         .awaiting = 2,
         .exitStatus = 2});
    add({.name = "a fault outweighs an unreadable line",
         .script = [](Script& s) { s.steps[stepOf(s, Step::roll, "Mira", 2)].kind = Step::hiddenRoll; },
         .lines =
             [](std::vector<std::string>& lines) {
                 lines.push_back("brindice table 1234");
                 return std::vector<std::string>{};
             },
         .findings = {"finding: Mira: roll #2 is missing before #3"},
         .matching = 7});
    add({.name = "an unpledged roll: nothing to check",
         .lines =
             [](std::vector<std::string>& lines) {
                 // In this game index 6 falls between Mira's first roll and Tor's, as there are
                 // three pledges and not four.
                 lines.insert(lines.begin() + 6, "Bob: " + unpledgedLine("2d6 = 3 + 4 = 7"));
                 return std::vector<std::string>{
                     "nothing to check: brindice unpledged: 2d6 = 3 + 4 = 7 (rolled without a table)"};
             },
         .matching = 8,
         .exitStatus = 0});
    add({.name = "clock records mixed in, one altered",
         .lines =
             [](std::vector<std::string>& lines) {
                 // Clock records are checked by rolling their reading again, with no key or table.
                 // The second insertion's index already counts the first line put in.
                 lines.insert(lines.begin() + 6, "[20:14] Bob: 3 x d6 at 00:00:01.000 UTC: 3 + 5 + 3 = 11");
                 lines.insert(lines.begin() + 9, "[20:15] Bob: 1 x d20 at 00:00:01.000 UTC: 20");
                 // The altered record sets the exit status to 1 by itself. It is neither a finding
                 // nor one of the mismatches counted for version 1, so this case expects neither.
                 return std::vector<std::string>{
                     "matches its reading: 3 x d6 at 00:00:01.000 UTC: 3 + 5 + 3 = 11",
                     "note: a clock record shows only that its throws follow from its reading; a reading can be "
                     "picked, so only table rolls are proof",
                     "does not match: 1 x d20 at 00:00:01.000 UTC: 20; the roll at that reading gives: 1 x d20 at "
                     "00:00:01.000 UTC: 8"};
             },
         .matching = 8});
    return faults;
}

// The setup is the same as for version 2, down to the order: change the script, play it, change
// the lines, then check them once.
class FaultyLog : public testing::TestWithParam<Fault> {
protected:
    // The game with the fault, its report, and the lines the fault expects.
    void SetUp() override
    {
        Script script = cleanGame();
        GetParam().script(script);
        lines_ = play(std::move(script));
        expectedLines_ = GetParam().lines(lines_);
        report_ = verifyChatLog(join(lines_));
    }

    std::vector<std::string> lines_;
    std::vector<std::string> expectedLines_;
    LogReport report_;
};

// Next to what the case spells out, it compares the rolls and the verdicts player by player. One
// list for the whole log would not do, as all the verdicts on a player come together at the
// reveal. Pasted repeats are kept in the lists, since each of them has a verdict too.
TEST_P(FaultyLog, GivesItsFindingsVerdictsAndExitStatus)
{
    const Fault& fault = GetParam();
    SCOPED_TRACE(shown(report_));
    EXPECT_EQ(findingsOf(report_), fault.findings);
    EXPECT_EQ(report_.counts.findings, fault.findings.size());
    EXPECT_EQ(report_.counts.matchingV1, fault.matching);
    EXPECT_EQ(report_.counts.notMatchingV1, fault.notMatching);
    EXPECT_EQ(report_.counts.awaiting, fault.awaiting);
    EXPECT_EQ(report_.exitStatus, fault.exitStatus);
    for (const std::string& line : expectedLines_)
        EXPECT_NE(std::find(report_.lines.begin(), report_.lines.end(), line), report_.lines.end()) << line;
    // A verdict for each roll line; each player's in the order of the log, since a verdict waits for
    // its key.
    std::map<std::string, std::vector<std::string>> rolls;
    for (const std::string& line : lines_) {
        try {
            const auto found = findProtocolLine(line);
            // Counts roll lines of version 1 alone. The finder throws for the broken records that
            // some cases add, and those have no verdict to be matched.
            if (found && std::holds_alternative<v1::ReadRoll>(found->line))
                rolls[playerOf(line)].push_back(record(line));
        } catch (const LineError&) {
        }
    }
    std::map<std::string, std::vector<std::string>> verdicts;
    bool noted = false;
    for (const std::string& line : report_.lines) {
        for (const std::string_view prefix : {"matches its key (v1): ", "awaiting the key: ", "does not match: "}) {
            if (line.rfind(prefix, 0) != 0)
                continue;
            const std::string rest = line.substr(prefix.size());
            // Clock records share the prefix "does not match: ", so what follows the prefix has to
            // be a roll line before it counts as one.
            if (rest.rfind("brindice roll ", 0) != 0)
                continue;
            // The note follows the first verdict of version 1.
            if (!noted) {
                // The first line equal to this verdict is the verdict itself, as no earlier one
                // was met. The bound is tested before the next line is read, so a report that
                // ended here would fail the check and not run past the end.
                const auto at = std::find(report_.lines.begin(), report_.lines.end(), line);
                EXPECT_TRUE(at + 1 != report_.lines.end() && *(at + 1) == note);
                noted = true;
            }
            verdicts[playerOf(rest)].push_back(rest.substr(0, rest.find("; ")));
        }
    }
    EXPECT_EQ(verdicts, rolls);
    // The check above finds the note in its right place, and this one makes sure it is not
    // repeated for later verdicts or for other players.
    EXPECT_EQ(std::count(report_.lines.begin(), report_.lines.end(), note), 1);
}

// Chat between the records, and before and after them, changes no verdict.
TEST_P(FaultyLog, ChatBetweenTheRecordsChangesNothing)
{
    // The chat goes before, between and after the records of the same damaged log. Verdicts of
    // version 1 wait for a reveal further down, so this also shows that the lines in between do
    // not disturb what is being kept.
    const LogReport report = verifyChatLog(join(withChat(lines_)));
    EXPECT_EQ(report.lines, report_.lines);
    EXPECT_EQ(report.exitStatus, report_.exitStatus);
    LogCounts counts = report.counts;
    // One line of chat per line of the log and one at the end. The remaining counts then have to
    // be equal without exception.
    counts.passedOver -= lines_.size() + 1;
    EXPECT_EQ(counts, report_.counts);
}

INSTANTIATE_TEST_SUITE_P(OneAtATime, FaultyLog, testing::ValuesIn(v1Faults()),
                         [](const auto& info) { return caseName(info); });

}  // namespace v1log

// === The example game, the check as the log comes, the log from a stream =============

// The protocol's nine-line example game is proven.
TEST(ChatLog, TheExampleGameIsProven)
{
    const LogReport report = verifyChatLog(exampleGame);
    std::vector<std::string> rolls;
    // The example's lines carry no sender, so a record starts at the first character and each line
    // can be taken as it is.
    forEachLine(exampleGame, [&](std::string_view line) {
        if (line.rfind("brindice roll ", 0) == 0)
            rolls.emplace_back(line);
    });
    // Stops the test if the number is wrong, since the next statement appends to the last of these
    // rolls and needs it to be there and to be the opened secret.
    ASSERT_EQ(rolls.size(), 6u);
    rolls.back() += " (rolled in secret: brindice secret Ansel-secret #1 e1467a2f 68d13bb6e0f877542d1bc5f9843c0a6b)";
    std::vector<std::string> expected;
    expected.reserve(rolls.size());
    for (const std::string& roll : rolls)
        expected.push_back("proven: " + roll);
    EXPECT_EQ(report.lines, expected) << shown(report);
    EXPECT_EQ(report.exitStatus, 0);
    EXPECT_EQ(report.counts.proven, 6u);
}

// Each verdict is given as soon as the line that settles it is read; the secret roll's when it is opened.
TEST(ChatLog, EachVerdictComesAsItsLineIsRead)
{
    std::vector<std::string> printed;
    // The check hands each line of its report to this callback when it has it. The log is fed one
    // line at a time below, and the size of the list after each tells which line brought the
    // verdict.
    ChatLogCheck check([&](const std::string& line) { printed.push_back(line); });
    std::vector<std::size_t> after;  // lines printed after each line of the log
    forEachLine(exampleGame, [&](std::string_view line) {
        check.read(line);
        after.push_back(printed.size());
    });
    // One entry for each of the nine lines. The first line prints nothing, the next two bring a
    // verdict each, the fourth and fifth none, and the last four one each, the opening of the
    // secret at the very end.
    EXPECT_EQ(after, (std::vector<std::size_t>{0, 1, 2, 2, 2, 3, 4, 5, 6}));
    ASSERT_EQ(printed.size(), 6u);
    EXPECT_EQ(printed[0],
              "proven: brindice roll Mira #1 e1467a2f a88b4ed7378aad356d49d90138bbf520: 3d6 = 2 + 1 + 4 = 7");
    const LogReport report = check.finish();
    // The lines went out through the callback while the log was read, so the final report holds
    // the counts, summary and status without them.
    EXPECT_TRUE(report.lines.empty());
    EXPECT_EQ(report.exitStatus, 0);
    EXPECT_EQ(report.summary, verifyChatLog(exampleGame).summary);
}

// A stream that hands out its text a few bytes at a time, as a pipe may.
class Trickle : public std::streambuf {
public:
    // Owns its text, since the buffer that readers see points straight into it. The step must be
    // at least 1, because an empty piece would hand out nothing.
    Trickle(std::string text, std::size_t step)
        : text_(std::move(text))
        , step_(step)
    {
    }

protected:
    int_type underflow() override
    {
        // Reached when the text has been handed out in full, and again on every later read, so the
        // end of the stream stays the end.
        if (at_ >= text_.size())
            return traits_type::eof();
        char* begin = text_.data() + at_;
        const std::size_t n = std::min(step_, text_.size() - at_);
        // The position moves on before the piece is read, while the start of the piece was taken
        // above. With a step of 7 and a text of 16 bytes, the calls hand out 7, 7 and 2 bytes and
        // then the end.
        at_ += n;
        setg(begin, begin, begin + n);
        // The conversion keeps a byte of value 255 from being mistaken for the end of the stream,
        // which a plain char would allow where char is signed.
        return traits_type::to_int_type(*begin);
    }

private:
    std::string text_;
    std::size_t step_;
    std::size_t at_ = 0;
};

// The log read from a stream, in pieces of any size, gives what the whole log gives: lines split at LF
// with a CR before it dropped, the last without one, a line too long named and the next read.
TEST(ChatLogStream, GivesWhatTheWholeLogGives)
{
    std::string log = std::string(exampleGame);
    // Five bytes over the limit, in the middle of the game. It has to be named as unreadable, and
    // the roll right after it still has to be read and proven.
    log.insert(log.find("brindice roll Mira #2"), std::string(maxChatLine + 5, 'x') + "\r\n");
    // Exactly at the limit, with a CR behind it. As this line is expected to be passed over as
    // chat, the CR before the LF must not count towards its length.
    log.insert(log.find("brindice roll Mira #3"), std::string(maxChatLine, 'y') + "\r\n");
    // Adds a line of chat, an empty line and a last line that ends in a CR with no LF. Even with
    // that CR counted, the last line is just at the limit. Together with the line at the limit
    // above, these make the four lines passed over.
    log += "Mira: gg\r\n\r\n" + std::string(maxChatLine - 1, 'z') + "\r";
    const LogReport whole = verifyChatLog(log);
    // Has to stop the test on failure, as the next check reads the second line of the report,
    // where the overlong line is expected, directly after the verdict on the first roll.
    ASSERT_EQ(whole.counts.unreadable, 1u) << shown(whole);
    EXPECT_EQ(whole.lines[1],
              "no record read: a chat line longer than 1048576 bytes cannot be read: '" + std::string(40, 'x')
                  + "...'");
    EXPECT_EQ(whole.counts.proven, 6u);
    EXPECT_EQ(whole.counts.passedOver, 4u);
    // The first step is as large as the longest line allowed. At 7 bytes, pieces end inside
    // records and overlong lines alike, so whatever is carried from one piece to the next is put
    // to the test.
    for (const std::size_t step : {std::size_t{1} << 20, std::size_t{4096}, std::size_t{7}}) {
        // Made anew for each step, as a pass uses the stream up.
        Trickle buffer(log, step);
        std::istream in(&buffer);
        std::vector<std::string> printed;
        std::size_t waits = 0;
        // The second callback is counted because each piece holds at most "step" bytes, so reading
        // the whole log takes at least its size divided by the step in pieces. The verdicts go to
        // the first callback, which is why the printed lines and not the returned ones are
        // compared.
        const LogReport streamed = verifyChatStream(
            in, [&](const std::string& line) { printed.push_back(line); }, [&] { ++waits; });
        EXPECT_EQ(printed, whole.lines) << step;
        EXPECT_EQ(streamed.summary, whole.summary) << step;
        EXPECT_EQ(streamed.counts, whole.counts) << step;
        EXPECT_EQ(streamed.exitStatus, whole.exitStatus) << step;
        // It says before each read that would wait, so that what was printed can be shown.
        EXPECT_GE(waits, log.size() / step) << step;
    }
}

}  // namespace
