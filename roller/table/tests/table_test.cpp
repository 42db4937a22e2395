// The table protocol's rules: names, hex, pledges, each roll's stream and the
// fair throw taken from it, against the protocol's published known answers.
#include "dice_notation.h"
#include "seams.h"
#include "table.h"
#include "table_example.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using namespace roller::table;

const Word exampleWord = *wordFromHex(exampleWordHex);

std::vector<std::uint32_t> throwsOf(std::uint64_t roll, int count, std::uint32_t sides)
{
    RollStream stream(exampleKey(), exampleWord, "Mira", roll);
    std::vector<std::uint32_t> throws;
    throws.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i)
        throws.push_back(stream.throwDie(sides));
    return throws;
}

TEST(Table, KnownAnswers)
{
    EXPECT_EQ(toHex(pledgeOf("Mira", exampleKey())),
              "a52e9ef4c291a3ee77433a70b87db4bd0b7f05efbea398964ed43b577d963e88");
    EXPECT_EQ(throwsOf(1, 3, 6), (std::vector<std::uint32_t>{5, 6, 4}));
    EXPECT_EQ(throwsOf(2, 1, 20), (std::vector<std::uint32_t>{13}));
    EXPECT_EQ(throwsOf(5, 1, 100), (std::vector<std::uint32_t>{55}));
}

TEST(Table, KnownRecordsThroughTheNotation)
{
    const auto body = [](std::uint64_t k, std::string_view text) {
        RollStream stream(exampleKey(), exampleWord, "Mira", k);
        const auto notation = roller::notation::Notation::parse(text);
        return rollLine("Mira", k, exampleWord,
                        roller::notation::recordBody(notation, roller::notation::roll(notation, stream)));
    };
    EXPECT_EQ(body(1, "3d6"), "brindice roll Mira #1 00112233: 3d6 = 5 + 6 + 4 = 15");
    EXPECT_EQ(body(2, "d20"), "brindice roll Mira #2 00112233: 1d20 = 13");
    EXPECT_EQ(body(5, "1d100"), "brindice roll Mira #5 00112233: 1d100 = 55");
}

TEST(Table, TheStreamDependsOnEveryInputButNotOnTheDie)
{
    const Key key = exampleKey();
    Key otherKey = key;
    otherKey[31] ^= 1;
    Word otherWord = exampleWord;
    otherWord[0] ^= 0x80;
    const auto first = [](RollStream stream) {
        std::vector<std::uint32_t> words;
        words.reserve(16);
        for (int i = 0; i < 16; ++i)  // two blocks
            words.push_back(stream.nextWord());
        return words;
    };
    const auto base = first(RollStream(key, exampleWord, "Mira", 1));
    EXPECT_NE(base, first(RollStream(otherKey, exampleWord, "Mira", 1)));
    EXPECT_NE(base, first(RollStream(key, otherWord, "Mira", 1)));
    EXPECT_NE(base, first(RollStream(key, exampleWord, "mira", 1)));
    EXPECT_NE(base, first(RollStream(key, exampleWord, "Mira", 2)));
    EXPECT_NE(std::vector(base.begin(), base.begin() + 8), std::vector(base.begin() + 8, base.end()));
    EXPECT_EQ(base, first(RollStream(key, exampleWord, "Mira", 1)));
}

// Hand-picked words: the largest ones for a die are refused and the next word is taken.
TEST(Table, ThrowsRefuseTheWordsAboveTheLastWholeRangeOfFaces)
{
    struct Case {
        std::uint32_t sides;
        std::vector<std::uint32_t> words;
        std::uint32_t thrown;
        std::size_t taken;
    };
    // 2^32 mod 20 = 16, so the words from 4294967280 up are refused for a d20.
    const Case cases[] = {
        {20, {0xFFFFFFFFu, 7}, 8, 2},
        {20, {4294967280u, 4294967279u}, 4294967279u % 20 + 1, 2},
        {20, {0xFFFFFFF0u, 0xFFFFFFFFu, 0}, 1, 3},
        {6, {4294967292u, 4294967295u, 4294967291u}, 4294967291u % 6 + 1, 3},  // 2^32 mod 6 = 4
        {3, {0xFFFFFFFFu, 5}, 3, 2},                                           // 2^32 mod 3 = 1
        {16, {0xFFFFFFFFu}, 16, 1},                                            // a power of two refuses nothing
        {2, {0}, 1, 1},
        {1000, {4294967000u, 4294966999u}, 4294966999u % 1000 + 1, 2},  // 2^32 mod 1000 = 296
    };
    for (const Case& c : cases) {
        std::size_t taken = 0;
        const std::uint32_t thrown = throwFrom(c.sides, [&] { return c.words.at(taken++); });
        EXPECT_EQ(thrown, c.thrown) << "d" << c.sides;
        EXPECT_EQ(taken, c.taken) << "d" << c.sides;
    }
}

