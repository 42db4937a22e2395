// Dice notation: what a roll throws, written as players write it, and the
// record body that shows a roll of it. No Qt here. docs/notation.md is the
// players' guide; the rules, once:
//
// Terms and arithmetic
//   NdS, dS    N from 1 to 1000 dice (dS is 1dS) of S from 2 to 1000 sides
//   d%         d100                          dF   a Fudge die: a 3-sided throw minus 2
//   + - * /    whole numbers up to 2^63 - 1, parentheses, unary minus; * and / bind
//              tighter; / rounds down; a division by 0 is an error
//   A count or a number of sides is a plain number, never an expression.
// Modifiers, right after the die, written in any order, applied in this one:
//   !  !!      explode / compound: a die that matches throws one more die of its
//              kind, which may match again; the compare point right after the
//              mark (!>=5, !<=2, !=6, !6) says what matches, else the highest face.
//              ! adds each extra die to the term's dice; !! adds it into the die.
//   ro rr r    reroll once / until the die no longer matches; r is rr; a compare
//              point is required (r1, ro<=2). A rerolled value does not explode.
//   khK klK dhK dlK kK   keep or drop K (1 to 1000) of all the term's dice, extra
//              dice included; kK is khK; keeping more than there are keeps all.
//   >=N <=N =N count successes among the kept dice; fN f<=N f>=N f=N count
//              failures beside them; the term's value is successes - failures.
//   A compare point is =N, >=N or <=N; a bare N is =N (N not negative). A bare
//   > or < is refused, since rollers disagree on whether it includes N.
//   An explosion or reroll that every face matches is refused when read.
// Labels and comments: "[fire]" after a number, a die or a parenthesis, and a
//   trailing "# comment"; neither holds '=' or a control character, nor a label
//   '[' or ']'. They are shown in the record, never evaluated.
// Blanks may stand between terms, operators, modifiers and labels, not inside a
//   number, a die ("4d6") or a modifier ("kh3", "!>=5"). Letters may be of either
//   case. A notation has at most 200 characters, as written and as its
//   canonical text, and at least one die.
// Limits: a roll throws at most 1000 dice, extra dice and rerolls included; a
//   notation whose dice alone pass that, or whose result could pass 64 bits, is
//   refused when read; a roll that passes 1000 dice through its explosions and
//   rerolls, or divides by a 0 that it threw, is refused when rolled.
// Throws come from the source in this order: terms left to right; in a term,
//   its N dice first, then die by die its explosion chain, then its rerolls and
//   those of its extra dice, each die finished before the next one begins.
//
// The canonical text (Notation::text()) writes each thing one way: no blanks
// outside labels and comments, lower-case letters but F, N always written
// ("1d20"), d% as d100, k as kh, rr as r, modifiers in the order they apply,
// a compare point =N as N where N is not negative, the highest face's explosion
// as a bare "!" (unless a success count follows), parentheses as written, and
// the comment as " # text". Labels and comments lose their outer blanks.
//
// A record body, as the roll line carries it after its colon:
//   <notation> " = " <throws> " = " <total>    "3d6 = 5 + 6 + 4 = 15"
//   <notation> " = " <total>                   "1d20 = 13", or any roll with its throws left out
// The notation is the canonical text; it never holds " = ", so a body splits
// at its first " = ". The total is a signed decimal number.
// The throws of a single NdS term without modifiers are written as the clock
// records write them: " + " between throws, past 10 throws the first 10 and
// " + ..."; one die (1dS) gives its total alone. Any other notation writes its
// throws as its arithmetic, each dice term's dice in brackets:
//   "2d20kh1+5 = [18 dropped, 20] + 5 = 25"
//   throws := expression with " + ", " - ", " * ", " / " between operands,
//             "-" before a negated one, "(" ")" where the notation has them,
//             numbers as written, and for each dice term a group
//   group  := "[" die { ", " die } [ ", ..." ] "]"     past 10 dice, the first 10 and "..."
//   die    := [ "extra " ] value { " rerolled " value } [ " dropped" ] [ " success" ] [ " failure" ]
//   value  := face { "+" face }                         a compounded die's throws, "6+6+2"
//   face   := the number thrown; a Fudge die's as "+1", "0" or "-1"
// "extra" marks a die that an explosion added; it follows the die that
// exploded. "rerolled" follows each value that a reroll replaced (the last
// value counts). "dropped" marks a die that keep or drop left out; "success"
// and "failure" the kept dice that a count matched. A reader also accepts
// every throw written out, with no "...".
#pragma once

#include "throw_source.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace roller::notation {

inline constexpr std::size_t maxLength = 200;  // characters of a notation
inline constexpr std::size_t maxDice = 1000;   // throws of one roll, extra dice and rerolls included
inline constexpr std::size_t listedThrows = 10;

// Raised for a notation that cannot be read, or a roll that cannot be made;
// what() names the column (from 1, in characters) and what was expected there:
// "a number or a die was expected at column 6".
class NotationError : public std::invalid_argument {
public:
    NotationError(std::size_t column, const std::string& expected);
    std::size_t column() const noexcept { return column_; }

private:
    std::size_t column_;
};

namespace detail {
struct Tree;
}

// A notation read and checked: what a roll throws. A default-constructed one
// holds nothing: its text is empty and rolling it is refused.
class Notation {
public:
    // Throws NotationError for a text that is not a notation.
    static Notation parse(std::string_view text);

    // The canonical text: parse(text()).text() == text().
    const std::string& text() const;

    // For the roller and the record writer; null for a default-constructed one.
    const detail::Tree* tree() const { return tree_.get(); }

private:
    std::shared_ptr<const detail::Tree> tree_;
};

// A roll of a notation, as its record shows it.
struct Outcome {
    std::int64_t total = 0;
    std::string throws;        // as the record lists them: at most 10 dice a term, then "..."
    std::string allThrows;     // every throw written out
    bool listsThrows = false;  // false where the record gives the total alone (one plain die)
    std::size_t diceThrown = 0;
};

// Rolls the notation with throws from `source`. Throws NotationError when it
// would throw more than maxDice dice, or divide by 0.
Outcome roll(const Notation& notation, ThrowSource& source);

// "3d6 = 5 + 6 + 4 = 15", "1d20 = 13", "4d6dl1 = [2, 1 dropped, 5, 6] = 13".
std::string recordBody(const Notation& notation, const Outcome& outcome);

// What a record body shows, read back from a line.
struct ShownBody {
    std::string notation;               // as written
    std::optional<std::string> throws;  // as written, when the body lists them
    std::int64_t total = 0;
    std::size_t length = 0;  // of the body at the start of the text it was read from
};

// Reads the record body at the start of `text`. The body ends after its
// total, where the text ends or a blank follows. Throws NotationError for a
// text that is not one.
ShownBody readBody(std::string_view text);

// Whether the body shows this outcome: its total, and its throws (as the
// record lists them, or every one written out) when it lists any.
bool shows(const ShownBody& body, const Outcome& outcome);

}  // namespace roller::notation
