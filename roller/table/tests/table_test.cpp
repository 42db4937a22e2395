// The table protocol's rules: names, hex, the hash chains and their links,
// pledges, tokens, words and seals, each roll's stream and the fair throw
// taken from it, against the protocol's published known answers; and those of
// version 1, which old games still need.
#include "dice_notation.h"
#include "seams.h"
#include "table.h"
#include "table_example.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

using namespace roller::table;
namespace notation = roller::notation;

const Word word1 = *wordFromHex(exampleWord1Hex);
const Word word2 = *wordFromHex(exampleWord2Hex);

std::vector<std::uint32_t> throwsOf(const Token& token, const Word& word, std::string_view name, std::uint32_t roll,
                                    int count, std::uint32_t sides)
{
    RollStream stream(token, word, name, roll);
    std::vector<std::uint32_t> throws;
    throws.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i)
        throws.push_back(stream.throwDie(sides));
    return throws;
}

// The roll line that the example's key gives for roll k of a name.
std::string rolled(std::string_view name, const Key& key, std::uint32_t k, const Word& word, std::string_view text)
{
    const Token token = tokenOf(name, key, k);
    RollStream stream(token, word, name, k);
    const auto parsed = notation::Notation::parse(text);
    return rollLine(name, k, word, token, notation::recordBody(parsed, notation::roll(parsed, stream)));
}

TEST(Table, KnownAnswers)
{
    EXPECT_EQ(toHex(pledgeOf("Mira", exampleKey())), examplePledgeHex);
    EXPECT_EQ(toHex(tokenOf("Mira", exampleKey(), 1)), "a88b4ed7378aad356d49d90138bbf520");
    EXPECT_EQ(toHex(tokenOf("Mira", exampleKey(), 999)), "75ab7d236373e2dc09cec966296762e4");
    EXPECT_EQ(toHex(wordOf("Ansel", exampleGameMasterKey(), 1)), exampleWord1Hex);
    EXPECT_EQ(toHex(wordOf("Ansel", exampleGameMasterKey(), 2)), exampleWord2Hex);
    EXPECT_EQ(toHex(pledgeOf("Ansel-secret", exampleSecretKey())), exampleSecretPledgeHex);
    const Token secret = tokenOf("Ansel-secret", exampleSecretKey(), 1);
    EXPECT_EQ(toHex(secret), "d096ef0791c2a1eb261bd1b87916dfb4");
    EXPECT_EQ(toHex(sealOf(secret, "1d20 = 16")), "68d13bb6e0f877542d1bc5f9843c0a6b");

    // Mira's #4 and #5, whose lines give their totals alone.
    EXPECT_EQ(throwsOf(tokenOf("Mira", exampleKey(), 4), word2, "Mira", 4, 4, 6),
              (std::vector<std::uint32_t>{2, 4, 5, 1}));
    EXPECT_EQ(throwsOf(tokenOf("Mira", exampleKey(), 5), word2, "Mira", 5, 2, 20), (std::vector<std::uint32_t>{6, 2}));
}

// The example game's lines, every one made again by the writers from the keys.
TEST(Table, TheExampleGameIsWhatTheWritersMake)
{
    const Pledge mira = pledgeOf("Mira", exampleKey());
    const Pledge secret = pledgeOf("Ansel-secret", exampleSecretKey());
    const std::vector<std::pair<std::string, Pledge>> quotes{{"Mira", mira}, {"Ansel-secret", secret}};
    const Token secretToken = tokenOf("Ansel-secret", exampleSecretKey(), 1);
    const std::string secretBody = "1d20 = 16";
    const std::vector<std::string> made{
        tableLine("Ansel", 1, word1, quotes),
        rolled("Mira", exampleKey(), 1, word1, "3d6"),
        rolled("Mira", exampleKey(), 2, word1, "1d20"),
        secretLine("Ansel-secret", 1, word1, sealOf(secretToken, secretBody)),
        tableLine("Ansel", 2, word2, quotes),
        rolled("Mira", exampleKey(), 3, word2, "1d100"),
        // The game's #4 and #5 leave their throws out, as a reader allows.
        rollLine("Mira", 4, word2, tokenOf("Mira", exampleKey(), 4), "4d6dl1 = 11"),
        rollLine("Mira", 5, word2, tokenOf("Mira", exampleKey(), 5), "2d20kh1+5 = 11"),
        rolled("Ansel-secret", exampleSecretKey(), 1, word1, "1d20"),
    };
    std::string game;
    for (const std::string& line : made)
        game += line + "\n";
    EXPECT_EQ(game, exampleGame);
}