TEST(Table, NamesFollowTheRule)
{
    for (const char* name : {"Mira", "a", "A-b_9", "abcdefghijklmnopqrstuvwx"})
        EXPECT_TRUE(isValidName(name)) << name;
    for (const char* name : {"", "abcdefghijklmnopqrstuvwxy", "Mira Vale", "Mira=", "Mïra", "Mira\n", "#1"})
        EXPECT_FALSE(isValidName(name)) << name;
    try {
        checkName("Mira\tVale");
        FAIL() << "a tab was taken";
    } catch (const TableError& error) {
        EXPECT_STREQ(error.what(),
                     "'Mira\\x09Vale' is not a table name: a name has 1 to 24 characters, each a letter "
                     "A-Z or a-z, a digit, '_' or '-'");
    }
    EXPECT_THROW(RollStream(exampleKey(), exampleWord, "no name", 1), TableError);
}

TEST(Table, HexIsLowerCaseAndExactlyAsLongAsItsBytes)
{
    const std::string key(64, 'a');
    EXPECT_TRUE(keyFromHex(key));
    EXPECT_FALSE(keyFromHex(std::string(63, 'a')));
    EXPECT_FALSE(keyFromHex(std::string(65, 'a')));
    EXPECT_FALSE(keyFromHex(std::string(64, 'A')));
    EXPECT_FALSE(keyFromHex(std::string(62, 'a') + "g0"));
    EXPECT_FALSE(keyFromHex(std::string(62, 'a') + " 0"));
    EXPECT_EQ(toHex(*wordFromHex("00112233445566778899aabbccddeeff")), "00112233445566778899aabbccddeeff");
    EXPECT_FALSE(wordFromHex("00112233"));
    EXPECT_TRUE(pledgeFromHex("a52e9ef4c291a3ee77433a70b87db4bd0b7f05efbea398964ed43b577d963e88"));
}

TEST(Table, KeysAndWordsComeFromTheSecureSourceOrNotAtAll)
{
    EXPECT_NE(drawKey(), drawKey());
    EXPECT_NE(drawWord(), drawWord());
    const auto previous =
        platform::setSecureRandomSource([](std::span<std::uint8_t>) { return platform::ERROR_GEN_FAILURE; });
    std::string message;
    try {
        drawKey();
    } catch (const TableError& error) {
        message = error.what();
    }
    EXPECT_THROW(drawWord(), TableError);
    SystemThrowSource unpledged;
    EXPECT_THROW(unpledged.throwDie(6), TableError);
    platform::setSecureRandomSource(previous);
    EXPECT_EQ(message.rfind("could not draw a key: the system's secure random source failed (", 0), 0) << message;
}

TEST(Table, LinesAreWrittenAsTheProtocolHasThem)
{
    const Pledge pledge = pledgeOf("Mira", exampleKey());
    EXPECT_EQ(pledgeLine("Mira", pledge),
              "brindice pledge Mira a52e9ef4c291a3ee77433a70b87db4bd0b7f05efbea398964ed43b577d963e88");
    EXPECT_EQ(tableLine(exampleWord, {{"Mira", pledge}, {"Tor", Pledge{}}}),
              "brindice table 00112233445566778899aabbccddeeff "
              "Mira=a52e9ef4c291a3ee77433a70b87db4bd0b7f05efbea398964ed43b577d963e88 "
              "Tor=0000000000000000000000000000000000000000000000000000000000000000");
    EXPECT_EQ(revealLine("Mira", exampleKey(), 9),
              "brindice reveal Mira 000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f 9 rolls");
    EXPECT_EQ(unpledgedLine("2d6 = 3 + 4 = 7"), "brindice unpledged: 2d6 = 3 + 4 = 7");
}

}  // namespace
