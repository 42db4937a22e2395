/*
 * Derives one-way hash chains from a name and a key, turns their links into dice throws, and
 * writes the chat lines that publish the results. A version 2 roll runs from key to token through
 * linkOf, then into RollStream, whose HMAC blocks supply the words that throwDie maps to faces.
 * linkOf, follows and ChainLinks all step with hashLink, so they agree on how links are numbered.
 * Both throw sources hand out buffered words in order, so the order of throws decides each result.
 * Tags, separators and cut lengths are part of what is hashed: changing one invalidates pledges
 * already posted.
 */
#include "table.h"

#include "crypto.h"
#include "platform.h"

#include <algorithm>

namespace roller::table {

namespace {

// The ranges are spelled out because std::isalnum depends on the locale and is undefined for
// negative char values.
bool isNameCharacter(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
}

// Upper-case digits are refused, so each value has just one accepted spelling. The pair "a7" gives
// 10 * 16 + 7 = 167.
template <std::size_t Size>
std::optional<std::array<std::uint8_t, Size>> fromHex(std::string_view text)
{
    // Checking the length first keeps text[2 * i + 1] in range in the loop below.
    if (text.size() != 2 * Size)
        return std::nullopt;
    const auto digit = [](char c) {
        if (c >= '0' && c <= '9')
            return c - '0';
        if (c >= 'a' && c <= 'f')
            return c - 'a' + 10;
        return -1;
    };
    std::array<std::uint8_t, Size> bytes{};
    for (std::size_t i = 0; i < Size; ++i) {
        const int high = digit(text[2 * i]);
        const int low = digit(text[2 * i + 1]);
        if (high < 0 || low < 0)
            return std::nullopt;
        bytes[i] = static_cast<std::uint8_t>(high * 16 + low);
    }
    return bytes;
}

template <std::size_t Size>
std::array<std::uint8_t, Size> draw(const char* what)
{
    std::array<std::uint8_t, Size> bytes{};
    const platform::DWORD error = platform::GenerateSecureRandom(bytes);
    if (error != platform::ERROR_SUCCESS)
        throw TableError(std::string("could not draw a ") + what + ": the system's secure random source failed ("
                         + platform::errorMessage(error) + ")");
    return bytes;
}

void append(std::vector<std::uint8_t>& bytes, std::string_view text)
{
    bytes.insert(bytes.end(), text.begin(), text.end());
}

// `what` completes the error message, so it is worded to follow "could not make".
platform::Sha256Digest sha256(std::span<const std::uint8_t> message, const char* what)
{
    platform::Sha256Digest digest{};
    const platform::DWORD error = platform::Sha256(message, digest);
    if (error != platform::ERROR_SUCCESS)
        throw TableError(std::string("could not make ") + what + ": SHA-256 failed (" + platform::errorMessage(error)
                         + ")");
    return digest;
}

std::string_view tagOf(Chain chain)
{
    return chain == Chain::roll ? "brindice roll chain v2\n" : "brindice word chain v2\n";
}

// Numbering starts at 1 because link 0 is the pledge itself, which is already public and so cannot
// serve as a token.
void checkRollNumber(std::uint32_t roll)
{
    if (roll < 1 || roll > maxRollNumber)
        throw TableError("roll #" + std::to_string(roll) + " is not one a pledge serves: rolls are numbered 1 to "
                         + std::to_string(maxRollNumber) + ", and then a new pledge is needed");
}

void checkWordNumber(std::uint32_t number)
{
    if (number < 1 || number > maxWordNumber)
        throw TableError("word #" + std::to_string(number) + " is not one a word chain holds: words are numbered 1 to "
                         + std::to_string(maxWordNumber));
}

}  // namespace

bool isValidName(std::string_view name)
{
    if (name.empty() || name.size() > maxNameLength)
        return false;
    return std::all_of(name.begin(), name.end(), isNameCharacter);
}

void checkName(std::string_view name)
{
    if (isValidName(name))
        return;
    throw TableError(quoted(name) + " is not a table name: a name has 1 to " + std::to_string(maxNameLength)
                     + " characters, each a letter A-Z or a-z, a digit, '_' or '-'");
}

// The suffix takes 7 of the 24 characters, so at most 17 of the game master's name are kept: a
// 20-character name loses its last 3.
std::string secretNameOf(std::string_view gameMaster)
{
    constexpr std::string_view suffix = "-secret";
    return std::string(gameMaster.substr(0, maxNameLength - suffix.size())) + std::string(suffix);
}

std::string toHex(std::span<const std::uint8_t> bytes)
{
    static const char digits[] = "0123456789abcdef";
    std::string text;
    text.reserve(2 * bytes.size());
    for (const std::uint8_t byte : bytes) {
        text += digits[byte >> 4];
        text += digits[byte & 15];
    }
    return text;
}

std::optional<Link> linkFromHex(std::string_view text)
{
    return fromHex<16>(text);
}

Key drawKey()
{
    return draw<16>("key");
}

// The digest's 32 bytes are cut to the first 16, and that cut value is what the next step hashes.
Link hashLink(Chain chain, std::string_view name, const Link& link)
{
    // This check also guards the fixed buffer below, which has room for 24 name characters and no
    // more.
    checkName(name);
    // tag (23) + name (at most 24) + "\n" + link (16): one SHA-256 block or two.
    std::array<std::uint8_t, 23 + maxNameLength + 1 + 16> message{};
    const std::string_view tag = tagOf(chain);
    auto* at = std::copy(tag.begin(), tag.end(), message.begin());
    at = std::copy(name.begin(), name.end(), at);
    *at++ = '\n';
    at = std::copy(link.begin(), link.end(), at);
    // Only the bytes written are hashed, not the zeros left at the end of the buffer: for the name
    // "Ann" that is 23 + 3 + 1 + 16 = 43 bytes.
    const platform::Sha256Digest digest =
        sha256({message.data(), static_cast<std::size_t>(at - message.begin())}, "a chain's link");
    Link next{};
    std::copy_n(digest.begin(), next.size(), next.begin());
    return next;
}

Link linkOf(Chain chain, std::string_view name, const Key& key, std::uint32_t n)
{
    // With n = 1000 the loop below would run no hashes and return the secret key itself as a link.
    if (n >= chainLength)
        throw TableError("link #" + std::to_string(n) + " is not one of a chain's: links are numbered 0 to "
                         + std::to_string(chainLength - 1));
    Link link = key;
    // Link 999 takes one hash of the key, link 0 takes all 1000. A bad name is caught by hashLink
    // in the first pass.
    for (std::uint32_t i = 0; i < chainLength - n; ++i)
        link = hashLink(chain, name, link);
    return link;
}

// The token of roll 5 hashed 2 times gives the token of roll 3; with `steps` equal to the roll
// number, the result is the pledge. Zero steps is a plain comparison, in which the name is not
// checked.
bool follows(Chain chain, std::string_view name, const Link& later, std::uint32_t steps, const Link& earlier)
{
    // No two links lie further apart than the key and the head, so a larger distance is refused
    // without hashing.
    if (steps > chainLength)
        return false;
    Link link = later;
    for (std::uint32_t i = 0; i < steps; ++i)
        link = hashLink(chain, name, link);
    return link == earlier;
}

ChainLinks::ChainLinks(Chain chain, std::string_view name, const Key& key)
    : links_(chainLength)
{
    Link link = key;
    // Filled from the end, since each link is the hash of the one after it: n runs from 999 down
    // to 0, and the whole chain costs 1000 hashes. The key itself is not stored.
    for (std::uint32_t n = chainLength; n-- > 0;) {
        link = hashLink(chain, name, link);
        links_[n] = link;
    }
}

const Link& ChainLinks::operator[](std::uint32_t n) const
{
    if (n >= links_.size())
        throw TableError("link #" + std::to_string(n) + " is not one of a chain's");
    return links_[n];
}

Pledge pledgeOf(std::string_view name, const Key& key)
{
    return linkOf(Chain::roll, name, key, 0);
}

Token tokenOf(std::string_view name, const Key& key, std::uint32_t roll)
{
    checkRollNumber(roll);
    return linkOf(Chain::roll, name, key, roll);
}

Word wordOf(std::string_view gameMaster, const Key& key, std::uint32_t number)
{
    checkWordNumber(number);
    return linkOf(Chain::word, gameMaster, key, number);
}

// Both the token and the body go into the hash, so whoever is later given the two can recompute
// the seal and compare it.
Seal sealOf(const Token& token, std::string_view body)
{
    std::vector<std::uint8_t> message;
    append(message, "brindice secret v2\n");
    message.insert(message.end(), token.begin(), token.end());
    append(message, "\n");
    append(message, body);
    const platform::Sha256Digest digest = sha256(message, "the seal");
    Seal seal{};
    std::copy_n(digest.begin(), seal.size(), seal.begin());
    return seal;
}

HmacStream::HmacStream(std::span<const std::uint8_t> key, std::string prefix)
    : key_(key.begin(), key.end())
    , prefix_(std::move(prefix))
{
}

void HmacStream::nextBlock()
{
    // The prefixes built here end in a newline, which keeps the roll and block numbers apart: roll
    // 1, block 11 and roll 11, block 1 give different messages.
    const std::string message = prefix_ + std::to_string(block_);
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(message.data());
    platform::Sha256Digest digest{};
    const platform::DWORD error = platform::HmacSha256(key_, {bytes, message.size()}, digest);
    if (error != platform::ERROR_SUCCESS)
        throw TableError("could not roll: HMAC-SHA256 failed (" + platform::errorMessage(error) + ")");
    for (std::size_t i = 0; i < words_.size(); ++i) {
        // Each byte is widened before the shift, as a plain byte would become a signed int. Bytes
        // 1, 2, 3, 4 give 0x01020304.
        words_[i] = std::uint32_t{digest[4 * i]} << 24 | std::uint32_t{digest[4 * i + 1]} << 16
            | std::uint32_t{digest[4 * i + 2]} << 8 | std::uint32_t{digest[4 * i + 3]};
    }
    // The position moves on only after the HMAC has succeeded, so a call after a failure tries the
    // same block again and skips no words.
    ++block_;
    next_ = 0;
}

std::uint32_t HmacStream::nextWord()
{
    // `next_` starts at the buffer's size, so the first call computes block 0.
    if (next_ == words_.size())
        nextBlock();
    return words_[next_++];
}

// One throw may use several words. For a d6, 2^32 mod 6 = 4, so the top 4 word values are passed
// over; a word of 10 gives 1 + 10 % 6 = 5.
std::uint32_t HmacStream::throwDie(std::uint32_t sides)
{
    return throwFrom(sides, [this] { return nextWord(); });
}

namespace {

// The word enters the message as hex text, not as its raw bytes. Both versions build their prefix
// here and differ in the tag.
std::string streamPrefix(std::string_view tag, const Word& word, std::string_view name, std::uint64_t roll)
{
    checkName(name);
    return std::string(tag) + toHex(word) + "\n" + std::string(name) + "\n" + std::to_string(roll) + "\n";
}

std::string checkedPrefix(const Word& word, std::string_view name, std::uint32_t roll)
{
    checkRollNumber(roll);
    return streamPrefix("brindice roll v2\n", word, name, roll);
}

}  // namespace

// The checks run while the base class's argument is built, so a bad name or number throws before
// any stream exists.
RollStream::RollStream(const Token& token, const Word& word, std::string_view name, std::uint32_t roll)
    : HmacStream(token, checkedPrefix(word, name, roll))
{
}

std::uint32_t SystemThrowSource::nextWord()
{
    // One request for 256 random bytes serves 64 words. If it fails, `next_` stays at the end and
    // the next call asks again.
    if (next_ == words_.size()) {
        std::array<std::uint8_t, sizeof words_> bytes{};
        const platform::DWORD error = platform::GenerateSecureRandom(bytes);
        if (error != platform::ERROR_SUCCESS)
            throw TableError("could not roll: the system's secure random source failed ("
                             + platform::errorMessage(error) + ")");
        for (std::size_t i = 0; i < words_.size(); ++i) {
            words_[i] = std::uint32_t{bytes[4 * i]} << 24 | std::uint32_t{bytes[4 * i + 1]} << 16
                | std::uint32_t{bytes[4 * i + 2]} << 8 | std::uint32_t{bytes[4 * i + 3]};
        }
        next_ = 0;
    }
    return words_[next_++];
}

std::uint32_t SystemThrowSource::throwDie(std::uint32_t sides)
{
    return throwFrom(sides, [this] { return nextWord(); });
}

std::string pledgeLine(std::string_view name, const Pledge& pledge)
{
    checkName(name);
    return "brindice pledge " + std::string(name) + " " + toHex(pledge);
}

// Checked names contain no space or "=", so the pairs can be split apart again. They keep the
// order given, and with no pledges the line ends after the word.
std::string tableLine(std::string_view gameMaster, std::uint32_t number, const Word& word,
                      const std::vector<std::pair<std::string, Pledge>>& pledges)
{
    checkName(gameMaster);
    checkWordNumber(number);
    std::string line = "brindice table " + std::string(gameMaster) + " #" + std::to_string(number) + " " + toHex(word);
    for (const auto& [name, pledge] : pledges) {
        checkName(name);
        line += " " + name + "=" + toHex(pledge);
    }
    return line;
}

std::string rollLine(std::string_view name, std::uint32_t roll, const Word& word, const Token& token,
                     std::string_view body)
{
    checkName(name);
    checkRollNumber(roll);
    return "brindice roll " + std::string(name) + " #" + std::to_string(roll) + " " + toHex(word).substr(0, 8) + " "
        + toHex(token) + ": " + std::string(body);
}

// Carries the seal in place of the token and the body, so the line fixes the result without
// showing it.
std::string secretLine(std::string_view name, std::uint32_t roll, const Word& word, const Seal& seal)
{
    checkName(name);
    checkRollNumber(roll);
    return "brindice secret " + std::string(name) + " #" + std::to_string(roll) + " " + toHex(word).substr(0, 8) + " "
        + toHex(seal);
}

std::string unpledgedLine(std::string_view body)
{
    return "brindice unpledged: " + std::string(body);
}

namespace v1 {

std::optional<Key> keyFromHex(std::string_view text)
{
    return fromHex<32>(text);
}

std::optional<Pledge> pledgeFromHex(std::string_view text)
{
    return fromHex<32>(text);
}

// One hash over the name and key, kept at its full 32 bytes; there is no chain of links behind it.
Pledge pledgeOf(std::string_view name, const Key& key)
{
    checkName(name);
    std::vector<std::uint8_t> message;
    append(message, "brindice pledge v1\n");
    append(message, name);
    append(message, "\n");
    message.insert(message.end(), key.begin(), key.end());
    return sha256(message, "the pledge");
}

// The roll number has no upper limit, because it selects a stream of the one key and not a link.
RollStream::RollStream(const Key& key, const Word& word, std::string_view name, std::uint64_t roll)
    : HmacStream(key, streamPrefix("brindice roll v1\n", word, name, roll))
{
}

std::string pledgeLine(std::string_view name, const Pledge& pledge)
{
    checkName(name);
    return "brindice pledge " + std::string(name) + " " + toHex(pledge);
}

std::string tableLine(const Word& word, const std::vector<std::pair<std::string, Pledge>>& pledges)
{
    std::string line = "brindice table " + toHex(word);
    for (const auto& [name, pledge] : pledges) {
        checkName(name);
        line += " " + name + "=" + toHex(pledge);
    }
    return line;
}

// Without a token the line proves nothing by itself; checking it needs the key from revealLine.
std::string rollLine(std::string_view name, std::uint64_t roll, const Word& word, std::string_view body)
{
    checkName(name);
    return "brindice roll " + std::string(name) + " #" + std::to_string(roll) + " " + toHex(word).substr(0, 8) + ": "
        + std::string(body);
}

// Writes out the key itself, from which the pledge and the stream of any roll under that key can
// be recomputed, later ones included.
std::string revealLine(std::string_view name, const Key& key, std::uint64_t rolls)
{
    checkName(name);
    return "brindice reveal " + std::string(name) + " " + toHex(key) + " " + std::to_string(rolls) + " rolls";
}

}  // namespace v1

}  // namespace roller::table
