// Reading the table's lines back from chat: what the writers make is found
// inside chat and reads back as written; what begins a line and breaks off is
// refused with its column; chat stays chat; a line that only looks like one
// is named for what a person would misread.
#include "dice_notation.h"
#include "table.h"
#include "table_example.h"
#include "table_lines.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {

using namespace roller::table;
namespace notation = roller::notation;

// Makes a repeatable version 1 key, whose 32 bytes step by 13 from a start that the seed sets.
// Seed 1 gives 98, 111, 124 and so on; seed 3 starts at 292, which is kept as 36, so the two keys
// differ.
v1::Key v1KeyOf(int seed)
{
    v1::Key key{};
    // The sum is made in std::size_t and then cut to a byte, so it wraps at 256: with seed 1, byte
    // 12 is 254 and byte 13 is 267 - 256 = 11.
    for (std::size_t i = 0; i < key.size(); ++i)
        key[i] = static_cast<std::uint8_t>(static_cast<std::size_t>(seed) * 97 + i * 13 + 1);
    return key;
}

// The result of wordFromHex is dereferenced without a test, and before main runs, so
// exampleWord1Hex must stay a text that wordFromHex accepts.
const Word word1 = *wordFromHex(exampleWord1Hex);

// Gives the first 8 hex digits, that is 4 bytes, which is how roll and secret lines name their
// word and how the message about two pledges shortens each of them. For word1 it gives e1467a2f.
std::string start(const Link& link)
{
    return toHex(link).substr(0, 8);
}

// The body that roll k of Mira gives under the first word.
std::string bodyOf(std::uint32_t k, std::string_view what)
{
    // The throws depend on the token, the word, the name and the number together. A caller that
    // puts this body in a roll line must therefore give that line the same k, word1 and Mira, as
    // the lines below do.
    RollStream stream(tokenOf("Mira", exampleKey(), k), word1, "Mira", k);
    // The notation is parsed once and handed to both the roll and the record, so the body is
    // written for the notation that was thrown. Roll 1 of "3d6" gives "3d6 = 2 + 1 + 4 = 7", which
    // the test below expects back.
    const auto parsed = notation::Notation::parse(what);
    return notation::recordBody(parsed, notation::roll(parsed, stream));
}