TEST(Table, ALinkHashedOnceIsTheOneBeforeIt)
{
    const Key key = exampleKey();
    const ChainLinks links(Chain::roll, "Mira", key);
    for (const std::uint32_t n : {1u, 2u, 500u, 998u, 999u}) {
        SCOPED_TRACE(n);
        EXPECT_EQ(links[n], linkOf(Chain::roll, "Mira", key, n));
        EXPECT_EQ(hashLink(Chain::roll, "Mira", links[n]), links[n - 1]);
        EXPECT_TRUE(follows(Chain::roll, "Mira", links[n], n, links[0]));
        EXPECT_FALSE(follows(Chain::roll, "Mira", links[n], n - 1, links[0]));
        EXPECT_FALSE(follows(Chain::roll, "Mira", links[n - 1], 1, links[n]));  // never upward
    }
    EXPECT_EQ(links[0], pledgeOf("Mira", key));
    EXPECT_EQ(hashLink(Chain::roll, "Mira", key), links[999]);  // the key is link 1000
    EXPECT_TRUE(follows(Chain::roll, "Mira", links[7], 0, links[7]));
    EXPECT_FALSE(follows(Chain::roll, "Mira", links[7], 1001, links[0]));
    // Each chain's tag and name are hashed: a word chain is not a roll chain, Mira's not mira's.
    EXPECT_NE(linkOf(Chain::word, "Mira", key, 1), links[1]);
    EXPECT_NE(linkOf(Chain::roll, "mira", key, 1), links[1]);
}

TEST(Table, NumbersOutsideTheChainAreRefused)
{
    const Key key = exampleKey();
    EXPECT_THROW(tokenOf("Mira", key, 0), TableError);
    EXPECT_THROW(tokenOf("Mira", key, 1000), TableError);
    EXPECT_THROW(wordOf("Ansel", key, 0), TableError);
    EXPECT_THROW(wordOf("Ansel", key, 1000), TableError);
    EXPECT_THROW(linkOf(Chain::roll, "Mira", key, 1000), TableError);
    EXPECT_THROW(RollStream(key, word1, "Mira", 0), TableError);
    EXPECT_THROW(RollStream(key, word1, "Mira", 1000), TableError);
    EXPECT_THROW(rollLine("Mira", 1000, word1, key, "1d20 = 3"), TableError);
    EXPECT_THROW(secretLine("Mira", 0, word1, key), TableError);
    EXPECT_THROW(tableLine("Ansel", 1000, word1, {{"Mira", key}}), TableError);
    const ChainLinks links(Chain::roll, "Mira", key);
    EXPECT_THROW(links[1000], TableError);
    try {
        tokenOf("Mira", key, 1000);
    } catch (const TableError& error) {
        EXPECT_STREQ(error.what(),
                     "roll #1000 is not one a pledge serves: rolls are numbered 1 to 999, and then a new pledge is "
                     "needed");
    }
}

