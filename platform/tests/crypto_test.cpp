// The secure random source, SHA-256, HMAC-SHA256 and the atomic file, the
// same tests for every backend (OpenSSL and getrandom here, BCrypt under
// Wine): the hashes against their published vectors.
#include "crypto.h"
#include "seams.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#ifndef _WIN32
#include <sys/stat.h>
#endif

namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes bytes(std::string_view text)
{
    return {text.begin(), text.end()};
}

Bytes repeated(std::uint8_t value, std::size_t count)
{
    return Bytes(count, value);
}

std::string hex(const platform::Sha256Digest& digest)
{
    static const char digits[] = "0123456789abcdef";
    std::string text;
    for (const std::uint8_t byte : digest) {
        text += digits[byte >> 4];
        text += digits[byte & 15];
    }
    return text;
}

struct HashCase {
    const char* name;
    Bytes key;
    Bytes message;
    std::string digest;  // in hex; RFC 4231 test case 5 gives only its first 128 bits
};

void PrintTo(const HashCase& c, std::ostream* out)
{
    *out << c.name;
}

class Hmac : public testing::TestWithParam<HashCase> {};

TEST_P(Hmac, GivesThePublishedDigest)
{
    const HashCase& c = GetParam();
    platform::Sha256Digest digest{};
    ASSERT_EQ(platform::HmacSha256(c.key, c.message, digest), platform::ERROR_SUCCESS);
    EXPECT_EQ(hex(digest).substr(0, c.digest.size()), c.digest);
}

Bytes keyOneToTwentyFive()
{
    Bytes key;
    for (std::uint8_t i = 1; i <= 25; ++i)
        key.push_back(i);
    return key;
}

// RFC 4231, section 4: the HMAC-SHA-256 results of its seven test cases.
INSTANTIATE_TEST_SUITE_P(
    Rfc4231, Hmac,
    testing::Values(
        HashCase{"case1", repeated(0x0b, 20), bytes("Hi There"),
                 "b0344c61d8db38535ca8afceaf0bf12b881dc200c9833da726e9376c2e32cff7"},
        HashCase{"case2", bytes("Jefe"), bytes("what do ya want for nothing?"),
                 "5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843"},
        HashCase{"case3", repeated(0xaa, 20), repeated(0xdd, 50),
                 "773ea91e36800e46854db8ebd09181a72959098b3ef8c122d9635514ced565fe"},
        HashCase{"case4", keyOneToTwentyFive(), repeated(0xcd, 50),
                 "82558a389a443c0ea4cc819899f2083a85f0faa3e578f8077a2e3ff46729665b"},
        HashCase{"case5", repeated(0x0c, 20), bytes("Test With Truncation"), "a3b6167473100ee06e0c796c2955552b"},
        HashCase{"case6", repeated(0xaa, 131), bytes("Test Using Larger Than Block-Size Key - Hash Key First"),
                 "60e431591ee0b67f0d8a26aacbf5b77f8e0bc6213728c5140546040f0ee37f54"},
        HashCase{"case7", repeated(0xaa, 131),
                 bytes("This is a test using a larger than block-size key and a larger than block-size data. The key "
                       "needs to be hashed before being used by the HMAC algorithm."),
                 "9b09ffa71b942fcb27635fbcd5b0e944bfdc63644f0713938a7f51535c3a35e2"}),
    [](const testing::TestParamInfo<HashCase>& info) { return std::string(info.param.name); });