// Every line the writers make, of both versions, is found inside chat, reads
// back as written, and shows what it was made from.
TEST(ProtocolLine, WhatTheWritersMakeReadsBackInsideChat)
{
    const Pledge mira = pledgeOf("Mira", exampleKey());
    // A name of the greatest length allowed must still be read. One letter more and the line is
    // chat, as the 25-letter names in ChatWithoutOneIsPassedOver show.
    const std::string longest(maxNameLength, 'z');
    // The name brindice is also the word that opens each protocol line. Quoted as "brindice=..."
    // inside a table line, it must not count as the start of a second line, since two lines in one
    // chat line are refused.
    const std::vector<std::pair<std::string, Pledge>> quotes{
        {"Mira", mira}, {"brindice", pledgeOf("brindice", exampleKey())}, {longest, Pledge{}}};
    const v1::Key key = v1KeyOf(1);
    // The checks after the loop pick lines by their index here (0, 2, 3, 4, 7, 10, 11, 12 and 15),
    // so a new line belongs at the end. The numbers sit at their limits: 999 is the last roll a
    // version 2 pledge serves, while version 1 goes past it, up to the largest 64-bit number.
    const std::vector<std::string> lines{
        pledgeLine("Mira", mira),
        pledgeLine("roll", pledgeOf("roll", exampleKey())),
        tableLine("Ansel", 1, word1, quotes),
        tableLine("abc", 999, word1, {quotes[0]}),  // a game master whose name is all hex digits
        rollLine("Mira", 1, word1, tokenOf("Mira", exampleKey(), 1), bodyOf(1, "3d6")),
        rollLine("A", 999, word1, Token{}, "1d20 = 13"),
        rollLine("Mira", 7, word1, tokenOf("Mira", exampleKey(), 7), bodyOf(7, "40d100")),
        secretLine("Ansel-secret", 1, word1, sealOf(Token{}, "1d20 = 16")),
        secretLine(longest, 999, word1, Seal{}),
        unpledgedLine("2d6 = 3 + 4 = 7"),
        v1::pledgeLine("Mira", v1::pledgeOf("Mira", key)),
        v1::tableLine(word1, {{"Mira", v1::pledgeOf("Mira", key)}, {longest, v1::Pledge{}}}),
        v1::rollLine("A", 18446744073709551615u, word1, "1d20 = 13"),
        v1::rollLine("Mira", 1000, word1, "1d20 = 13"),
        v1::revealLine(longest, key, 0),
        v1::revealLine("Mira", key, 12),
    };
    // Each line is tried bare and in three settings. The text after it starts with a blank and
    // could pass for more of the line, such as " #2 a", and "Mira = " before it resembles a quote;
    // neither may move the start or the end that is found.
    for (const std::string& line : lines) {
        for (const auto& [before, after] : std::vector<std::pair<std::string, std::string>>{
                 {"", ""}, {"[20:14] Mira: ", " gg"}, {"> ", " (the second)"}, {"Mira = ", " #2 a"}}) {
            const std::string chat = before + line + after;
            SCOPED_TRACE(chat);
            const auto found = findProtocolLine(chat);
            ASSERT_TRUE(found);
            // The position is a byte offset from 0, unlike the columns in the error messages,
            // which count from 1.
            EXPECT_EQ(found->position, before.size());
            EXPECT_EQ(chat.substr(found->position, found->length), line);
            // writeLine builds the text again from the values read, so a field that was lost or
            // misread shows up here even when the position and length are right.
            EXPECT_EQ(writeLine(found->line), line);
            EXPECT_FALSE(lookAlike(chat));
        }
    }
    // Each read keeps its line: what was read lives in the FoundLine.
    const auto read = [&](std::size_t i) { return findProtocolLine(lines[i]).value().line; };
    // The lambda returns its line by value and std::get gives a reference into it, so the line
    // needs a variable of its own while the reference is in use. The one-line checks further down
    // use the temporary within a single expression and need none.
    const ProtocolLine rollRead = read(4);
    const auto& roll = std::get<ReadRoll>(rollRead);
    EXPECT_EQ(roll.name, "Mira");
    EXPECT_EQ(roll.roll, 1u);
    EXPECT_EQ(roll.wordStart, start(word1));
    EXPECT_EQ(roll.token, tokenOf("Mira", exampleKey(), 1));
    EXPECT_EQ(roll.body, "3d6 = 2 + 1 + 4 = 7");
    EXPECT_EQ(roll.shown.total, 7);
    const ProtocolLine tableRead = read(2);
    const auto& table = std::get<ReadTable>(tableRead);
    EXPECT_EQ(table.gameMaster, "Ansel");
    EXPECT_EQ(table.number, 1u);
    EXPECT_EQ(table.word, word1);
    // The vectors compare element by element, so the quotes must come back in the order in which
    // the table line wrote them.
    EXPECT_EQ(table.pledges, quotes);
    const ProtocolLine secret = read(7);
    EXPECT_EQ(std::get<ReadSecret>(secret).name, "Ansel-secret");
    EXPECT_EQ(std::get<ReadSecret>(secret).seal, sealOf(Token{}, "1d20 = 16"));
    // A version 1 table line has its word of hex digits right after "table", where version 2 has
    // the game master. A name made of hex digits must not be taken for a broken word.
    EXPECT_EQ(std::get<ReadTable>(read(3)).gameMaster, "abc");
    EXPECT_EQ(std::get<ReadPledge>(read(0)).pledge, mira);
    // Version 1 lines are read into types of their own. For a pledge line the length tells the
    // versions apart: 64 hex digits here, 32 in version 2.
    EXPECT_TRUE(std::holds_alternative<v1::ReadPledge>(read(10)));
    EXPECT_TRUE(std::holds_alternative<v1::ReadTable>(read(11)));
    EXPECT_EQ(std::get<v1::ReadRoll>(read(12)).roll, 18446744073709551615u);
    EXPECT_EQ(std::get<v1::ReadReveal>(read(15)).key, key);
    EXPECT_EQ(std::get<v1::ReadReveal>(read(15)).rolls, 12u);
}