TEST(Table, TheStreamDependsOnEveryInputButNotOnTheDie)
{
    const Token token = tokenOf("Mira", exampleKey(), 1);
    Token otherToken = token;
    otherToken[15] ^= 1;
    Word otherWord = word1;
    otherWord[0] ^= 0x80;
    const auto first = [](RollStream stream) {
        std::vector<std::uint32_t> words;
        words.reserve(16);
        for (int i = 0; i < 16; ++i)  // two blocks
            words.push_back(stream.nextWord());
        return words;
    };
    const auto base = first(RollStream(token, word1, "Mira", 1));
    EXPECT_NE(base, first(RollStream(otherToken, word1, "Mira", 1)));
    EXPECT_NE(base, first(RollStream(token, otherWord, "Mira", 1)));
    EXPECT_NE(base, first(RollStream(token, word1, "mira", 1)));
    EXPECT_NE(base, first(RollStream(token, word1, "Mira", 2)));
    EXPECT_NE(std::vector(base.begin(), base.begin() + 8), std::vector(base.begin() + 8, base.end()));
    EXPECT_EQ(base, first(RollStream(token, word1, "Mira", 1)));
    // The seal binds the token and every byte of the body.
    EXPECT_NE(sealOf(token, "1d20 = 16"), sealOf(otherToken, "1d20 = 16"));
    EXPECT_NE(sealOf(token, "1d20 = 16"), sealOf(token, "1d20 = 17"));
    EXPECT_NE(sealOf(token, "1d20 = 16"), sealOf(token, "1d20 = 16 "));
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
    // A refused name is quoted as it was typed; only what shows nothing is written out.
    const struct {
        const char* name;
        const char* quoted;
    } refused[] = {
        {"Mira\tVale", "'Mira\\x09Vale'"},
        {"\xC3\x84nn", "'\xC3\x84nn'"},              // Änn
        {"\xD0\x91\xD0\xBE", "'\xD0\x91\xD0\xBE'"},  // Бо
        {"Mi\xE2\x80\x8Bra", "'Mi\\u200Bra'"},       // a zero-width blank
        {"M\xC3", "'M\\xC3'"},                       // cut inside a character
        {"\xF0\x9F\x8E\xB2", "'\xF0\x9F\x8E\xB2'"},  // a die, outside the BMP
    };
    for (const auto& r : refused) {
        try {
            checkName(r.name);
            ADD_FAILURE() << r.name;
        } catch (const TableError& error) {
            EXPECT_EQ(std::string(error.what()),
                      std::string(r.quoted)
                          + " is not a table name: a name has 1 to 24 characters, each a letter A-Z or a-z, a digit, "
                            "'_' or '-'");
        }
    }
    EXPECT_THROW(RollStream(exampleKey(), word1, "no name", 1), TableError);
    EXPECT_THROW(hashLink(Chain::roll, "", exampleKey()), TableError);
}

TEST(Table, TheSecretRollsTakeANameOfTheirOwn)
{
    EXPECT_EQ(secretNameOf("Ansel"), "Ansel-secret");
    const std::string longest(maxNameLength, 'g');
    const std::string secret = secretNameOf(longest);
    EXPECT_EQ(secret, std::string(17, 'g') + "-secret");
    EXPECT_TRUE(isValidName(secret));
    EXPECT_TRUE(isValidName(secretNameOf(std::string(17, 'g'))));
}

TEST(Table, HexIsLowerCaseAndExactlyAsLongAsItsBytes)
{
    EXPECT_TRUE(linkFromHex(examplePledgeHex));
    EXPECT_FALSE(linkFromHex(std::string(31, 'a')));
    EXPECT_FALSE(linkFromHex(std::string(33, 'a')));
    EXPECT_FALSE(linkFromHex(std::string(32, 'A')));
    EXPECT_FALSE(linkFromHex(std::string(30, 'a') + "g0"));
    EXPECT_EQ(toHex(*wordFromHex(exampleWord1Hex)), exampleWord1Hex);
    EXPECT_TRUE(v1::keyFromHex(std::string(64, 'a')));
    EXPECT_FALSE(v1::keyFromHex(std::string(63, 'a')));
    EXPECT_FALSE(v1::keyFromHex(std::string(64, 'A')));
    EXPECT_FALSE(v1::keyFromHex(std::string(62, 'a') + " 0"));
    EXPECT_TRUE(v1::pledgeFromHex("a52e9ef4c291a3ee77433a70b87db4bd0b7f05efbea398964ed43b577d963e88"));
    EXPECT_FALSE(v1::pledgeFromHex(examplePledgeHex));
}

TEST(Table, KeysComeFromTheSecureSourceOrNotAtAll)
{
    EXPECT_NE(drawKey(), drawKey());
    const auto previous =
        platform::setSecureRandomSource([](std::span<std::uint8_t>) { return platform::ERROR_GEN_FAILURE; });
    std::string message;
    try {
        drawKey();
    } catch (const TableError& error) {
        message = error.what();
    }
    SystemThrowSource unpledged;
    EXPECT_THROW(unpledged.throwDie(6), TableError);
    platform::setSecureRandomSource(previous);
    EXPECT_EQ(message.rfind("could not draw a key: the system's secure random source failed (", 0), 0) << message;
}

