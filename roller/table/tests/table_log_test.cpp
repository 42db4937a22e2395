// Checking whole chat logs: a game of three players over two words played with the real writers and real
// keys, clean and with one fault at a time, each with the findings, verdicts
// and exit status it must give; chat between the records changes none of them.
#include "dice_notation.h"
#include "roll_record.h"
#include "table.h"
#include "table_log.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <functional>
#include <map>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace roller::table;
namespace notation = roller::notation;

Key keyOf(int seed)
{
    Key key{};
    for (std::size_t i = 0; i < key.size(); ++i)
        key[i] = static_cast<std::uint8_t>(static_cast<std::size_t>(seed) * 97 + i * 13 + 1);
    return key;
}

Word wordOf(int seed)
{
    Word word{};
    for (std::size_t i = 0; i < word.size(); ++i)
        word[i] = static_cast<std::uint8_t>(static_cast<std::size_t>(seed) * 59 + i * 7 + 3);
    return word;
}

std::string start(const Word& word)
{
    return toHex(word).substr(0, 8);
}

std::string start(const Pledge& pledge)
{
    return toHex(pledge).substr(0, 8);
}

// The body the key gives for roll k of a name under a word.
std::string bodyOf(const Key& key, const Word& word, std::string_view name, std::uint64_t k, std::string_view what)
{
    RollStream stream(key, word, name, k);
    const auto parsed = notation::Notation::parse(what);
    return notation::recordBody(parsed, notation::roll(parsed, stream));
}

// --- A game, as a script of steps played with the real writers ----------------------

struct Step {
    enum Kind { pledge, table, roll, hiddenRoll, reveal, chat } kind;
    std::string who{};   // the player; for a table, the players it quotes
    int word = 0;        // table and roll: 1 or 2, or 3 for a word no table quotes
    std::string text{};  // roll: the notation; chat: the line
};

struct Player {
    Key pledged;  // the key its pledge seals
    Key used;     // the key it rolls with and reveals
    std::uint64_t next = 1;
};

struct Script {
    std::vector<Step> steps;
    std::map<std::string, Player> players;
};

const Word w1 = wordOf(1);
const Word w2 = wordOf(2);
const Word foreign = wordOf(3);

const Word& wordNumber(int n)
{
    return n == 1 ? w1 : n == 2 ? w2 : foreign;
}

// Three players over two words: the second word starts a new scene. The dice
// are written as players write them, keeping, dropping and exploding too.
Script cleanGame()
{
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

std::vector<std::string> play(Script script)
{
    std::vector<std::string> lines;
    for (const Step& step : script.steps) {
        switch (step.kind) {
        case Step::pledge:
            lines.push_back("[20:01] " + step.who + ": "
                            + pledgeLine(step.who, pledgeOf(step.who, script.players.at(step.who).pledged)));
            break;
        case Step::table: {
            std::vector<std::pair<std::string, Pledge>> pledges;
            std::istringstream names(step.who);
            for (std::string name; names >> name;)
                pledges.emplace_back(name, pledgeOf(name, script.players.at(name).pledged));
            lines.push_back("[20:02] GM: " + tableLine(wordNumber(step.word), pledges));
            break;
        }
        case Step::roll:
        case Step::hiddenRoll: {
            Player& player = script.players.at(step.who);
            const std::uint64_t k = player.next++;
            const Word& word = wordNumber(step.word);
            if (step.kind == Step::roll)
                lines.push_back(step.who + ": "
                                + rollLine(step.who, k, word, bodyOf(player.used, word, step.who, k, step.text))
                                + " gg");
            break;
        }
        case Step::reveal: {
            const Player& player = script.players.at(step.who);
            lines.push_back("<" + step.who + "> " + revealLine(step.who, player.used, player.next - 1));
            break;
        }
        case Step::chat:
            lines.push_back(step.text);
            break;
        }
    }
    return lines;
}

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
    const auto found = findProtocolLine(chatLine);
    return found ? std::string(chatLine.substr(found->position, found->length)) : std::string(chatLine);
}

std::size_t indexOf(const std::vector<std::string>& lines, std::string_view needle)
{
    const auto at = std::find_if(lines.begin(), lines.end(),
                                 [&](const std::string& line) { return line.find(needle) != std::string::npos; });
    if (at == lines.end())
        throw std::logic_error("no line holds '" + std::string(needle) + "'");
    return static_cast<std::size_t>(at - lines.begin());
}

