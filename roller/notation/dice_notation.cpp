// Reading a notation: a recursive descent over the characters, one function a
// level of precedence (sum, product, unary minus, operand), then a pass over
// the tree that works out the least and the greatest result each node can have,
// so that a notation that could overflow is refused before anything is thrown.
#include "dice_notation.h"

#include "notation_tree.h"

#include <algorithm>
#include <array>
#include <limits>

namespace roller::notation {

using namespace detail;

namespace {

// Bounds the numbers that number() reads, and is the starting least value when checkRange() looks
// for the smallest quotient.
constexpr std::int64_t largest = std::numeric_limits<std::int64_t>::max();
// Also bounds the walk over a die's faces in notEveryFace().
constexpr std::uint32_t mostSides = 1000;

// A plain comparison, so a negative char, such as a byte of a multi-byte character where char is
// signed, is simply no digit; std::isdigit is undefined for one.
bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

char lower(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// Without the cast, a byte of a multi-byte character would be negative where char is signed, fall
// below 0x20 and be refused as a control character.
bool isControl(char c)
{
    const auto byte = static_cast<unsigned char>(c);
    return byte < 0x20 || byte == 0x7f;
}

// Columns count from 1, so the column just past the last character, less one, is the length.
std::size_t characters(std::string_view text)
{
    return columnOf(text, text.size()) - 1;
}

// Strips spaces only. A tab needs no case here, since freeText() has already refused it as a
// control character.
std::string_view trimmed(std::string_view text)
{
    while (!text.empty() && text.front() == ' ')
        text.remove_prefix(1);
    while (!text.empty() && text.back() == ' ')
        text.remove_suffix(1);
    return text;
}

// A compare point as the canonical text writes it.
std::string compareText(const Compare& compare, bool bareEqual)
{
    std::string value = std::to_string(compare.value);
    switch (compare.op) {
    case Compare::Op::Equal:
        // A bare N reads back only after a mark that expects a compare point ("!", "r", "f"), so a
        // success count keeps its '='. A negative value keeps it everywhere, because compare()
        // takes a sign only after a written operator.
        return bareEqual && compare.value >= 0 ? value : "=" + value;
    case Compare::Op::AtLeast:
        return ">=" + value;
    case Compare::Op::AtMost:
        return "<=" + value;
    }
    return value;
}

std::string termText(const DiceTerm& term)
{
    std::string text = std::to_string(term.count) + "d" + (term.fudge ? std::string("F") : std::to_string(term.sides));
    if (term.explode != Explode::None) {
        text += term.explode == Explode::Compound ? "!!" : "!";
        // "!>=5" would give the success count to the explosion.
        const bool successFollows = term.success && term.reroll == Reroll::None && term.keep == Keep::None;
        // An explosion on the highest face is normally left as a bare mark. With a success count
        // right behind it the point is spelled out: a d6 exploding on 6 and counting >=5 becomes
        // "!6>=5", which modifiers() reads back as two separate points.
        if (term.explodeAt != Compare{Compare::Op::Equal, term.highestFace()} || successFollows)
            text += compareText(term.explodeAt, true);
    }
    if (term.reroll != Reroll::None)
        text += (term.reroll == Reroll::Once ? "ro" : "r") + compareText(term.rerollAt, true);
    if (term.keep != Keep::None) {
        // Indexed by the value of term.keep, so the marks must stay in the order of Keep's
        // enumerators.
        static constexpr std::array<const char*, 5> marks{"", "kh", "kl", "dh", "dl"};
        text += marks[static_cast<std::size_t>(term.keep)] + std::to_string(term.keepCount);
    }
    if (term.success)
        text += compareText(*term.success, false);
    if (term.failure) {
        text += 'f';
        text += compareText(*term.failure, true);
    }
    return text;
}

// Appends the canonical text of a node to `out`, left to right. `past` gets
// the column where the notation starts whose text first passes maxLength.
void appendNode(const Tree& tree, std::uint32_t index, std::string& out, std::size_t& past)
{
    // Children are written before the node's own label. No parentheses are ever added for
    // precedence: those the player wrote are Group nodes, and the tree's shape already follows
    // from them.
    const Node& node = tree.nodes[index];
    switch (node.kind) {
    case Node::Kind::Number:
        out += std::to_string(node.value);
        break;
    case Node::Kind::Dice:
        out += termText(tree.dice[node.dice]);
        break;
    case Node::Kind::Negate:
        out += '-';
        appendNode(tree, node.left, out, past);
        break;
    case Node::Kind::Group:
        out += '(';
        appendNode(tree, node.left, out, past);
        out += ')';
        break;
    case Node::Kind::Add:
    case Node::Kind::Subtract:
    case Node::Kind::Multiply:
    case Node::Kind::Divide: {
        // Indexed by the distance from Add, so the four kinds must stay consecutive in Node::Kind
        // and in this order.
        static constexpr std::array<char, 4> operators{'+', '-', '*', '/'};
        appendNode(tree, node.left, out, past);
        out += operators[static_cast<std::size_t>(node.kind) - static_cast<std::size_t>(Node::Kind::Add)];
        appendNode(tree, node.right, out, past);
        break;
    }
    }
    if (!node.label.empty())
        out += "[" + node.label + "]";
    // Runs after each node, children first, so the innermost node that crosses the limit is the
    // one recorded. Columns start at 1, which leaves 0 free to mean "not passed yet"; later nodes
    // then leave the first find alone.
    if (past == 0 && characters(out) > maxLength)
        past = node.start;
}

// Serves one text: the cursor only starts at 0 once and run() gives the tree away. It keeps a
// view, so the text must outlive the parser.
class Parser {
public:
    explicit Parser(std::string_view text)
        : text_(text)
    {
    }

    // Reads the whole text, checks the ranges, then writes the canonical text. The order matters:
    // checkRange() and appendNode() both need the finished tree, and a notation that fails throws
    // before any tree is handed out.
    Tree run()
    {
        // Comes first because it also bounds the recursion: each nested '(' or '-' costs a
        // character, so the descent cannot go deeper than the limit allows.
        if (characters(text_) > maxLength)
            throw NotationError(maxLength + 1,
                                "a notation of at most " + std::to_string(maxLength) + " characters was expected");
        sum();
        skipBlanks();
        std::size_t commentColumn = 0;
        if (peek() == '#') {
            commentColumn = columnOf(text_, at_);
            ++at_;
            // The comment runs to the end of the text. One that is empty after trimming is
            // dropped, so "3d6 #" has the canonical text "3d6".
            tree_.comment = std::string(trimmed(freeText(text_.size(), "a comment", false)));
        }
        // Compares positions, not characters: peek() gives '\0' at the end and also for a NUL
        // inside the text, which must not pass for the end.
        if (at_ != text_.size())
            fail(at_, "an operator or the end of the notation was expected");
        if (tree_.dice.empty())
            throw NotationError(1, "a notation with at least one die was expected");
        checkRange();
        // The canonical text may be longer than what was written ("d%" is
        // "1d100"), and must read back too.
        std::size_t past = 0;
        // A node is added after its children, so the last one is the root.
        appendNode(tree_, static_cast<std::uint32_t>(tree_.nodes.size() - 1), tree_.text, past);
        if (!tree_.comment.empty()) {
            tree_.text += " # " + tree_.comment;
            if (past == 0 && characters(tree_.text) > maxLength)
                past = commentColumn;
        }
        if (past != 0)
            throw NotationError(past,
                                "a notation of at most " + std::to_string(maxLength)
                                    + " characters as the record writes it was expected");
        // The move must be written out, since a member is not moved from implicitly on return.
        return std::move(tree_);
    }

private:
    // Positions inside the parser are byte offsets; they become columns in characters only here
    // and where a node or term stores its place.
    [[noreturn]] void fail(std::size_t at, const std::string& expected) const
    {
        throw NotationError(columnOf(text_, at), expected);
    }

    // Gives '\0' past the end, so callers can look ahead without a bounds check; no rule of the
    // grammar accepts that character.
    char peek(std::size_t ahead = 0) const { return at_ + ahead < text_.size() ? text_[at_ + ahead] : '\0'; }

    void skipBlanks()
    {
        while (peek() == ' ' || peek() == '\t')
            ++at_;
    }

    // Nodes refer to each other by index, which stays valid when the vector grows. Being appended
    // after its children is what lets checkRange() work in one forward pass.
    std::uint32_t add(Node node)
    {
        tree_.nodes.push_back(std::move(node));
        return static_cast<std::uint32_t>(tree_.nodes.size() - 1);
    }

    // Keeps two places: `start`, where the left operand begins, for errors about the whole
    // expression, and `column`, the operator's, for an overflow. In "2+3*4" the addition has start
    // 1 and column 2.
    std::uint32_t binary(Node::Kind kind, std::uint32_t left, std::uint32_t right, std::size_t opAt)
    {
        Node node;
        node.kind = kind;
        node.left = left;
        node.right = right;
        node.start = tree_.nodes[left].start;
        node.column = columnOf(text_, opAt);
        return add(std::move(node));
    }

    // The loop makes the operators group to the left: "10-3-2" becomes (10-3)-2, which is 5. Any
    // other character ends the sum and is left for the caller to accept or refuse.
    std::uint32_t sum()
    {
        std::uint32_t left = product();
        for (;;) {
            skipBlanks();
            const char c = peek();
            if (c != '+' && c != '-')
                return left;
            const std::size_t opAt = at_++;
            const std::uint32_t right = product();
            left = binary(c == '+' ? Node::Kind::Add : Node::Kind::Subtract, left, right, opAt);
        }
    }

    // Operands come from unary(), so "2*-3" needs no parentheses, and sum() calls this for its
    // operands, so "2+3*4" multiplies first.
    std::uint32_t product()
    {
        std::uint32_t left = unary();
        for (;;) {
            skipBlanks();
            const char c = peek();
            if (c != '*' && c != '/')
                return left;
            const std::size_t opAt = at_++;
            const std::uint32_t right = unary();
            left = binary(c == '*' ? Node::Kind::Multiply : Node::Kind::Divide, left, right, opAt);
        }
    }

    // The minus takes a unary, not a product, and so binds tighter than '/'. It shows in rounding:
    // "-7/2" is (-7)/2, which rounds down to -4, where -(7/2) would be -3. Calling itself lets
    // "--3" through.
    std::uint32_t unary()
    {
        skipBlanks();
        if (peek() != '-')
            return operand();
        const std::size_t opAt = at_++;
        Node node;
        node.kind = Node::Kind::Negate;
        node.left = unary();
        node.start = node.column = columnOf(text_, opAt);
        return add(std::move(node));
    }

    // Reads a parenthesis, a number or a dice term, then its label. What follows the digits
    // decides between number and count, so they are scanned ahead before number() consumes them.
    std::uint32_t operand()
    {
        skipBlanks();
        const std::size_t start = at_;
        Node node;
        node.start = node.column = columnOf(text_, start);
        const char c = peek();
        if (c == '(') {
            ++at_;
            node.kind = Node::Kind::Group;
            node.left = sum();
            skipBlanks();
            if (peek() != ')')
                fail(at_, "an operator or ')' was expected");
            ++at_;
            // Catches "(1+2)d6" and reports it at the parenthesis, where the mistake is, instead
            // of asking for an operator at the 'd'.
            const char next = lower(peek(1));
            if (lower(peek()) == 'd' && (isDigit(next) || next == '%' || next == 'f'))
                fail(start, "a plain number as the count of dice was expected");
        } else if (isDigit(c)) {
            std::size_t end = at_;
            while (end < text_.size() && isDigit(text_[end]))
                ++end;
            // Known before the digits are read so that a run too long for 64 bits still gets the
            // message that fits: a count of dice or a plain number.
            const bool count = end < text_.size() && lower(text_[end]) == 'd';
            const std::string countExpected = "a count of 1 to " + std::to_string(maxDice) + " dice was expected";
            const std::int64_t value =
                number(count ? countExpected : "a number of at most " + std::to_string(largest) + " was expected");
            if (count) {
                if (value < 1 || value > static_cast<std::int64_t>(maxDice))
                    fail(start, countExpected);
                node.kind = Node::Kind::Dice;
                node.dice = dice(static_cast<std::uint32_t>(value), start);
            } else {
                node.kind = Node::Kind::Number;
                node.value = value;
            }
        } else if (lower(c) == 'd') {
            node.kind = Node::Kind::Dice;
            node.dice = dice(1, start);
        } else {
            fail(at_, "a number or a die was expected");
        }
        label(node);
        return add(std::move(node));
    }

    // The digits at the cursor, as a number up to 2^63 - 1. A long run of
    // digits fails here, before it can overflow anything.
    std::int64_t number(const std::string& expected)
    {
        const std::size_t start = at_;
        std::int64_t value = 0;
        for (; isDigit(peek()); ++at_) {
            const int digit = peek() - '0';
            // Tests before multiplying, as signed overflow is undefined. With value
            // 922337203685477580, a digit 7 gives exactly the greatest number and passes; for a
            // digit 8 the limit drops to 922337203685477579 and the number is refused.
            if (value > (largest - digit) / 10)
                fail(start, expected);
            value = value * 10 + digit;
        }
        // No digits at all is refused too, which is how "4d6kh" without a number fails.
        if (at_ == start)
            fail(start, expected);
        return value;
    }

    // Expects the cursor on the 'd'; `start` is where the term begins, its count included.
    std::uint32_t dice(std::uint32_t count, std::size_t start)
    {
        DiceTerm term;
        term.count = count;
        term.column = columnOf(text_, start);
        ++at_;  // the 'd'
        const std::string sidesExpected =
            "a number of sides from 2 to " + std::to_string(mostSides) + ", '%' or 'F' was expected";
        const char c = lower(peek());
        if (c == '%') {
            ++at_;
            term.sides = 100;
        } else if (c == 'f') {
            ++at_;
            term.fudge = true;
            term.sides = 3;
        } else if (isDigit(c)) {
            const std::size_t sidesAt = at_;
            const std::int64_t sides = number(sidesExpected);
            if (sides < 2 || sides > mostSides)
                fail(sidesAt, sidesExpected);
            term.sides = static_cast<std::uint32_t>(sides);
        } else {
            fail(at_, sidesExpected);
        }
        // Added up over all terms, so "600d6+600d6" is refused at its second term although each
        // count is allowed alone.
        diceCount_ += count;
        if (diceCount_ > maxDice)
            fail(start, tooManyDice);
        // Must follow the sides: a bare "!" takes the highest face as its point, and compare
        // points are tested against the die's faces.
        modifiers(term);
        tree_.dice.push_back(term);
        return static_cast<std::uint32_t>(tree_.dice.size() - 1);
    }

    // `taken` tells whether the field is already set. Keep and drop share one field, so
    // "4d6kh3dl1" is refused as well as a repeated "kh".
    void once(bool taken, std::size_t at, const char* what) const
    {
        if (taken)
            fail(at, std::string("at most one ") + what + " on a term was expected");
    }

    // Stops at the first face that does not match. "d6!>=1" is refused because its explosions
    // would never end; a point that no face matches passes, and "ro" is held to the same rule.
    void notEveryFace(const DiceTerm& term, const Compare& compare, std::size_t at) const
    {
        bool every = true;
        for (std::int64_t face = term.lowestFace(); face <= term.highestFace() && every; ++face)
            every = compare.matches(face);
        if (every)
            fail(at, "a compare point that not every face of the die matches was expected");
    }

    // Takes modifiers in whatever order they are written; each goes to its own field of the term,
    // so the order is not kept.
    void modifiers(DiceTerm& term)
    {
        std::size_t failureAt = 0;
        for (;;) {
            const std::size_t before = at_;
            skipBlanks();
            const std::size_t start = at_;
            const char c = lower(peek());
            const char next = lower(peek(1));
            if (c == '!') {
                once(term.explode != Explode::None, start, "explosion");
                ++at_;
                term.explode = Explode::Each;
                if (peek() == '!') {
                    ++at_;
                    term.explode = Explode::Compound;
                }
                // compare() skips no blanks, so a blank changes the meaning: "5d6!>=5" explodes on
                // 5 and 6, while "5d6! >=5" explodes on 6 and counts successes of 5 or more.
                term.explodeAt = compare(false).value_or(Compare{Compare::Op::Equal, term.highestFace()});
                notEveryFace(term, term.explodeAt, start);
            } else if (c == 'r') {
                once(term.reroll != Reroll::None, start, "reroll");
                ++at_;
                term.reroll = Reroll::Repeat;
                // `next` was read before the cursor moved past the 'r', so it is now the character
                // at the cursor.
                if (next == 'o' || next == 'r') {
                    ++at_;
                    term.reroll = next == 'o' ? Reroll::Once : Reroll::Repeat;
                }
                // Needs no test before the dereference: with `true`, compare() returns a point or
                // throws.
                term.rerollAt = *compare(true);
                notEveryFace(term, term.rerollAt, start);
            } else if (c == 'k' || (c == 'd' && (next == 'h' || next == 'l'))) {
                once(term.keep != Keep::None, start, "keep or drop");
                ++at_;
                // Anything but 'l' after the 'k' means high, so "k3" and "kh3" are the same; only
                // a written 'h' or 'l' is then stepped over.
                if (c == 'k')
                    term.keep = next == 'l' ? Keep::Low : Keep::High;
                else
                    term.keep = next == 'l' ? Keep::DropLow : Keep::DropHigh;
                if (next == 'h' || next == 'l')
                    ++at_;
                const std::string expected =
                    "a number of dice to keep or drop, from 1 to " + std::to_string(maxDice) + ", was expected";
                const std::size_t countAt = at_;
                const std::int64_t count = number(expected);
                // Not compared with the term's own count: "2d6kh5" is accepted, and diceRange()
                // limits the kept dice to those there are.
                if (count < 1 || count > static_cast<std::int64_t>(maxDice))
                    fail(countAt, expected);
                term.keepCount = static_cast<std::uint32_t>(count);
            } else if (c == 'd') {
                // Gives "4d6d1" a message naming the two drop forms, as a lone 'd' here could mean
                // a drop or a second die.
                fail(start, "an operator, 'dh' or 'dl' was expected");
            } else if (c == '>' || c == '<' || c == '=') {
                once(term.success.has_value(), start, "success count");
                term.success = compare(true);
            } else if (c == 'f') {
                once(term.failure.has_value(), start, "failure count");
                failureAt = start;
                ++at_;
                term.failure = compare(true);
            } else {
                // No modifier follows, so the blanks are given back; label() and the operator
                // loops skip them on their own.
                at_ = before;
                break;
            }
        }
        // Checked only after the loop, because the success count may come second, as in
        // "5d6f1>=5".
        if (term.failure && !term.success)
            fail(failureAt, "a success count such as >=5 beside the failure count was expected");
    }

    // =N, >=N, <=N or a bare N at the cursor; nullopt when none starts there
    // and none is required.
    std::optional<Compare> compare(bool required)
    {
        const std::size_t start = at_;
        const char c = peek();
        Compare compare;
        if (c == '>' || c == '<') {
            if (peek(1) != '=') {
                // Collects the digits only to quote them in the message, at most 19 of them:
                // "5d6>4" is answered with the suggestion '>=4'.
                std::size_t end = at_ + 1;
                while (end < text_.size() && end < at_ + 20 && isDigit(text_[end]))
                    ++end;
                const std::string suggested =
                    std::string(1, c) + "=" + std::string(text_.substr(at_ + 1, end - at_ - 1));
                fail(start, "'" + suggested + "' was expected in place of a bare '" + c + "'");
            }
            compare.op = c == '>' ? Compare::Op::AtLeast : Compare::Op::AtMost;
            at_ += 2;
        } else if (c == '=') {
            ++at_;
        } else if (!isDigit(c)) {
            if (required)
                fail(at_, "a compare point such as 1, >=5 or <=2 was expected");
            return std::nullopt;
        }
        // Only a written operator takes a sign: in "4dF!-1" the '-' subtracts.
        const bool negative = !isDigit(c) && peek() == '-';
        if (negative)
            ++at_;
        if (!isDigit(peek()))
            fail(at_, "a number was expected");
        compare.value = number("a number of at most " + std::to_string(largest) + " was expected");
        // Cannot overflow: number() stops at 2^63 - 1, whose negative still fits.
        if (negative)
            compare.value = -compare.value;
        return compare;
    }

    // The text of a label or a comment, up to `end` or to `close`; no '=',
    // which would split a record, and no control character.
    std::string_view freeText(std::size_t end, const char* what, bool label)
    {
        // Leaves the cursor on the ']' or at `end`; label() tells an unclosed label by that. The
        // result is a view into the notation, which callers copy into the tree.
        const std::size_t start = at_;
        for (; at_ < end; ++at_) {
            const char c = text_[at_];
            if (label && c == ']')
                break;
            if (c == '=' || isControl(c) || (label && c == '['))
                fail(at_,
                     std::string(what) + (label ? " without '=', '[', ']'" : " without '='")
                         + " or control characters was expected");
        }
        return text_.substr(start, at_ - start);
    }

    // Optional, and at most one for each operand. When no '[' follows, the blanks skipped to look
    // for it are given back.
    void label(Node& node)
    {
        const std::size_t before = at_;
        skipBlanks();
        if (peek() != '[') {
            at_ = before;
            return;
        }
        ++at_;
        const std::size_t start = at_;
        const std::string_view text = trimmed(freeText(text_.size(), "a label", true));
        if (at_ == text_.size())
            fail(at_, "']' to close the label was expected");
        // Tested after trimming, so "[ ]" is refused like "[]".
        if (text.empty())
            fail(start, "a label's text was expected");
        node.label = std::string(text);
        ++at_;
    }

    // Both ends are included.
    struct Range {
        std::int64_t low;
        std::int64_t high;
    };

    // Bounds that no roll of the term can leave; they may be wider than what it can really reach,
    // which errs towards refusing. Rerolls are ignored since they only replace one face with
    // another.
    static Range diceRange(const DiceTerm& term)
    {
        // The most dice the term can hold. Exploding dice join the term and may use up the whole
        // roll's limit; compounded throws go into existing dice, so the count stays.
        const std::int64_t most = term.explode == Explode::Each ? static_cast<std::int64_t>(maxDice) : term.count;
        if (term.success) {
            // "5d6>=5" gives 0 to 5, and with "f1" beside it -5 to 5, as every die could be a
            // failure.
            const std::int64_t low = term.failure ? -most : 0;
            return {low, most};
        }
        std::int64_t lowFace = term.lowestFace();
        std::int64_t highFace = term.highestFace();
        if (term.explode == Explode::Compound) {
            // A compounded die holds up to every throw of the roll.
            lowFace = std::min<std::int64_t>(lowFace, lowFace * static_cast<std::int64_t>(maxDice));
            highFace *= static_cast<std::int64_t>(maxDice);
        }
        // From here `fewest` and `kept` are the least and the most dice that count. For "4d6!dl1"
        // they go from 4 and 1000 to 3 and 999, giving 3 to 5994.
        std::int64_t fewest = term.count;
        std::int64_t kept = most;
        const std::int64_t k = term.keepCount;
        switch (term.keep) {
        case Keep::None:
            break;
        case Keep::High:
        case Keep::Low:
            fewest = std::min(fewest, k);
            kept = std::min(kept, k);
            break;
        case Keep::DropHigh:
        case Keep::DropLow:
            // Dropping more dice than there are leaves none, and a value of 0, not a negative
            // number of dice.
            fewest = std::max<std::int64_t>(0, fewest - k);
            kept = std::max<std::int64_t>(0, kept - k);
            break;
        }
        // With a negative lowest face more dice make the least value lower, so the larger count
        // goes with it: "4dF!" ranges from -1000 to 1000.
        return {lowFace >= 0 ? fewest * lowFace : kept * lowFace, highFace >= 0 ? kept * highFace : fewest * highFace};
    }

    // Every node's least and greatest value, children first; a bound beyond
    // 64 bits is a result that some roll would overflow.
    void checkRange() const
    {
        std::vector<Range> ranges(tree_.nodes.size());
        for (std::size_t i = 0; i < tree_.nodes.size(); ++i) {
            const Node& node = tree_.nodes[i];
            // Throws, so the lambdas below never return a wrapped result. The column is the
            // operator's for arithmetic.
            const auto overflow = [&] { throw NotationError(node.column, within64Bits); };
            const auto add = [&](std::int64_t a, std::int64_t b) {
                std::int64_t r = 0;
                if (__builtin_add_overflow(a, b, &r))
                    overflow();
                return r;
            };
            const auto subtract = [&](std::int64_t a, std::int64_t b) {
                std::int64_t r = 0;
                if (__builtin_sub_overflow(a, b, &r))
                    overflow();
                return r;
            };
            const auto multiply = [&](std::int64_t a, std::int64_t b) {
                std::int64_t r = 0;
                if (__builtin_mul_overflow(a, b, &r))
                    overflow();
                return r;
            };
            // Already worked out, since children have lower indexes. Numbers and dice use neither
            // value; a group and a negation use only `a`.
            const Range a = ranges[node.left];
            const Range b = ranges[node.right];
            Range& r = ranges[i];
            switch (node.kind) {
            case Node::Kind::Number:
                r = {node.value, node.value};
                break;
            case Node::Kind::Dice:
                r = diceRange(tree_.dice[node.dice]);
                break;
            case Node::Kind::Group:
                r = a;
                break;
            case Node::Kind::Negate:
                // Negating swaps the ends: 1 to 6 becomes -6 to -1.
                r = {subtract(0, a.high), subtract(0, a.low)};
                break;
            case Node::Kind::Add:
                r = {add(a.low, b.low), add(a.high, b.high)};
                break;
            case Node::Kind::Subtract:
                // The least difference takes the most away: "1d6-1d4" runs from 1-4 = -3 to 6-1 =
                // 5.
                r = {subtract(a.low, b.high), subtract(a.high, b.low)};
                break;
            case Node::Kind::Multiply: {
                // With signs mixed, any corner may be an extreme: -2 to 1 times 1 to 6 gives -2,
                // -12, 1 and 6, so the range is -12 to 6.
                const std::array<std::int64_t, 4> corners{multiply(a.low, b.low), multiply(a.low, b.high),
                                                          multiply(a.high, b.low), multiply(a.high, b.high)};
                r = {*std::min_element(corners.begin(), corners.end()),
                     *std::max_element(corners.begin(), corners.end())};
                break;
            }
            case Node::Kind::Divide: {
                // Only a divisor that is 0 in every roll is refused here. One that may be 0, as in
                // "1d6/(1d4-1)", is read, and its range is taken over the other divisors.
                if (b.low == 0 && b.high == 0)
                    throw NotationError(tree_.nodes[node.right].start, divisorNotZero);
                // Rounding down is monotonic in each operand on either side of 0,
                // so the extremes lie at the ends of the divisor's ranges there.
                std::vector<std::int64_t> divisors;
                // Splits the divisor's range around 0: -2 to 3 gives -2, -1, 1 and 3. For 1 to 6
                // divided by these, the quotients run from 6/-1 = -6 to 6/1 = 6.
                if (b.low <= -1)
                    divisors.insert(divisors.end(), {b.low, std::min<std::int64_t>(b.high, -1)});
                if (b.high >= 1)
                    divisors.insert(divisors.end(), {std::max<std::int64_t>(b.low, 1), b.high});
                // Starts inside out so that the first quotient replaces both ends. There is at
                // least one, as a range that is not just 0 reaches -1 or 1.
                r = {largest, std::numeric_limits<std::int64_t>::min()};
                for (const std::int64_t x : {a.low, a.high}) {
                    for (const std::int64_t y : divisors) {
                        // The one quotient that does not fit in 64 bits; it must be caught before
                        // the division, which would be undefined.
                        if (x == std::numeric_limits<std::int64_t>::min() && y == -1)
                            overflow();
                        // C++ division cuts towards 0, so one is taken off when there is a
                        // remainder and the signs differ: -7/2 is cut to -3 and becomes -4, while
                        // 7/2 stays 3.
                        const std::int64_t q = x / y - (x % y != 0 && (x < 0) != (y < 0) ? 1 : 0);
                        r = {std::min(r.low, q), std::max(r.high, q)};
                    }
                }
                break;
            }
            }
        }
    }

    std::string_view text_;
    // A byte offset into text_, not a column.
    std::size_t at_ = 0;
    // Dice as written, over all terms so far; extra dice and rerolls are not known until the roll.
    std::size_t diceCount_ = 0;
    Tree tree_;
};

}  // namespace

NotationError::NotationError(std::size_t column, const std::string& expected)
    : std::invalid_argument(expected + " at column " + std::to_string(column))
    , column_(column)
{
}

Notation Notation::parse(std::string_view text)
{
    Notation notation;
    // The tree is const from here on, so copies of a Notation can share it. If the parser throws,
    // no Notation is returned.
    notation.tree_ = std::make_shared<const Tree>(Parser(text).run());
    return notation;
}

const std::string& Notation::text() const
{
    // Static, so that the reference returned for an empty Notation stays valid.
    static const std::string none;
    return tree_ ? tree_->text : none;
}

}  // namespace roller::notation