TEST(Table, LinesAreWrittenAsTheProtocolHasThem)
{
    const Pledge pledge = pledgeOf("Mira", exampleKey());
    EXPECT_EQ(pledgeLine("Mira", pledge), std::string("brindice pledge Mira ") + examplePledgeHex);
    EXPECT_EQ(tableLine("Ansel", 12, word1, {{"Mira", pledge}, {"Tor", Pledge{}}}),
              std::string("brindice table Ansel #12 ") + exampleWord1Hex + " Mira=" + examplePledgeHex
                  + " Tor=00000000000000000000000000000000");
    EXPECT_EQ(rollLine("Mira", 999, word1, tokenOf("Mira", exampleKey(), 999), "1d20 = 3"),
              "brindice roll Mira #999 e1467a2f 75ab7d236373e2dc09cec966296762e4: 1d20 = 3");
    EXPECT_EQ(secretLine("Ansel-secret", 1, word1, Seal{}),
              "brindice secret Ansel-secret #1 e1467a2f 00000000000000000000000000000000");
    EXPECT_EQ(unpledgedLine("2d6 = 3 + 4 = 7"), "brindice unpledged: 2d6 = 3 + 4 = 7");
}

// --- Version 1 ----------------------------------------------------------------------

const Word v1Word = *wordFromHex(v1::exampleWordHex);

std::vector<std::uint32_t> v1ThrowsOf(std::uint64_t roll, int count, std::uint32_t sides)
{
    v1::RollStream stream(v1::exampleKey(), v1Word, "Mira", roll);
    std::vector<std::uint32_t> throws;
    throws.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i)
        throws.push_back(stream.throwDie(sides));
    return throws;
}

TEST(TableV1, KnownAnswers)
{
    EXPECT_EQ(toHex(v1::pledgeOf("Mira", v1::exampleKey())),
              "a52e9ef4c291a3ee77433a70b87db4bd0b7f05efbea398964ed43b577d963e88");
    EXPECT_EQ(v1ThrowsOf(1, 3, 6), (std::vector<std::uint32_t>{5, 6, 4}));
    EXPECT_EQ(v1ThrowsOf(2, 1, 20), (std::vector<std::uint32_t>{13}));
    EXPECT_EQ(v1ThrowsOf(5, 1, 100), (std::vector<std::uint32_t>{55}));
}

TEST(TableV1, KnownRecordsThroughTheNotation)
{
    const auto body = [](std::uint64_t k, std::string_view text) {
        v1::RollStream stream(v1::exampleKey(), v1Word, "Mira", k);
        const auto parsed = notation::Notation::parse(text);
        return v1::rollLine("Mira", k, v1Word, notation::recordBody(parsed, notation::roll(parsed, stream)));
    };
    EXPECT_EQ(body(1, "3d6"), "brindice roll Mira #1 00112233: 3d6 = 5 + 6 + 4 = 15");
    EXPECT_EQ(body(2, "d20"), "brindice roll Mira #2 00112233: 1d20 = 13");
    EXPECT_EQ(body(5, "1d100"), "brindice roll Mira #5 00112233: 1d100 = 55");
}

TEST(TableV1, TheStreamDependsOnEveryInput)
{
    const v1::Key key = v1::exampleKey();
    v1::Key otherKey = key;
    otherKey[31] ^= 1;
    const auto first = [](v1::RollStream stream) { return std::vector{stream.nextWord(), stream.nextWord()}; };
    const auto base = first(v1::RollStream(key, v1Word, "Mira", 1));
    EXPECT_NE(base, first(v1::RollStream(otherKey, v1Word, "Mira", 1)));
    EXPECT_NE(base, first(v1::RollStream(key, v1Word, "Mira", 2)));
    // A version 2 stream of the same bytes is another stream: the tags differ.
    Token token{};
    std::copy_n(key.begin(), token.size(), token.begin());
    RollStream other(token, v1Word, "Mira", 1);
    EXPECT_NE(base, (std::vector{other.nextWord(), other.nextWord()}));
}

TEST(TableV1, LinesAreWrittenAsTheProtocolHadThem)
{
    const v1::Pledge pledge = v1::pledgeOf("Mira", v1::exampleKey());
    EXPECT_EQ(v1::pledgeLine("Mira", pledge),
              "brindice pledge Mira a52e9ef4c291a3ee77433a70b87db4bd0b7f05efbea398964ed43b577d963e88");
    EXPECT_EQ(v1::tableLine(v1Word, {{"Mira", pledge}, {"Tor", v1::Pledge{}}}),
              "brindice table 00112233445566778899aabbccddeeff "
              "Mira=a52e9ef4c291a3ee77433a70b87db4bd0b7f05efbea398964ed43b577d963e88 "
              "Tor=0000000000000000000000000000000000000000000000000000000000000000");
    EXPECT_EQ(v1::revealLine("Mira", v1::exampleKey(), 9),
              "brindice reveal Mira 000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f 9 rolls");
}

}  // namespace