TEST(ProtocolLine, TheExampleGameReadsLineByLine)
{
    // Counted because the checks sit inside the callback: if forEachLine called it for no line at
    // all, they would all pass unseen. A failed ASSERT_TRUE leaves only the callback, so the
    // remaining lines are still read.
    std::size_t lines = 0;
    forEachLine(exampleGame, [&](std::string_view line) {
        const auto found = findProtocolLine(line);
        ASSERT_TRUE(found) << line;
        EXPECT_EQ(found->length, line.size());
        EXPECT_EQ(writeLine(found->line), line);
        ++lines;
    });
    // The game ends with a line feed, which must not open a tenth, empty line.
    EXPECT_EQ(lines, 9u);
}

// Each case stops short of the point where a line counts as begun, so nothing is found and nothing
// is thrown. "brindice roll Mira 3" has no # before its number and is chat, while "brindice roll
// Mira #0 ..." in the next test has one and is refused.
TEST(ProtocolLine, ChatWithoutOneIsPassedOver)
{
    const std::string pledge = examplePledgeHex;
    for (const std::string& chat : std::vector<std::string>{
             "", "gg", "is brindice table ready?", "my brindice pledge is here", "brindice roll Mira",
             "brindice roll Mira 3", "brindice rolls #1", "xbrindice pledge Mira " + pledge,
             "brindice  pledge Mira " + pledge, "brindice pledge Mira " + std::string(32, 'A'),
             "brindice reveal Mira: gone", "brindice table: soon", "brindice table Ansel 1", "brindice secret Ansel",
             "brindice secret is out", "brindice roll " + std::string(25, 'a') + " #1 3e454c53: 1d20 = 3",
             "brindice table " + std::string(25, 'x') + " #1 " + pledge + " Mira=" + pledge}) {
        EXPECT_FALSE(findProtocolLine(chat)) << chat;
    }
}