TEST(Sha256, GivesThePublishedDigests)
{
    // FIPS 180-2, appendix B, and the empty message.
    const struct {
        Bytes message;
        const char* digest;
    } cases[] = {
        {bytes("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {bytes(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {repeated('a', 1000000), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
    };
    for (const auto& c : cases) {
        platform::Sha256Digest digest{};
        ASSERT_EQ(platform::Sha256(c.message, digest), platform::ERROR_SUCCESS);
        EXPECT_EQ(hex(digest), c.digest) << c.message.size() << " bytes";
    }
}

// Calls one after another, with other keys and messages, an empty key among them, each give
// their own published digest: nothing of a call is left over for the next (a backend may keep
// its contexts from one call to the next).
TEST(Hashes, EachCallStandsAlone)
{
    const Bytes fox = bytes("The quick brown fox jumps over the lazy dog");
    const struct {
        bool keyed;
        Bytes key;
        Bytes message;
        const char* digest;
    } calls[] = {
        {true, bytes("key"), fox, "f7bc83f430538424b13298e6aa6fb143ef4d59a14946175997479dbc2d1a3cd8"},
        {true, {}, {}, "b613679a0814d9ec772f95d778c35fc5ff1697c493715653c6c712144292c5ad"},
        {false, {}, fox, "d7a8fbb307d7809469ca9abcb0082e4f8d5651e46d3cdb762d02d0bf37c9e592"},
        {true, bytes("key"), fox, "f7bc83f430538424b13298e6aa6fb143ef4d59a14946175997479dbc2d1a3cd8"},
        {false, {}, bytes("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {true, {}, {}, "b613679a0814d9ec772f95d778c35fc5ff1697c493715653c6c712144292c5ad"},
        {false, {}, fox, "d7a8fbb307d7809469ca9abcb0082e4f8d5651e46d3cdb762d02d0bf37c9e592"},
    };
    for (int round = 0; round < 2; ++round) {
        for (const auto& c : calls) {
            platform::Sha256Digest digest{};
            const platform::DWORD error =
                c.keyed ? platform::HmacSha256(c.key, c.message, digest) : platform::Sha256(c.message, digest);
            ASSERT_EQ(error, platform::ERROR_SUCCESS);
            EXPECT_EQ(hex(digest), c.digest)
                << (c.keyed ? "HMAC" : "SHA-256") << " of " << c.message.size() << " bytes";
        }
    }
}

TEST(SecureRandom, FillsEveryByteAndNeverRepeats)
{
    // 64 KiB: larger than getrandom hands out in one call without blocking.
    Bytes first(65536), second(65536);
    ASSERT_EQ(platform::GenerateSecureRandom(first), platform::ERROR_SUCCESS);
    ASSERT_EQ(platform::GenerateSecureRandom(second), platform::ERROR_SUCCESS);
    EXPECT_NE(first, second);
    // Every byte value turns up, as it must in 64 KiB of random bytes (the
    // chance that one does not is below 256 * (255/256)^65536, about 1e-109);
    // a buffer filled only in part would leave zeros at its end.
    std::vector<int> seen(256);
    for (const std::uint8_t byte : first)
        ++seen[byte];
    EXPECT_EQ(std::count(seen.begin(), seen.end(), 0), 0);
    EXPECT_NE(std::vector<std::uint8_t>(first.end() - 32, first.end()), Bytes(32, 0));
}

TEST(SecureRandom, AFailingSourceIsReportedAndLeavesNoBytesBehind)
{
    const auto previous = platform::setSecureRandomSource([](std::span<std::uint8_t> buffer) {
        std::fill(buffer.begin(), buffer.end(), std::uint8_t{0x5a});  // half done, then failed
        return platform::ERROR_GEN_FAILURE;
    });
    Bytes buffer(32, 1);
    const platform::DWORD error = platform::GenerateSecureRandom(buffer);
    platform::setSecureRandomSource(previous);
    EXPECT_EQ(error, platform::ERROR_GEN_FAILURE);
    EXPECT_EQ(buffer, Bytes(32, 0));
}

class AtomicFile : public testing::Test {
protected:
    void SetUp() override
    {
        const auto* test = testing::UnitTest::GetInstance()->current_test_info();
        folder = std::filesystem::temp_directory_path() / ("brindice-atomic-" + std::string(test->name()));
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder);
    }
    void TearDown() override { std::filesystem::remove_all(folder); }

    static std::string read(const std::filesystem::path& file)
    {
        std::ifstream in(file, std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        return text.str();
    }
    std::vector<std::string> names() const
    {
        std::vector<std::string> found;
        for (const auto& entry : std::filesystem::directory_iterator(folder))
            found.push_back(entry.path().filename().string());
        std::sort(found.begin(), found.end());
        return found;
    }

    std::filesystem::path folder;
};

TEST_F(AtomicFile, WritesANewFileAndReplacesAnOldOneLeavingNothingElse)
{
    const auto file = folder / "table.keys";
    ASSERT_EQ(platform::WriteFileAtomically(file, "first\n"), platform::ERROR_SUCCESS);
    EXPECT_EQ(read(file), "first\n");
    const std::string binary("second\0\r\n\xff", 10);
    ASSERT_EQ(platform::WriteFileAtomically(file, binary), platform::ERROR_SUCCESS);
    EXPECT_EQ(read(file), binary);
    ASSERT_EQ(platform::WriteFileAtomically(file, ""), platform::ERROR_SUCCESS);
    EXPECT_EQ(read(file), "");
    EXPECT_EQ(names(), std::vector<std::string>{"table.keys"});
}

#ifndef _WIN32
TEST_F(AtomicFile, IsReadableByTheUserAloneWhateverTheUmask)
{
    const auto file = folder / "table.keys";
    const mode_t previous = ::umask(0);
    const platform::DWORD error = platform::WriteFileAtomically(file, "secret\n");
    ::umask(previous);
    ASSERT_EQ(error, platform::ERROR_SUCCESS);
    struct stat status {};
    ASSERT_EQ(::stat(file.c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 07777, 0600u);
}
#endif

TEST_F(AtomicFile, AFailureLeavesTheOldFileAsItWasAndNoNewOne)
{
    // A folder that does not exist: nothing can be written.
    EXPECT_NE(platform::WriteFileAtomically(folder / "missing" / "table.keys", "x"), platform::ERROR_SUCCESS);
    EXPECT_TRUE(names().empty());

    // A folder where the file should be: the rename fails, the folder and what it holds stay.
    const auto taken = folder / "table.keys";
    std::filesystem::create_directory(taken);
    std::ofstream(taken / "inside") << "kept";
    EXPECT_NE(platform::WriteFileAtomically(taken, "x"), platform::ERROR_SUCCESS);
    EXPECT_EQ(read(taken / "inside"), "kept");
    EXPECT_EQ(names(), std::vector<std::string>{"table.keys"});
}

}  // namespace
