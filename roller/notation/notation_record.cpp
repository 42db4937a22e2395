// A roll's record body: written from a roll, and read back from a chat line,
// where it must find its own end. The grammar is in dice_notation.h. The reader
// takes exactly what the writer writes; where the throws stop fitting it, it
// steps back to the last whole operand, so that "= 13 - nice" ends after 13.
#include "dice_notation.h"

#include "notation_tree.h"

#include <limits>

namespace roller::notation {

namespace {

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

class BodyReader {
public:
    explicit BodyReader(std::string_view text)
        : text_(text)
    {
    }

    ShownBody read()
    {
        ShownBody body;
        const std::size_t split = text_.find(" = ");
        if (split == std::string_view::npos || split == 0)
            throw NotationError(1, "a notation followed by ' = ' was expected");
        body.notation = std::string(text_.substr(0, split));
        at_ = split + 3;
        const std::size_t first = at_;
        if (!expression())
            fail(at_, "the throws or the total were expected");
        const std::size_t end = at_;
        if (token(" = ")) {
            body.throws = std::string(text_.substr(first, end - first));
            if (!total(body.total))
                fail(at_, "the total was expected");
        } else {
            // No throws: what was read must be the total alone.
            at_ = first;
            if (!total(body.total) || at_ != end)
                fail(end, "' = ' and the total were expected");
        }
        if (at_ < text_.size() && text_[at_] != ' ')
            fail(at_, "a blank or the end of the line was expected");
        body.length = at_;
        return body;
    }

private:
    [[noreturn]] void fail(std::size_t at, const std::string& expected) const
    {
        throw NotationError(detail::columnOf(text_, at), expected);
    }

    char peek(std::size_t ahead = 0) const { return at_ + ahead < text_.size() ? text_[at_ + ahead] : '\0'; }

    bool token(std::string_view expected)
    {
        if (text_.substr(at_, expected.size()) != expected)
            return false;
        at_ += expected.size();
        return true;
    }

    // Each of these reads its part at the cursor and moves past it, or leaves
    // the cursor where it was and says no.
    bool digits()
    {
        if (!isDigit(peek()))
            return false;
        if (peek() == '0')
            return ++at_, true;
        while (isDigit(peek()))
            ++at_;
        return true;
    }

    bool expression()
    {
        if (!unary())
            return false;
        for (;;) {
            const std::size_t before = at_;
            if (token(" + ")) {
                if (token("..."))
                    return true;
            } else if (!token(" - ") && !token(" * ") && !token(" / ")) {
                return true;
            }
            if (!unary()) {
                at_ = before;
                return true;
            }
        }
    }

    // Each level of a body's nesting, a '-' or a '(', stands for one of its notation, which has
    // at most maxLength characters; deeper than twice that is no body, and is refused before
    // the reader's recursion runs out of stack (a chat line of a million '(' did).
    bool unary()
    {
        if (depth_ == 2 * maxLength)
            return false;
        ++depth_;
        const bool read = unaryHere();
        --depth_;
        return read;
    }

    bool unaryHere()
    {
        const std::size_t before = at_;
        if (token("-")) {
            if (unary())
                return true;
            at_ = before;
            return false;
        }
        if (digits() || group())
            return true;
        if (!token("("))
            return false;
        if (expression() && token(")"))
            return true;
        at_ = before;
        return false;
    }

    bool group()
    {
        const std::size_t before = at_;
        if (!token("["))
            return false;
        do {
            if (token("..."))
                break;
            if (!die()) {
                at_ = before;
                return false;
            }
        } while (token(", "));
        if (token("]"))
            return true;
        at_ = before;
        return false;
    }

    bool face()
    {
        const std::size_t before = at_;
        if (!token("+"))
            token("-");
        if (digits())
            return true;
        at_ = before;
        return false;
    }

    bool value()
    {
        if (!face())
            return false;
        for (;;) {
            const std::size_t before = at_;
            if (!token("+") || !face()) {
                at_ = before;
                return true;
            }
        }
    }

    bool die()
    {
        const std::size_t before = at_;
        token("extra ");
        if (!value()) {
            at_ = before;
            return false;
        }
        for (;;) {
            const std::size_t rerolled = at_;
            if (!token(" rerolled "))
                break;
            if (!value()) {
                at_ = rerolled;
                break;
            }
        }
        token(" dropped");
        token(" success");
        token(" failure");
        return true;
    }

    // A signed decimal number without leading zeros, from -2^63 to 2^63 - 1.
    bool total(std::int64_t& value)
    {
        const std::size_t before = at_;
        const bool negative = token("-");
        const std::size_t start = at_;
        if (!digits() || (negative && text_[start] == '0')) {
            at_ = before;
            return false;
        }
        std::uint64_t magnitude = 0;
        const std::uint64_t limit = std::uint64_t{1} << 63;
        for (std::size_t i = start; i < at_; ++i) {
            const auto digit = static_cast<std::uint64_t>(text_[i] - '0');
            if (magnitude > (limit - digit) / 10) {
                at_ = before;
                return false;
            }
            magnitude = magnitude * 10 + digit;
        }
        if (!negative && magnitude == limit) {
            at_ = before;
            return false;
        }
        value = negative ? static_cast<std::int64_t>(0 - magnitude) : static_cast<std::int64_t>(magnitude);
        return true;
    }

    std::string_view text_;
    std::size_t at_ = 0;
    std::size_t depth_ = 0;  // of unary() calls within each other
};

}  // namespace

std::string recordBody(const Notation& notation, const Outcome& outcome)
{
    std::string body = notation.text() + " = ";
    if (outcome.listsThrows)
        body += outcome.throws + " = ";
    return body + std::to_string(outcome.total);
}

ShownBody readBody(std::string_view text)
{
    return BodyReader(text).read();
}

bool shows(const ShownBody& body, const Outcome& outcome)
{
    if (body.total != outcome.total)
        return false;
    if (!body.throws)
        return true;
    return *body.throws == outcome.throws || *body.throws == outcome.allThrows;
}

}  // namespace roller::notation
