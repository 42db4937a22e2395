// A notation as the parser leaves it and the roller and the record writer walk
// it: a flat tree of nodes, children before their parent. Private to the
// notation's own files; everyone else goes through dice_notation.h.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace roller::notation::detail {

// Which faces a modifier matches: =N, >=N or <=N.
struct Compare {
    enum class Op { Equal, AtLeast, AtMost };
    Op op = Op::Equal;
    std::int64_t value = 0;

    bool matches(std::int64_t face) const
    {
        switch (op) {
        case Op::Equal:
            return face == value;
        case Op::AtLeast:
            return face >= value;
        case Op::AtMost:
            return face <= value;
        }
        return false;
    }
    bool operator==(const Compare&) const = default;
};

enum class Explode { None, Each, Compound };
enum class Reroll { None, Once, Repeat };
enum class Keep { None, High, Low, DropHigh, DropLow };

struct DiceTerm {
    std::uint32_t count = 1;
    std::uint32_t sides = 6;  // of the die thrown: 3 for a Fudge die
    bool fudge = false;       // faces -1, 0, +1: a 3-sided throw minus 2
    Explode explode = Explode::None;
    Compare explodeAt;
    Reroll reroll = Reroll::None;
    Compare rerollAt;
    Keep keep = Keep::None;
    std::uint32_t keepCount = 0;
    std::optional<Compare> success;
    std::optional<Compare> failure;
    std::size_t column = 0;  // of the term's first character, for errors at roll time

    std::int64_t lowestFace() const { return fudge ? -1 : 1; }
    std::int64_t highestFace() const { return fudge ? 1 : sides; }
    bool plain() const
    {
        return !fudge && explode == Explode::None && reroll == Reroll::None && keep == Keep::None && !success
            && !failure;
    }
};

struct Node {
    enum class Kind { Number, Dice, Negate, Add, Subtract, Multiply, Divide, Group };
    Kind kind = Kind::Number;
    std::int64_t value = 0;   // a Number's
    std::uint32_t dice = 0;   // a Dice node's index into Tree::dice
    std::uint32_t left = 0;   // the operand of Negate and Group, the left one of the others
    std::uint32_t right = 0;  // the right operand
    std::size_t start = 0;    // column of the node's first character
    std::size_t column = 0;   // column of the operator, for an overflow
    std::string label;        // written after a number, a die or a group: "[fire]"
};

struct Tree {
    std::vector<Node> nodes;  // the root is the last
    std::vector<DiceTerm> dice;
    std::string comment;
    std::string text;  // canonical

    const Node& root() const { return nodes.back(); }
    // A single NdS term without modifiers: its record lists throws as "5 + 6 + 4".
    bool plain() const { return nodes.size() == 1 && root().kind == Node::Kind::Dice && dice.front().plain(); }
};

// The column (from 1, in characters) of the byte at `at`: UTF-8 continuation
// bytes do not count, so that a label in another script does not shift it.
inline std::size_t columnOf(std::string_view text, std::size_t at)
{
    std::size_t column = 1;
    for (std::size_t i = 0; i < at && i < text.size(); ++i) {
        if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80)
            ++column;
    }
    return column + (at > text.size() ? at - text.size() : 0);
}

// What the parser and the roller both say.
inline constexpr const char* tooManyDice = "a roll of at most 1000 dice (extra dice and rerolls included) was expected";
inline constexpr const char* divisorNotZero = "a divisor other than 0 was expected";
inline constexpr const char* within64Bits = "a result that fits in 64 bits was expected";

}  // namespace roller::notation::detail
