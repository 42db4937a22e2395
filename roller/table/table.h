// The table protocol, version 1: rolls that nobody can pick. Before the game
// every player seals a key with a pledge; the game master then draws the
// table's word; every roll is numbered and follows from the key, the word, the
// player's name and its number; at the end each key is revealed, and anyone
// can check every roll. No Qt here: the Table window and brindice-check share
// it. Other tools may implement these rules, so they are kept exactly:
//
//   name    1 to 24 characters from A-Z a-z 0-9 _ -; case matters.
//   key     32 bytes from the system's secure random source, written as 64
//           lower-case hex digits.
//   pledge  SHA-256("brindice pledge v1\n" || name || "\n" || the 32 key
//           bytes), written as 64 lower-case hex digits.
//   word    16 bytes from the secure source, drawn by the game master,
//           written as 32 lower-case hex digits.
//   roll k  Rolls are numbered k = 1, 2, ... per key, across words. Roll k of
//           a name under a word is the stream of 32-bit words read big-endian,
//           eight to a block, from the blocks j = 0, 1, 2, ...:
//             HMAC-SHA256(key: the 32 key bytes, message: "brindice roll v1\n"
//               || word as its 32 hex digits || "\n" || name || "\n" || k
//               || "\n" || j), k and j in decimal without leading zeros.
//   throw   of an s-sided die: take the next word w until
//           w < 2^32 - (2^32 mod s); the throw is 1 + (w mod s), so every face
//           is equally likely. Dice are thrown in the order the notation
//           writes them; the notation itself is not hashed.
//
// The lines that carry it, each of which may stand inside a chat line:
//   brindice pledge <name> <pledge>
//   brindice table <word> <name>=<pledge> <name>=<pledge> ...
//   brindice roll <name> #<k> <the word's first 8 hex digits>: <record body>
//   brindice reveal <name> <key> <N> rolls
// and, for a roll made without a table (from the system's secure source, so
// that nothing can check it):
//   brindice unpledged: <record body>
#pragma once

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

using Key = std::array<std::uint8_t, 32>;
using Pledge = std::array<std::uint8_t, 32>;
using Word = std::array<std::uint8_t, 16>;

inline constexpr std::size_t maxNameLength = 24;

// Raised for a name outside the rule, and when the system's secure random
// source or its hashes fail; the message says which and why.
class TableError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

bool isValidName(std::string_view name);
// Throws TableError, quoting the name and the rule, unless isValidName(name).
void checkName(std::string_view name);

// Lower-case hex digits, two a byte.
std::string toHex(std::span<const std::uint8_t> bytes);
// Exactly 64, 64 and 32 lower-case hex digits; nullopt for anything else.
std::optional<Key> keyFromHex(std::string_view text);
std::optional<Pledge> pledgeFromHex(std::string_view text);
std::optional<Word> wordFromHex(std::string_view text);

// From the system's secure random source; TableError when it fails (there is
// no other generator to fall back on).
Key drawKey();
Word drawWord();

Pledge pledgeOf(std::string_view name, const Key& key);

// The notation's source of throws (throw_source.h): a key's stream at a table,
// or the system's secure source for a roll without one.
using ThrowSource = notation::ThrowSource;

// Roll k's stream of a name under a word, and its throws.
class RollStream final : public ThrowSource {
public:
    // The name must follow the rule (TableError otherwise); k is at least 1.
    RollStream(const Key& key, const Word& word, std::string_view name, std::uint64_t roll);

    std::uint32_t nextWord();
    std::uint32_t throwDie(std::uint32_t sides) override;

private:
    void nextBlock();

    Key key_;
    std::string prefix_;  // the message up to the block number
    std::uint64_t block_ = 0;
    std::array<std::uint32_t, 8> words_{};
    std::size_t next_ = words_.size();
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

// The lines, as the table's members paste them into the chat.
std::string pledgeLine(std::string_view name, const Pledge& pledge);
std::string tableLine(const Word& word, const std::vector<std::pair<std::string, Pledge>>& pledges);
// `body` is what the notation's record gives: "3d6 = 5 + 6 + 4 = 15".
std::string rollLine(std::string_view name, std::uint64_t roll, const Word& word, std::string_view body);
std::string revealLine(std::string_view name, const Key& key, std::uint64_t rolls);
std::string unpledgedLine(std::string_view body);

// A text from the user or a pasted line as a message quotes it: in single
// quotes, printable ASCII as it is and other bytes as \xNN, cut after `most`
// characters with "...".
std::string quoted(std::string_view text, std::size_t most = 72);

}  // namespace roller::table
