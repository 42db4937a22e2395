// Rolling a notation: the tree walked left to right, each dice term thrown in
// the fixed order (its dice, then die by die its explosions and rerolls), and
// the record's throws written on the way.
#include "dice_notation.h"

#include "notation_tree.h"

#include <algorithm>
#include <array>
#include <limits>
#include <vector>

namespace roller::notation {

using namespace detail;

namespace {

// Marks a Die index that points at no entry; the other values of chain and rerolled index chains_
// and rerolled_.
constexpr std::uint32_t none = 0xFFFFFFFF;

// One die of a term: small, and without memory of its own, since a term may
// hold a thousand. The rare compounded chains and replaced values are kept
// beside the dice (Roller::chains_, Roller::rerolled_).
struct Die {
    std::int64_t face = 0;          // the throw, or a compounded chain's first
    // Equals face until a compounded chain adds to it. Rerolls, keeping and success counting all
    // judge this sum, while the record prints face and the chain apart.
    std::int64_t value = 0;         // with the chain's further throws
    std::uint32_t chain = none;     // a compounded die's further throws
    std::uint32_t rerolled = none;  // the values a reroll replaced, each followed by " rerolled "
    bool extra = false;
    bool dropped = false;
    bool success = false;
    bool failure = false;
};

// A Fudge die's +1 is written "+1", its other faces "0" and "-1"; an ordinary die's faces never
// get a plus sign.
void appendFace(std::string& out, const DiceTerm& term, std::int64_t face)
{
    if (term.fudge && face > 0)
        out += '+';
    out += std::to_string(face);
}

// Serves one roll: the count of throws runs on across all terms, while the dice lists are refilled
// for each. The tree and the source are held by reference and must outlive it.
class Roller {
public:
    Roller(const Tree& tree, ThrowSource& source)
        : tree_(tree)
        , source_(source)
    {
    }

    Outcome run()
    {
        Outcome outcome;
        if (tree_.plain()) {
            rollPlain(outcome);
        } else {
            // Children are stored before their parent, so the last node is the root and evaluating
            // it reaches the whole tree.
            outcome.total = evaluate(static_cast<std::uint32_t>(tree_.nodes.size() - 1), outcome);
            outcome.listsThrows = true;
        }
        outcome.diceThrown = thrown_;
        return outcome;
    }

private:
    // Every throw goes through here, first dice, explosions and rerolls alike, so the count and
    // the limit cover them all.
    std::int64_t throwOne(const DiceTerm& term)
    {
        // Tested before the throw: the roll may reach maxDice, and only the next throw is refused.
        // This also ends a chain or a repeated reroll whose condition keeps matching.
        if (thrown_ == maxDice)
            throw NotationError(term.column, tooManyDice);
        ++thrown_;
        const std::int64_t face = source_.throwDie(term.sides);
        return term.fudge ? face - 2 : face;
    }

    // One NdS: "5 + 6 + 4", as the clock records list throws.
    void rollPlain(Outcome& outcome)
    {
        const DiceTerm& term = tree_.dice.front();
        for (std::uint32_t i = 0; i < term.count; ++i) {
            const std::int64_t face = throwOne(term);
            outcome.total += face;
            const std::string text = std::to_string(face);
            if (i > 0)
                outcome.allThrows += " + ";
            outcome.allThrows += text;
            if (i < listedThrows) {
                if (i > 0)
                    outcome.throws += " + ";
                outcome.throws += text;
            } else if (i == listedThrows) {
                // Written once, at the first die past the listed ones. With 12 dice, throws ends
                // after the tenth face and " + ...", while allThrows goes on to the twelfth.
                outcome.throws += " + ...";
            }
        }
        // A single die's face is already the total, so recordBody then leaves the throws out, as
        // in "= 4" rather than "= 4 = 4".
        outcome.listsThrows = term.count > 1;
    }

    // A compounded 6, 6, 2 reads "6+6+2", without blanks, which sets it apart from the " + "
    // between operands.
    void appendValue(std::string& out, const DiceTerm& term, const Die& die) const
    {
        appendFace(out, term, die.face);
        if (die.chain == none)
            return;
        for (const std::int64_t more : chains_[die.chain]) {
            out += '+';
            appendFace(out, term, more);
        }
    }

    // The order of these parts is the one in which BodyReader::die looks for them. A mark written
    // elsewhere would stop the reader, so change both together.
    void appendDie(std::string& out, const DiceTerm& term, const Die& die) const
    {
        if (die.extra)
            out += "extra ";
        if (die.rerolled != none)
            out += rerolled_[die.rerolled];
        appendValue(out, term, die);
        if (die.dropped)
            out += " dropped";
        if (die.success)
            out += " success";
        if (die.failure)
            out += " failure";
    }