std::size_t stepOf(const Script& script, Step::Kind kind, std::string_view who, int nth = 1)
{
    for (std::size_t i = 0; i < script.steps.size(); ++i) {
        if (script.steps[i].kind == kind && script.steps[i].who == who && --nth == 0)
            return i;
    }
    throw std::logic_error("no such step");
}

std::vector<std::string> findingsOf(const LogReport& report)
{
    std::vector<std::string> findings;
    for (const std::string& line : report.lines) {
        if (line.rfind("finding: ", 0) == 0)
            findings.push_back(line);
    }
    return findings;
}

std::string shown(const LogReport& report)
{
    std::string text;
    for (const std::string& line : report.lines)
        text += "  " + line + "\n";
    for (const std::string& line : report.summary)
        text += "  " + line + "\n";
    return text + "  exit status " + std::to_string(report.exitStatus);
}

// A key found after the word: the first that rolls a 20 on Mira's first d20 under w1.
Key luckyKey()
{
    for (int seed = 1000;; ++seed) {
        if (bodyOf(keyOf(seed), w1, "Mira", 1, "1d20") == "1d20 = 20")
            return keyOf(seed);
    }
}

// --- The clean game ---------------------------------------------------------------

TEST(ChatLog, ACleanGameOfThreePlayersOverTwoWordsIsProven)
{
    const std::vector<std::string> lines = play(cleanGame());
    const LogReport report = verifyChatLog(join(lines));
    std::vector<std::string> expected;
    for (const std::string& line : lines) {
        if (line.find("brindice roll ") != std::string::npos)
            expected.push_back("proven: " + record(line));
    }
    EXPECT_EQ(report.lines, expected) << shown(report);
    EXPECT_EQ(report.summary,
              (std::vector<std::string>{"table rolls: 8 proven, 0 not matching, 0 awaiting the key; 0 findings",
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
TEST(ChatLog, TheLargestRollNumbersAreCountedWithoutWrapping)
{
    const Key key = keyOf(1);
    const Word word = wordOf(1);
    const std::uint64_t largest = 18446744073709551615u;
    const std::string log = tableLine(word, {{"Mira", pledgeOf("Mira", key)}}) + "\n"
        + rollLine("Mira", largest, word, bodyOf(key, word, "Mira", largest, "1d20")) + "\n"
        + rollLine("Mira", 1, word, bodyOf(key, word, "Mira", 1, "1d20")) + "\n" + revealLine("Mira", key, largest)
        + "\n";
    const LogReport report = verifyChatLog(log);
    EXPECT_EQ(findingsOf(report),
              (std::vector<std::string>{
                  "finding: Mira: rolls #1 to #18446744073709551614 are missing before #18446744073709551615",
                  "finding: Mira: roll #1 is shown after #18446744073709551615"}))
        << shown(report);
    EXPECT_EQ(report.counts.proven, 2u);
}

// --- One fault at a time ------------------------------------------------------------

struct Fault {
    const char* name;
    // Changes the game before it is played...
    std::function<void(Script&)> script = [](Script&) {};
    // ...and its lines after, returning the lines that the report must hold as they are.
    std::function<std::vector<std::string>(std::vector<std::string>&)> lines = [](std::vector<std::string>&) {
        return std::vector<std::string>{};
    };
    std::vector<std::string> findings{};
    std::size_t proven = 0, notMatching = 0, awaiting = 0;
    int exitStatus = 1;
};

void PrintTo(const Fault& fault, std::ostream* os)
{
    *os << fault.name;
}

const Pledge miraPledge = pledgeOf("Mira", keyOf(1));
const Pledge torPledge = pledgeOf("Tor", keyOf(2));
const Pledge annPledge = pledgeOf("Ann", keyOf(3));

// The line that a real record becomes with its total raised by one.
std::string withTotalRaised(const std::string& line)
{
    const std::size_t equals = line.rfind(" = ");
    const std::size_t end = line.find(' ', equals + 3);
    const long total = std::stol(line.substr(equals + 3, end - equals - 3));
    return line.substr(0, equals + 3) + std::to_string(total + 1) + line.substr(end);
}

std::vector<Fault> faults()
{
    std::vector<Fault> faults;
    const auto add = [&](Fault fault) { faults.push_back(std::move(fault)); };

    // --- What the rolls show --------------------------------------------------------
    add({.name = "a forged total",
         .lines =
             [](std::vector<std::string>& lines) {
                 std::string& line = lines[indexOf(lines, "brindice roll Mira #2 ")];
                 const std::string real = record(line);
                 line = withTotalRaised(line);
                 return std::vector<std::string>{"does not match: " + record(line) + "; the key gives: " + real};
             },
         .proven = 7,
         .notMatching = 1});
    add({.name = "a forged throw, the total kept",
         .lines =
             [](std::vector<std::string>& lines) {
                 std::string& line = lines[indexOf(lines, "brindice roll Ann #2 ")];
                 const std::string real = record(line);
                 // The first of the 25 throws, one higher (or lower, for a six).
                 const std::size_t first = line.find(": 25d6 = ") + 9;
                 line[first] = line[first] == '6' ? '5' : static_cast<char>(line[first] + 1);
                 return std::vector<std::string>{"does not match: " + record(line) + "; the key gives: " + real};
             },
         .proven = 7,
         .notMatching = 1});
    add({.name = "the throws left out, the total kept, is proven",
         .lines =
             [](std::vector<std::string>& lines) {
                 std::string& line = lines[indexOf(lines, "brindice roll Tor #1 ")];
                 const std::size_t throws = line.find(": 3d6 = ") + 8;
                 line.erase(throws, line.rfind(" = ") + 3 - throws);
                 return std::vector<std::string>{"proven: " + record(line)};
             },
         .proven = 8,
         .exitStatus = 0});
    add({.name = "every throw written out is proven",
         .lines =
             [](std::vector<std::string>& lines) {
                 std::string& line = lines[indexOf(lines, "brindice roll Ann #2 ")];
                 RollStream stream(keyOf(3), w2, "Ann", 2);
                 const auto outcome = notation::roll(notation::Notation::parse("25d6"), stream);
                 line = "Ann: "
                     + rollLine("Ann", 2, w2, "25d6 = " + outcome.allThrows + " = " + std::to_string(outcome.total));
                 return std::vector<std::string>{"proven: " + record(line)};
             },
         .proven = 8,
         .exitStatus = 0});
    add({.name = "a notation that cannot be rolled",
         .lines =
             [](std::vector<std::string>& lines) {
                 std::string& line = lines[indexOf(lines, "brindice roll Mira #1 ")];
                 line = "Mira: " + rollLine("Mira", 1, w1, "1d1 = 1");
                 return std::vector<std::string>{};
             },
         .proven = 7,
         .notMatching = 1});

    // --- The numbers ------------------------------------------------------------------
    add({.name = "a gap",
         .script = [](Script& s) { s.steps[stepOf(s, Step::roll, "Mira", 2)].kind = Step::hiddenRoll; },
         .findings = {"finding: Mira: roll #2 is missing before #3"},
         .proven = 7});
    add({.name = "a repeat",
         .lines =
             [](std::vector<std::string>& lines) {
                 const std::size_t second = indexOf(lines, "brindice roll Tor #2 ");
                 lines.insert(lines.begin() + static_cast<long>(second) + 1, "(again) " + record(lines[second]));
                 return std::vector<std::string>{};
             },
         .findings = {"finding: Tor: roll #2 is shown again: a roll's number is used once"},
         .proven = 9});
    add({.name = "a roll shown late, after a later one",
         .lines =
             [](std::vector<std::string>& lines) {
                 const std::size_t first = indexOf(lines, "brindice roll Tor #1 ");
                 const std::string line = lines[first];
                 lines.erase(lines.begin() + static_cast<long>(first));
                 lines.insert(lines.begin() + static_cast<long>(indexOf(lines, "brindice roll Tor #2 ")) + 1, line);
                 return std::vector<std::string>{};
             },
         .findings = {"finding: Tor: roll #1 is missing before #2", "finding: Tor: roll #1 is shown after #2"},
         .proven = 8});
    add({.name = "a hidden last roll",
         .script = [](Script& s) { s.steps[stepOf(s, Step::roll, "Tor", 3)].kind = Step::hiddenRoll; },
         .findings = {"finding: Tor: roll #3 was made but never shown (the reveal counts 3 rolls)"},
         .proven = 7});
    add({.name = "two hidden last rolls",
         .script =
             [](Script& s) {
                 s.steps[stepOf(s, Step::roll, "Tor", 3)].kind = Step::hiddenRoll;
                 s.steps[stepOf(s, Step::roll, "Tor", 2)].kind = Step::hiddenRoll;
             },
         .findings = {"finding: Tor: rolls #2 to #3 were made but never shown (the reveal counts 3 rolls)"},
         .proven = 6});
    add({.name = "a reveal that counts fewer rolls than were shown",
         .lines =
             [](std::vector<std::string>& lines) {
                 lines[indexOf(lines, "brindice reveal Ann ")] = revealLine("Ann", keyOf(3), 1);
                 return std::vector<std::string>{};
             },
         .findings = {"finding: Ann: the reveal counts 1 roll, but roll #2 was shown"},
         .proven = 8});

    // --- Keys, pledges and words -------------------------------------------------------
    add({.name = "a key found after the word, revealed in place of the sealed one",
         .script = [](Script& s) { s.players["Mira"].used = luckyKey(); },
         .lines =
             [](std::vector<std::string>& lines) {
                 return std::vector<std::string>{
                     "does not match: " + record(lines[indexOf(lines, "brindice roll Mira #1 ")])
                     + "; the key revealed for Mira does not match the pledge that the table quoted"};
             },
         .findings = {"finding: Mira: the revealed key does not match the pledge " + start(miraPledge)
                      + "... that the table quoted"},
         .proven = 5,
         .notMatching = 3});
    add({.name = "a key that does not match its pledge",
         .lines =
             [](std::vector<std::string>& lines) {
                 Key other = keyOf(2);
                 other[31] ^= 1;
                 lines[indexOf(lines, "brindice reveal Tor ")] = revealLine("Tor", other, 3);
                 return std::vector<std::string>{};
             },
         .findings = {"finding: Tor: the revealed key does not match the pledge " + start(torPledge)
                      + "... that the table quoted"},
         .proven = 5,
         .notMatching = 3});
    add({.name = "a key found after the word, pledged under the same word",
         .script =
             [](Script& s) {
                 // Mira seals a new key once the word is out, and the game master quotes it under that word.
                 s.players["Mira2"] = {luckyKey(), luckyKey()};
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
         .findings = {"finding: Mira2: late pledge: " + start(pledgeOf("Mira2", luckyKey()))
                      + "... was first shown after the word " + start(w1)
                      + " was out, so its key may have been found for that word; a new pledge takes a new word"},
         .proven = 8});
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
         .proven = 8});
    add({.name = "a pledge after the word, quoted under the next word only, is no fault",
         .script =
             [](Script& s) {
                 const std::size_t pledge = stepOf(s, Step::pledge, "Ann");
                 s.steps.erase(s.steps.begin() + static_cast<long>(pledge));
                 const std::size_t table = stepOf(s, Step::table, "Mira Tor Ann");
                 s.steps[table].who = "Mira Tor";
                 s.steps.insert(s.steps.begin() + static_cast<long>(table) + 1, {Step::pledge, "Ann"});
                 s.steps.erase(s.steps.begin() + static_cast<long>(stepOf(s, Step::roll, "Ann")));
                 s.steps.insert(s.steps.begin() + static_cast<long>(stepOf(s, Step::roll, "Ann")),
                                {Step::roll, "Ann", 2, "1d100"});
             },
         .proven = 8,
         .exitStatus = 0});
    add({.name = "an edited pledge",
         .lines =
             [](std::vector<std::string>& lines) {
                 lines[indexOf(lines, "brindice pledge Mira ")] = pledgeLine("Mira", pledgeOf("Mira", keyOf(9)));
                 return std::vector<std::string>{};
             },
         .findings = {"finding: Mira: edited pledge: the pledge line shows " + start(pledgeOf("Mira", keyOf(9)))
                      + "..., but the table quotes " + start(miraPledge) + "..."},
         .proven = 8});
    add({.name = "a second pledge before the table replaces the first",
         .lines =
             [](std::vector<std::string>& lines) {
                 lines.insert(lines.begin() + static_cast<long>(indexOf(lines, "brindice pledge Mira ")),
                              pledgeLine("Mira", pledgeOf("Mira", keyOf(9))));
                 return std::vector<std::string>{};
             },
         .proven = 8,
         .exitStatus = 0});
    add({.name = "an old word",
         .script = [](Script& s) { s.steps[stepOf(s, Step::roll, "Tor", 3)].word = 1; },
         .lines =
             [](std::vector<std::string>& lines) {
                 return std::vector<std::string>{
                     "does not match: " + record(lines[indexOf(lines, "brindice roll Tor #3 ")])
                     + "; the key gives: " + rollLine("Tor", 3, w2, bodyOf(keyOf(2), w2, "Tor", 3, "1d12"))};
             },
         .findings = {"finding: Tor: roll #3 names the old word " + start(w1) + ", not " + start(w2)
                      + ", the word in force"},
         .proven = 7,
         .notMatching = 1});
    add({.name = "a foreign word",
         .script = [](Script& s) { s.steps[stepOf(s, Step::roll, "Ann", 1)].word = 3; },
         .findings = {"finding: Ann: roll #1 names a foreign word " + start(foreign) + ", not " + start(w1)
                      + ", the word in force"},
         .proven = 7,
         .notMatching = 1});
    add({.name = "a roll by a player no table quotes",
         .script =
             [](Script& s) {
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
         .proven = 8,
         .notMatching = 1});
    add({.name = "a roll after the reveal",
         .script =
             [](Script& s) {
                 s.steps.push_back({Step::roll, "Mira", 2, "1d20"});
             },
         .lines =
             [](std::vector<std::string>& lines) {
                 return std::vector<std::string>{"does not match: " + record(lines.back())
                                                 + "; Mira's key was revealed before it, so anyone could make it"};
             },
         .findings = {"finding: Mira: roll #4 comes after the key was revealed"},
         .proven = 8,
         .notMatching = 1});
    add({.name = "a reveal pasted twice is one reveal",
         .lines =
             [](std::vector<std::string>& lines) {
                 lines.push_back(lines[indexOf(lines, "brindice reveal Tor ")]);
                 return std::vector<std::string>{};
             },
         .proven = 8,
         .exitStatus = 0});
    add({.name = "a second reveal with another count",
         .lines =
             [](std::vector<std::string>& lines) {
                 lines.push_back(revealLine("Tor", keyOf(2), 4));
                 return std::vector<std::string>{};
             },
         .findings = {"finding: Tor: the key is revealed a second time, differently; the first reveal stands"},
         .proven = 8});
    add({.name = "a reveal of a player no table quotes",
         .lines =
             [](std::vector<std::string>& lines) {
                 lines.push_back(revealLine("Bob", keyOf(4), 0));
                 return std::vector<std::string>{};
             },
         .findings = {"finding: Bob: a key is revealed, but no table line before it quotes a pledge of Bob"},
         .proven = 8});

    // --- What is not false -------------------------------------------------------------
    add({.name = "no reveal yet",
         .script =
             [](Script& s) { s.steps.erase(s.steps.begin() + static_cast<long>(stepOf(s, Step::reveal, "Ann"))); },
         .lines =
             [](std::vector<std::string>& lines) {
                 return std::vector<std::string>{"awaiting the key: "
                                                 + record(lines[indexOf(lines, "brindice roll Ann #1 ")])};
             },
         .proven = 6,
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
         .proven = 8,
         .exitStatus = 2});
    add({.name = "an unreadable line outweighs a roll awaiting its key",
         .script =
             [](Script& s) { s.steps.erase(s.steps.begin() + static_cast<long>(stepOf(s, Step::reveal, "Ann"))); },
         .lines =
             [](std::vector<std::string>& lines) {
                 lines.push_back("brindice reveal Ann 1234 2 rolls");
                 return std::vector<std::string>{};
             },
         .proven = 6,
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
         .proven = 7});
    add({.name = "an unpledged roll: nothing to check",
         .lines =
             [](std::vector<std::string>& lines) {
                 lines.insert(lines.begin() + 6, "Bob: " + unpledgedLine("2d6 = 3 + 4 = 7"));
                 return std::vector<std::string>{
                     "nothing to check: brindice unpledged: 2d6 = 3 + 4 = 7 (rolled without a table)"};
             },
         .proven = 8,
         .exitStatus = 0});
    add({.name = "clock records mixed in, one altered",
         .lines =
             [](std::vector<std::string>& lines) {
                 lines.insert(lines.begin() + 6, "[20:14] Bob: 3 x d6 at 00:00:01.000 UTC: 3 + 5 + 3 = 11");
                 lines.insert(lines.begin() + 9, "[20:15] Bob: 1 x d20 at 00:00:01.000 UTC: 20");
                 return std::vector<std::string>{
                     "matches its reading: 3 x d6 at 00:00:01.000 UTC: 3 + 5 + 3 = 11",
                     "note: a clock record shows only that its throws follow from its reading; a reading can be "
                     "picked, so only table rolls are proof",
                     "does not match: 1 x d20 at 00:00:01.000 UTC: 20; the roll at that reading gives: 1 x d20 at "
                     "00:00:01.000 UTC: 8"};
             },
         .proven = 8});
    return faults;
}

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

TEST_P(FaultyLog, GivesItsFindingsVerdictsAndExitStatus)
{
    const Fault& fault = GetParam();
    SCOPED_TRACE(shown(report_));
    EXPECT_EQ(findingsOf(report_), fault.findings);
    EXPECT_EQ(report_.counts.findings, fault.findings.size());
    EXPECT_EQ(report_.counts.proven, fault.proven);
    EXPECT_EQ(report_.counts.notMatching, fault.notMatching);
    EXPECT_EQ(report_.counts.awaiting, fault.awaiting);
    EXPECT_EQ(report_.exitStatus, fault.exitStatus);
    for (const std::string& line : expectedLines_)
        EXPECT_NE(std::find(report_.lines.begin(), report_.lines.end(), line), report_.lines.end()) << line;
    // A verdict for each roll line, in the order of the log.
    std::vector<std::string> rolls;
    for (const std::string& line : lines_) {
        try {
            const auto found = findProtocolLine(line);
            if (found && std::holds_alternative<ReadRoll>(found->line))
                rolls.push_back(std::string(line.substr(found->position, found->length)));
        } catch (const LineError&) {
        }
    }
    std::vector<std::string> verdicts;
    for (const std::string& line : report_.lines) {
        for (const std::string_view prefix : {"proven: ", "awaiting the key: ", "does not match: "}) {
            if (line.rfind(prefix, 0) != 0)
                continue;
            const std::string rest = line.substr(prefix.size());
            if (rest.rfind("brindice roll ", 0) == 0)
                verdicts.push_back(rest.substr(0, rest.find("; ")));
        }
    }
    EXPECT_EQ(verdicts, rolls);
}

// Chat between the records, and before and after them, changes no verdict.
TEST_P(FaultyLog, ChatBetweenTheRecordsChangesNothing)
{
    const std::vector<std::string> noise{"",
                                         "[20:30] Tor: brb",
                                         "brindice rolls are fun",
                                         "Mira: is brindice table ready?",
                                         "lol\r",
                                         "3 dice of 6 at noon",
                                         "  ",
                                         "[20:31] GM: brindice"};
    std::vector<std::string> noisy;
    for (std::size_t i = 0; i < lines_.size(); ++i) {
        noisy.push_back(noise[i % noise.size()]);
        noisy.push_back(lines_[i]);
    }
    noisy.push_back(noise[0]);
    const LogReport report = verifyChatLog(join(noisy));
    EXPECT_EQ(report.lines, report_.lines);
    EXPECT_EQ(report.exitStatus, report_.exitStatus);
    LogCounts counts = report.counts;
    counts.passedOver -= lines_.size() + 1;
    EXPECT_EQ(counts, report_.counts);
}

// Each case by its own name, words joined by '_': "a forged total" is "a_forged_total".
INSTANTIATE_TEST_SUITE_P(OneAtATime, FaultyLog, testing::ValuesIn(faults()), [](const auto& info) {
    std::string name;
    for (const char c : std::string(info.param.name)) {
        if (std::isalnum(static_cast<unsigned char>(c)))
            name += c;
        else if (!name.empty() && name.back() != '_')
            name += '_';
    }
    return name;
});

}  // namespace
