// The table protocol: rolls that nobody can pick, each of which proves itself
// as it is posted. No Qt here: the Table window and brindice-check share it.
// Other tools implement these rules, so they are kept exactly.
//
// Version 2, the protocol the roller speaks. Every line shows that its writer
// made it, through one-way hash chains: each roll carries the next link of its
// player's chain, each new word is the next link of the game master's chain.
// A link follows from the next one by hashing, never the other way, so only
// the chain's owner can post the next link.
//
//   name    1 to 24 characters from A-Z a-z 0-9 _ -; case matters.
//   key     16 bytes from the system's secure random source; there is no
//           fallback generator.
//   chain   of a name and a key: c0 = key; c(i+1) = the first 16 bytes of
//           SHA-256(tag || name || "\n" || ci), for i = 0 ... 999, where tag is
//           "brindice roll chain v2\n" for a player's chain and
//           "brindice word chain v2\n" for a game master's. Link n is
//           c(1000 - n), n = 0 ... 999: link 0 is the head, and hashing link n
//           once gives link n - 1.
//   pledge  of a player: the head of their roll chain.
//   token   of roll k (k = 1 ... 999): link k of the player's roll chain. A
//           pledge serves 999 rolls; after that the player makes a new one.
//   word n  of a game master (n = 1 ... 999): link n of their word chain.
//   stream  of roll k: the 32-bit words read big-endian, eight to a block,
//           from the blocks j = 0, 1, 2, ...:
//             HMAC-SHA256(key: the 16 token bytes, message: "brindice roll v2\n"
//               || word as its 32 hex digits || "\n" || name || "\n" || k
//               || "\n" || j), k and j in decimal without leading zeros.
//   throw   of an s-sided die: take the next word w until
//           w < 2^32 - (2^32 mod s); the throw is 1 + (w mod s), so every face
//           is equally likely. Dice are thrown in the order the notation
//           writes them; the notation itself is not hashed.
//   seal    of a secret roll: the first 16 bytes of SHA-256("brindice secret
//           v2\n" || the 16 token bytes || "\n" || the record body as the
//           program writes it).
// Pledges, tokens, words and seals are written as 32 lower-case hex digits.
//
// The lines that carry it, each of which may stand inside a chat line:
//   brindice pledge <name> <pledge>
//   brindice table <game master> #<n> <word> <name>=<pledge> <name>=<pledge> ...
//   brindice roll <name> #<k> <the word's first 8 hex digits> <token>: <record body>
//   brindice secret <name> #<k> <the word's first 8 hex digits> <seal>
// and, for a roll made without a table (from the system's secure source, so
// that nothing can check it):
//   brindice unpledged: <record body>
//
// Version 1 (namespace v1) is kept so that the games played with it can still
// be checked, and a key the store still holds revealed. It differs in this:
//   key     32 bytes, written as 64 hex digits.
//   pledge  SHA-256("brindice pledge v1\n" || name || "\n" || the 32 key
//           bytes), written as 64 hex digits.
//   word    16 bytes from the game master's secure source.
//   roll k  numbered 1, 2, ... per key, across words; its stream as above with
//           the 32 key bytes as the HMAC key and "brindice roll v1\n" as the tag.
//   lines   brindice pledge <name> <pledge>
//           brindice table <word> <name>=<pledge> ...
//           brindice roll <name> #<k> <the word's first 8 hex digits>: <record body>
//           brindice reveal <name> <key> <N> rolls
#pragma once

#include "chat_text.h"
#include "throw_source.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace roller::table {

// A link of a chain, and what is one: a pledge, a token, a word, a seal.
using Link = std::array<std::uint8_t, 16>;
using Key = Link;  // a chain's key: its link 1000
using Pledge = Link;
using Token = Link;
using Word = Link;
using Seal = Link;

inline constexpr std::size_t maxNameLength = 24;
inline constexpr std::uint32_t chainLength = 1000;  // links 0 ... 999
inline constexpr std::uint32_t maxRollNumber = chainLength - 1;
inline constexpr std::uint32_t maxWordNumber = chainLength - 1;

// Raised for a name outside the rule, a number out of range, and when the
// system's secure random source or its hashes fail; the message says which
// and why.
class TableError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

bool isValidName(std::string_view name);
// Throws TableError, quoting the name as typed and the rule, unless
// isValidName(name).
void checkName(std::string_view name);
// The name of a game master's secret rolls: theirs followed by "-secret", the
// game master's part cut so that it fits the name rule.
std::string secretNameOf(std::string_view gameMaster);

// Lower-case hex digits, two a byte.
std::string toHex(std::span<const std::uint8_t> bytes);
// Exactly 32 lower-case hex digits; nullopt for anything else.
std::optional<Link> linkFromHex(std::string_view text);
inline std::optional<Word> wordFromHex(std::string_view text)
{
    return linkFromHex(text);
}