    // The match is against the die's whole value, so a compounded 6+2 is judged as 8. The new
    // throw replaces the whole chain and doesn't explode again. Once stops after one replacement
    // even if that matches too; Repeat goes on until one doesn't.
    void reroll(const DiceTerm& term, Die& die)
    {
        if (term.reroll == Reroll::None || !term.rerollAt.matches(die.value))
            return;
        if (die.rerolled == none) {
            die.rerolled = static_cast<std::uint32_t>(rerolled_.size());
            rerolled_.emplace_back();
        }
        do {
            std::string& replaced = rerolled_[die.rerolled];
            // The old value has to be written down before the throw below overwrites it.
            appendValue(replaced, term, die);
            replaced += " rerolled ";
            die.face = die.value = throwOne(term);
            // Detaches the replaced chain; otherwise its throws would be printed behind the new
            // face although value no longer includes them.
            die.chain = none;
        } while (term.reroll == Reroll::Repeat && term.rerollAt.matches(die.value));
    }

    // Throws the term, marks the dropped dice, works out the value and writes the text last, since
    // the marks are part of it. Returns the sum of the kept dice or, when successes are counted,
    // successes minus failures.
    std::int64_t rollTerm(const DiceTerm& term, Outcome& outcome)
    {
        // All of the term's own dice are thrown before any extra one. Throwing extras within this
        // loop would give the source's throws to different dice.
        first_.resize(term.count);
        for (std::int64_t& face : first_)
            face = throwOne(term);

        std::vector<Die>& dice = dice_;
        dice.clear();
        dice.reserve(term.count);
        chains_.clear();
        rerolled_.clear();
        for (const std::int64_t face : first_) {
            // An index rather than a reference, because extra dice can outgrow the reserved space
            // and move the vector.
            const std::size_t own = dice.size();
            dice.push_back({face, face});
            if (term.explode == Explode::Each) {
                // Each extra die is tested by its own face and stands right behind the die that
                // caused it. Exploding on 6, the throws 6, 6, 2 give three dice, which are kept,
                // dropped or counted separately.
                std::int64_t last = face;
                while (term.explodeAt.matches(last)) {
                    last = throwOne(term);
                    Die extra{last, last};
                    extra.extra = true;
                    dice.push_back(extra);
                }
            } else if (term.explode == Explode::Compound) {
                // Here 6, 6, 2 stay one die of value 14. The latest throw decides whether the
                // chain goes on, not the sum.
                std::int64_t last = face;
                while (term.explodeAt.matches(last)) {
                    last = throwOne(term);
                    Die& die = dice[own];
                    if (die.chain == none) {
                        die.chain = static_cast<std::uint32_t>(chains_.size());
                        chains_.emplace_back();
                    }
                    chains_[die.chain].push_back(last);
                    die.value += last;
                }
            }
            // Covers the die and its extra dice, once their explosions are finished, so a reroll
            // never starts or lengthens a chain.
            for (std::size_t i = own; i < dice.size(); ++i)
                reroll(term, dice[i]);
        }

        if (term.keep != Keep::None) {
            // Lowest first; among equal values the earlier die first.
            std::vector<std::pair<std::int64_t, std::size_t>> order(dice.size());
            for (std::size_t i = 0; i < dice.size(); ++i)
                order[i] = {dice[i].value, i};
            std::sort(order.begin(), order.end());
            const std::size_t n = dice.size();
            // Capped at the number of dice, as n - k is unsigned and would wrap around. n includes
            // the extra dice.
            const std::size_t k = std::min<std::size_t>(term.keepCount, n);
            std::size_t from = 0;
            std::size_t to = 0;  // the dropped dice: order[from, to)
            switch (term.keep) {
            case Keep::None:
                break;
            case Keep::High:
                // For values 5, 2, 5, 3 and k = 1 the sorted order is 2, 3, 5, 5, and the first
                // three are dropped. Of the two equal fives the later die stays.
                to = n - k;
                break;
            case Keep::Low:
                from = k;
                to = n;
                break;
            case Keep::DropHigh:
                // With the same 5, 2, 5, 3 and k = 1 this drops only the last in order, which is
                // the later five.
                from = n - k;
                to = n;
                break;
            case Keep::DropLow:
                to = k;
                break;
            }
            for (std::size_t i = from; i < to; ++i)
                dice[order[i].second].dropped = true;
        }

        std::int64_t value = 0;
        for (Die& die : dice) {
            // Dropped dice add nothing and are never marked as a success or a failure.
            if (die.dropped)
                continue;
            if (term.success) {
                die.success = term.success->matches(die.value);
                die.failure = term.failure && term.failure->matches(die.value);
                // A die that matches both conditions gets both marks and counts 0.
                value += (die.success ? 1 : 0) - (die.failure ? 1 : 0);
            } else {
                value += die.value;
            }
        }

        // Every die into allThrows; the listed throws are its first 10 dice.
        std::string& all = outcome.allThrows;
        // allThrows already holds the text of earlier operands, so only what follows this point is
        // copied into throws.
        const std::size_t start = all.size();
        std::size_t listedEnd = 0;
        all += '[';
        for (std::size_t i = 0; i < dice.size(); ++i) {
            if (i > 0)
                all += ", ";
            appendDie(all, term, dice[i]);
            if (i + 1 == listedThrows)
                listedEnd = all.size();
        }
        all += ']';
        if (dice.size() > listedThrows) {
            outcome.throws.append(all, start, listedEnd - start);
            // The copied part ends after the last listed die, without its closing bracket, so that
            // is added here. A term of exactly the listed number is copied whole instead.
            outcome.throws += ", ...]";
        } else {
            outcome.throws.append(all, start, std::string::npos);
        }
        return value;
    }