TEST(ProtocolLine, OneThatBeginsAndBreaksOffCannotBeRead)
{
    const std::string pledge = examplePledgeHex;
    const std::string word = exampleWord1Hex;
    const std::string token = toHex(tokenOf("Mira", exampleKey(), 1));
    // Ends just after the token's ": ", so the cases that append to it test the record body alone.
    const std::string roll = "brindice roll Mira #1 " + word.substr(0, 8) + " " + token + ": ";
    const std::string table = "brindice table Ansel #1 ";
    const v1::Key key = v1KeyOf(1);
    // A pledge of 64 digits: accepted in a pledge line, where it moves the column of a stray comma
    // from 54 to 86, but refused as a quote in a version 2 table line.
    const std::string v1Pledge = toHex(v1::pledgeOf("Mira", key));
    std::string upper = word;
    // The cast to unsigned char is needed because std::toupper is undefined for negative values,
    // which a plain char can hold.
    for (char& c : upper)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    // Columns count from 1 at the start of the protocol line, not of the chat line: "brindice
    // pledge Mira " is 21 bytes, so its pledge is expected at column 22 although 14 bytes of chat
    // come before it. Errors in a record body count from the start of the body instead: in "3d6 =
    // 5 + 6 +" the readable part is 11 bytes long, hence column 12.
    const struct {
        std::string line;
        std::string message;  // the whole message, or the part after the quoted line
    } cases[] = {
        {"brindice pledge Mira " + pledge.substr(0, 20),
         "'brindice pledge Mira " + pledge.substr(0, 20)
             + "' is not a pledge line: the pledge (32 lower-case hex digits) was expected at column 22"},
        {"brindice pledge Mira " + pledge + "0", "the pledge (32 lower-case hex digits) was expected at column 22"},
        {"brindice pledge Mira " + pledge + ",", "a blank or the end of the line was expected at column 54"},
        {"brindice pledge Mira " + v1Pledge + ",", "a blank or the end of the line was expected at column 86"},
        // The word in upper case: named with its column, not passed over.
        {table + upper + " Mira=" + pledge,
         "is not a table line: the word (32 lower-case hex digits) was expected at column 25"},
        {table + word.substr(0, 31) + " Mira=" + pledge, "the word (32 lower-case hex digits) was expected"},
        {table + word, "a blank and a quote NAME=PLEDGE was expected at column 57"},
        {table + word + " Mira=" + pledge.substr(1), "the pledge of Mira (32 lower-case hex digits)"},
        {table + word + " Mira=" + v1Pledge, "the pledge of Mira (32 lower-case hex digits)"},
        {table + word + " Mira=" + pledge + " Mira=" + pledge,
         "each name once (Mira is quoted twice) was expected at column 96"},
        {"brindice table Ansel #0 " + word + " Mira=" + pledge, "the word's number (1 to 999) was expected"},
        {"brindice table Ansel #1000 " + word + " Mira=" + pledge, "the word's number (1 to 999) was expected"},
        {"brindice table Ansel #01 " + word + " Mira=" + pledge, "the word's number (1 to 999) was expected"},
        {"brindice table Ansel #1" + word, "a blank after the word's number was expected"},
        {"brindice table " + word.substr(0, 31) + "g Mira=" + v1Pledge, "the word (32 lower-case hex digits)"},
        {"brindice roll Mira #0 " + word.substr(0, 8) + " " + token + ": 1d20 = 3",
         "the roll's number (1 to 999) was expected"},
        {"brindice roll Mira #1000 " + word.substr(0, 8) + " " + token + ": 1d20 = 3",
         "the roll's number (1 to 999: a pledge serves 999 rolls) was expected at column 21"},
        {"brindice roll Mira #01 " + word.substr(0, 8) + " " + token + ": 1d20 = 3",
         "the roll's number (1 to 999) was expected"},
        {"brindice roll Mira #1 " + word.substr(0, 7) + " " + token + ": 1d20 = 3", "the word's first 8 hex digits"},
        {"brindice roll Mira #1 " + word.substr(0, 8) + " " + token.substr(1) + ": 1d20 = 3",
         "the roll's token (32 lower-case hex digits) was expected at column 32"},
        {"brindice roll Mira #1 " + word.substr(0, 8) + " " + token + " 1d20 = 3",
         "': ' after the token was expected at column 64"},
        {"brindice roll Mira #1 " + word.substr(0, 8) + " 1d20 = 3",
         "the roll's token (32 lower-case hex digits) was expected at column 32"},
        {roll, "in its record body '', a notation followed by ' = ' was expected at column 1"},
        {roll + "3d6 = 5 + 6 +", "in its record body '3d6 = 5 + 6 +', ' = ' and the total were expected at column 12"},
        {roll + "3d6 = 5 + 6 + 4 = 15,000", "a blank or the end of the line was expected at column 21"},
        {"brindice secret Ansel-secret #1 " + word.substr(0, 8), "a blank and the seal after the word was expected"},
        {"brindice secret Ansel-secret #1 " + word.substr(0, 8) + " " + token + ": 1d20 = 16",
         "a blank or the end of the line was expected at column 74"},
        {"brindice secret Ansel-secret #1000 " + word.substr(0, 8) + " " + token,
         "the roll's number (1 to 999: a pledge serves 999 rolls) was expected"},
        {"brindice roll Mira #1 " + word.substr(0, 8) + " 1d20 = 3", "the roll's token"},
        {"brindice reveal Mira " + toHex(key) + " 2 roll", "' rolls' after the number was expected"},
        {"brindice reveal Mira " + toHex(key) + " -1 rolls", "the number of rolls made with the key was expected"},
        {"brindice reveal Mira " + toHex(key).substr(2), "the key (64 lower-case hex digits) was expected"},
        {"brindice unpledged: 2d6", "a notation followed by ' = ' was expected"},
        {"brindice pledge Mira " + pledge + " brindice pledge Tor " + pledge,
         "2 protocol lines begin in the line, at 'brindice pledge Mira "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        try {
            // Chat is put in front so that the columns prove to be independent of where the line
            // begins.
            findProtocolLine("[20:14] Mira: " + c.line);
            // Reached only when nothing was thrown. ADD_FAILURE does not end the test, so the
            // other cases still run.
            ADD_FAILURE() << "read";
        } catch (const LineError& error) {
            const std::string message = error.what();
            EXPECT_NE(message.find(c.message), std::string::npos) << message;
            // The message quotes text from the chat, so each of its characters must be printable
            // ASCII.
            for (const char ch : message)
                EXPECT_TRUE(ch >= ' ' && ch <= '~') << message;
        }
        EXPECT_FALSE(lookAlike("[20:14] Mira: " + c.line)) << "refused as itself, not as a look-alike";
    }
}

// A table line's quotes end at the first word after a blank that is not NAME=...
TEST(ProtocolLine, ATableLineEndsAtTheFirstWordThatIsNoQuote)
{
    // Both versions are tried, as each has its own table line with its own length of pledge.
    for (const std::string& line : {tableLine("Ansel", 3, word1, {{"Mira", pledgeOf("Mira", exampleKey())}}),
                                    v1::tableLine(word1, {{"Mira", v1::pledgeOf("Mira", v1KeyOf(1))}})}) {
        // Several of these hold an equals sign without being a quote: "(x" is no name, " =" has no
        // name, and in " Mira =" a blank parts the name from the sign. The blank before them is
        // not part of the line's length either.
        for (const std::string& after : std::vector<std::string>{" and go", " (x=5)", " =", " Mira =", " ", ""}) {
            const auto found = findProtocolLine(line + after);
            ASSERT_TRUE(found) << after;
            EXPECT_EQ(found->length, line.size()) << after;
        }
    }
}

TEST(ProtocolLine, PledgesArePastedForATable)
{
    const Pledge mira = pledgeOf("Mira", exampleKey());
    const Pledge tor = pledgeOf("Tor", keyFrom(0x40));
    // Mixes what a pasted chat can hold: both line endings, a speaker before a pledge and words
    // after one, plain chat, a roll line, and Mira's pledge a second time. The same pledge again
    // is no conflict, so the result has each name once, in the order first seen.
    const std::string chat = "[20:01] Mira: " + pledgeLine("Mira", mira) + "\r\n[20:01] Tor: hi\n"
        + pledgeLine("Tor", tor) + " mine\n" + pledgeLine("Mira", mira) + "\n"
        + rollLine("Mira", 1, word1, Token{}, "1d20 = 3");
    EXPECT_EQ(readPledges(chat), (std::vector<std::pair<std::string, Pledge>>{{"Mira", mira}, {"Tor", tor}}));

    const v1::Pledge old = v1::pledgeOf("Bo", v1KeyOf(3));
    // One bad line refuses the whole paste, even after good ones, and the message gives its line
    // number, counted from 1. The third case puts Tor's pledge under Mira's name, since it only
    // takes two different pledges for one name to be refused.
    const struct {
        std::string text;
        std::string message;
    } refused[] = {
        {"", "no pledge line was found"},
        {"gg\n" + rollLine("Mira", 1, word1, Token{}, "1d20 = 3"), "no pledge line was found"},
        {pledgeLine("Mira", mira) + "\n" + pledgeLine("Mira", tor),
         "line 2: Mira has two pledges, " + start(mira) + "... and " + start(tor) + "..."},
        {pledgeLine("Tor", tor) + "\n" + pledgeLine("Mira", mira).substr(0, 40),
         "line 2: '" + pledgeLine("Mira", mira).substr(0, 40) + "' is not a pledge line"},
        // A name outside the rule is refused, never passed over as chat.
        {pledgeLine("Tor", tor) + "\nbrindice pledge Mira Vale " + toHex(mira),
         "line 2: 'brindice pledge Mira Vale " + toHex(mira)
             + "' is not a pledge line: the pledge (32 lower-case hex digits) was expected at column 22"},
        {"brindice pledge \xC3\x84nn " + toHex(mira), "a name of 1 to 24 letters A-Z or a-z"},
        {pledgeLine("Mira", mira) + " brindice pledge Tor " + toHex(tor), "line 1: 2 pledge lines begin in the line"},
        // A pledge of the first version cannot join a table of the second.
        {pledgeLine("Mira", mira) + "\n" + v1::pledgeLine("Bo", old),
         "line 2: '" + v1::pledgeLine("Bo", old).substr(0, 40)
             + "...' is a pledge of the table's first version, whose table lines anyone could post: ask Bo for a "
               "new pledge"},
    };
    for (const auto& r : refused) {
        try {
            readPledges(r.text);
            ADD_FAILURE() << r.text;
        } catch (const LineError& error) {
            EXPECT_NE(std::string(error.what()).find(r.message), std::string::npos) << error.what();
        }
    }
}

// What a person would read as a line, but is none, is named with what was misread.
TEST(ProtocolLine, ALookAlikeIsNamedForWhatAPersonWouldMisread)
{
    const std::string word = exampleWord1Hex;
    const std::string token = toHex(tokenOf("Mira", exampleKey(), 1));
    // A complete, well-formed rest of a roll line, so that the one disguised character before it
    // is all that keeps a case from being read. The token is Mira's although the name is Bo:
    // reading a line does not check one against the other.
    const std::string tail = " #1 " + word.substr(0, 8) + " " + token + ": 1d20 = 20";
    // Columns here count from the start of the chat line, so the same letter is at column 11 bare
    // and at column 24 behind "[20:14] Eve: ". Only the first odd character is named. Some
    // literals are split after an escape because a hex escape takes in every hex digit that
    // follows: joined, "\x8B" and "dice" would read the d as part of the number.
    const struct {
        std::string line;
        std::string why;
    } lookAlikes[] = {
        {"brindice r\xD0\xBEll Bo" + tail, "U+043E at column 11 standing in for 'o'"},  // a Cyrillic o
        {"[20:14] Eve: brindice r\xD0\xBEll Bo" + tail, "U+043E at column 24 standing in for 'o'"},
        {"Brindice roll Bo" + tail, "'B' in upper case at column 1"},
        {"BRINDICE ROLL Bo" + tail, "'B' in upper case at column 1"},
        {"brin\xE2\x80\x8B"
         "dice roll Bo"
             + tail,
         "the invisible U+200B at column 5"},                                              // a zero-width blank
        {"brindice\xC2\xA0roll Bo" + tail, "U+00A0 at column 9 standing in for a blank"},  // a no-break blank
        {"brindice roll B\xD0\xBE" + tail, "U+043E at column 16 where the line holds only ASCII"},
        {"brindice ro\xC2\xADll Bo" + tail, "the invisible U+00AD at column 12"},          // a soft hyphen
        {"\xEF\xBD\x82rindice roll Bo" + tail, "U+FF42 at column 1 standing in for 'b'"},  // a fullwidth b
        {"brindice s\xD0\xB5"
         "cret Ansel-secret #1 "
             + word.substr(0, 8) + " " + token,
         "U+0435 at column 11 standing in for 'e'"},
        {"brindice table Ans\xD0\xB5l #2 " + word + " Mira=" + examplePledgeHex,
         "U+0435 at column 19 where the line holds only ASCII"},
        {"BRINDICE PLEDGE Mira " + std::string(examplePledgeHex), "'B' in upper case at column 1"},
        {"brindice unpledg\xD0\xB5"
         "d: 1d20 = 20",
         "U+0435 at column 17 standing in for 'e'"},
        // A real line hidden behind an invisible character does not begin where a person sees it begin.
        {"\xE2\x80\x8B"
         "brindice roll Mira"
             + tail,
         "the invisible U+200B at column 1"},
    };
    for (const auto& l : lookAlikes) {
        SCOPED_TRACE(l.line);
        // Must come back empty rather than throw: a look-alike has not begun as a protocol line,
        // so it is left for lookAlike to name.
        EXPECT_FALSE(findProtocolLine(l.line));
        EXPECT_EQ(lookAlike(l.line), l.why);
    }
    // Chat that mentions the program, or is in another script, stays chat.
    for (const std::string& chat : std::vector<std::string>{
             "is brindice ready?", "Is Brindice ready?", "BRINDICE TABLE READY?", "brindice table: soon",
             "\xD0\xBF\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82", "Brindice rolls well", "my Brindice pledge is safe",
             "brindice r\xD0\xBEll", "brindice roll me a d20", "gg \xF0\x9F\x8E\xB2", ""}) {
        // A disguised letter or an upper-case B is not enough by itself. "brindice r\xD0\xBEll"
        // with nothing after it stays chat, because the rest must resemble a record too.
        EXPECT_FALSE(lookAlike(chat)) << chat;
    }
    // A NUL is no letter in disguise: it stands for nothing.
    const std::string nul = std::string("brindice r\0ll Bo", 16) + tail;
    // The length 16 given above counts the NUL. Without it the string would end after "brindice
    // r", and the case would hold no NUL at all.
    EXPECT_FALSE(lookAlike(nul));
}

}  // namespace