// From the system's secure random source; TableError when it fails (there is
// no other generator to fall back on).
Key drawKey();

enum class Chain { roll, word };

// Link n - 1 from link n of a chain of `name`: one hash. The name must follow
// the rule.
Link hashLink(Chain chain, std::string_view name, const Link& link);
// Link n (0 ... 999) of the chain of a name and a key: 1000 - n hashes.
Link linkOf(Chain chain, std::string_view name, const Key& key, std::uint32_t n);
// Whether `later`, hashed `steps` times, gives `earlier`: whether the two are
// links of one chain `steps` apart.
bool follows(Chain chain, std::string_view name, const Link& later, std::uint32_t steps, const Link& earlier);

// Every link of a chain at once, for a roller that hands out many: links[n].
class ChainLinks {
public:
    ChainLinks(Chain chain, std::string_view name, const Key& key);
    // n from 0 to 999.
    const Link& operator[](std::uint32_t n) const;

private:
    std::vector<Link> links_;
};

Pledge pledgeOf(std::string_view name, const Key& key);
// k from 1 to 999; TableError otherwise.
Token tokenOf(std::string_view name, const Key& key, std::uint32_t roll);
// n from 1 to 999; TableError otherwise.
Word wordOf(std::string_view gameMaster, const Key& key, std::uint32_t number);
Seal sealOf(const Token& token, std::string_view body);

// Where a roll's throws come from: a token's stream at a table, or the
// system's secure source for a roll without one (throw_source.h).
using ThrowSource = notation::ThrowSource;

// A throw of an s-sided die from words drawn by `next`, by the rule above.
template <class NextWord>
std::uint32_t throwFrom(std::uint32_t sides, NextWord&& next)
{
    const std::uint64_t limit = (std::uint64_t{1} << 32) - ((std::uint64_t{1} << 32) % sides);
    for (;;) {
        const std::uint32_t w = next();
        if (w < limit)
            return 1 + w % sides;
    }
}

// The stream of 32-bit words of an HMAC-SHA256 key and a message prefix, the
// block number appended to the prefix: what both versions' streams are.
class HmacStream : public ThrowSource {
public:
    std::uint32_t nextWord();
    std::uint32_t throwDie(std::uint32_t sides) override;

protected:
    HmacStream(std::span<const std::uint8_t> key, std::string prefix);

private:
    void nextBlock();

    std::vector<std::uint8_t> key_;
    std::string prefix_;  // the message up to the block number
    std::uint64_t block_ = 0;
    std::array<std::uint32_t, 8> words_{};
    std::size_t next_ = words_.size();
};

// Roll k's stream of a name under a word.
class RollStream final : public HmacStream {
public:
    // The name must follow the rule, k from 1 to 999 (TableError otherwise).
    RollStream(const Token& token, const Word& word, std::string_view name, std::uint32_t roll);
};

// Throws from the system's secure source, for a roll made without a table.
class SystemThrowSource final : public ThrowSource {
public:
    std::uint32_t nextWord();
    std::uint32_t throwDie(std::uint32_t sides) override;

private:
    std::array<std::uint32_t, 64> words_{};
    std::size_t next_ = words_.size();
};

// The lines, as the table's members paste them into the chat. Names and
// numbers out of range throw TableError.
std::string pledgeLine(std::string_view name, const Pledge& pledge);
std::string tableLine(std::string_view gameMaster, std::uint32_t number, const Word& word,
                      const std::vector<std::pair<std::string, Pledge>>& pledges);
// `body` is what the notation's record gives: "3d6 = 5 + 6 + 4 = 15".
std::string rollLine(std::string_view name, std::uint32_t roll, const Word& word, const Token& token,
                     std::string_view body);
std::string secretLine(std::string_view name, std::uint32_t roll, const Word& word, const Seal& seal);
std::string unpledgedLine(std::string_view body);

namespace v1 {

using Key = std::array<std::uint8_t, 32>;
using Pledge = std::array<std::uint8_t, 32>;

// Exactly 64 lower-case hex digits; nullopt for anything else.
std::optional<Key> keyFromHex(std::string_view text);
std::optional<Pledge> pledgeFromHex(std::string_view text);

Pledge pledgeOf(std::string_view name, const Key& key);

// Roll k's stream of a name under a word.
class RollStream final : public HmacStream {
public:
    // The name must follow the rule (TableError otherwise); k is at least 1.
    RollStream(const Key& key, const Word& word, std::string_view name, std::uint64_t roll);
};

std::string pledgeLine(std::string_view name, const Pledge& pledge);
std::string tableLine(const Word& word, const std::vector<std::pair<std::string, Pledge>>& pledges);
std::string rollLine(std::string_view name, std::uint64_t roll, const Word& word, std::string_view body);
std::string revealLine(std::string_view name, const Key& key, std::uint64_t rolls);

}  // namespace v1

}  // namespace roller::table