    // Operators, numbers and brackets go into both texts, so the two differ only where a long term
    // is shortened.
    void write(Outcome& outcome, std::string_view text)
    {
        outcome.throws += text;
        outcome.allThrows += text;
    }

    // Returns the node's value and appends its text during the same walk, so the order of the
    // calls is both the order of the throws and that of the record.
    std::int64_t evaluate(std::uint32_t index, Outcome& outcome)
    {
        const Node& node = tree_.nodes[index];
        // The ranges checked when the notation was read keep this from happening.
        const auto overflow = [&] { throw NotationError(node.column, within64Bits); };
        std::int64_t r = 0;
        switch (node.kind) {
        case Node::Kind::Number:
            write(outcome, std::to_string(node.value));
            return node.value;
        case Node::Kind::Dice:
            return rollTerm(tree_.dice[node.dice], outcome);
        case Node::Kind::Negate: {
            write(outcome, "-");
            // Only the lowest 64-bit number has no negation that fits.
            if (__builtin_sub_overflow(std::int64_t{0}, evaluate(node.left, outcome), &r))
                overflow();
            return r;
        }
        case Node::Kind::Group: {
            write(outcome, "(");
            const std::int64_t a = evaluate(node.left, outcome);
            write(outcome, ")");
            return a;
        }
        case Node::Kind::Add:
        case Node::Kind::Subtract:
        case Node::Kind::Multiply:
        case Node::Kind::Divide:
            break;
        }
        static constexpr std::array<const char*, 4> operators{" + ", " - ", " * ", " / "};
        // The left operand is thrown first.
        const std::int64_t a = evaluate(node.left, outcome);
        // Indexed by distance from Add, so the table must keep the order of Add, Subtract,
        // Multiply and Divide in Node::Kind.
        write(outcome, operators[static_cast<std::size_t>(node.kind) - static_cast<std::size_t>(Node::Kind::Add)]);
        // A statement of its own: within one expression C++ would not fix which operand is
        // evaluated first, and both the throws and the text depend on that.
        const std::int64_t b = evaluate(node.right, outcome);
        bool overflowed = false;
        switch (node.kind) {
        case Node::Kind::Add:
            overflowed = __builtin_add_overflow(a, b, &r);
            break;
        case Node::Kind::Subtract:
            overflowed = __builtin_sub_overflow(a, b, &r);
            break;
        case Node::Kind::Multiply:
            overflowed = __builtin_mul_overflow(a, b, &r);
            break;
        default:
            // Known only once the divisor has been thrown; the error points at the start of the
            // right operand, not at the operator.
            if (b == 0)
                throw NotationError(tree_.nodes[node.right].start, divisorNotZero);
            // The quotient would be 2^63, one more than fits, and dividing would be undefined
            // behaviour, so the division below is skipped.
            overflowed = a == std::numeric_limits<std::int64_t>::min() && b == -1;
            if (!overflowed)
                r = a / b - (a % b != 0 && (a < 0) != (b < 0) ? 1 : 0);  // rounded down
            break;
        }
        if (overflowed)
            overflow();
        return r;
    }

    const Tree& tree_;
    ThrowSource& source_;
    // Never reset between terms, so the limit holds for the whole notation.
    std::size_t thrown_ = 0;
    // One term's dice, kept from term to term so that their memory is reused.
    std::vector<std::int64_t> first_;
    std::vector<Die> dice_;
    std::vector<std::vector<std::int64_t>> chains_;
    std::vector<std::string> rerolled_;
};

}  // namespace

// Each call makes a new Roller, so the count of dice starts from 0. When a limit, a zero divisor
// or an overflow stops the roll, the exception leaves no partial Outcome.
Outcome roll(const Notation& notation, ThrowSource& source)
{
    if (!notation.tree())
        throw NotationError(1, "a notation with at least one die was expected");
    return Roller(*notation.tree(), source).run();
}

}  // namespace roller::notation
