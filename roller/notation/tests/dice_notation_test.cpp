// The dice notation: the protocol's known answers, what each notation means and
// how it is written back, every refusal with its column, the order of throws,
// records written and read back, and a property over random notations.
#include "dice_notation.h"
#include "table.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace {

using namespace roller::notation;
using roller::table::v1::Key;
using roller::table::v1::RollStream;
using roller::table::ThrowSource;
using roller::table::Word;

// Checks dice notations from text to record and back. Notation::parse reads the text, roll draws
// throws from a ThrowSource, recordBody writes the outcome as a line, readBody takes such a line
// apart, and shows tells whether it fits the outcome. The throws come from a keyed stream where
// known answers matter, from a script where a result is worked out by hand, and from a seeded
// generator for the random notations. The tables hold the expected texts whole, so a change of
// wording in a message or a record must be made here too.
Key exampleKey()
{
    Key key{};
    for (std::size_t i = 0; i < key.size(); ++i)
        key[i] = static_cast<std::uint8_t>(i);
    return key;
}

// The known answers hold for this word together with exampleKey, the name "Mira" and the roll
// number; a change to one of them calls for new expected throws.
const Word exampleWord = *roller::table::wordFromHex("00112233445566778899aabbccddeeff");

// Passes another source's throws on, and keeps them.
class Recorded final : public ThrowSource {
public:
    explicit Recorded(ThrowSource& source)
        : source_(source)
    {
    }
    std::uint32_t throwDie(std::uint32_t sides) override
    {
        // The source is asked once per die, and what is kept is what is returned, so that
        // recording does not shift the stream.
        throws_.push_back(source_.throwDie(sides));
        return throws_.back();
    }
    const std::vector<std::uint32_t>& throws() const { return throws_; }

private:
    // Held by reference: the source must outlive the recorder, and its own state moves on with
    // each throw.
    ThrowSource& source_;
    std::vector<std::uint32_t> throws_;
};

// Throws given in advance (as the source gives them: a Fudge die's 1 to 3).
// Past the script it throws `after`, so that a runaway roll meets its limit.
class Scripted final : public ThrowSource {
public:
    // An `after` of 0 stands for "none given", and throws past the script are then 1.
    explicit Scripted(std::vector<std::uint32_t> throws, std::uint32_t after = 0)
        : throws_(std::move(throws))
        , after_(after)
    {
    }
    std::uint32_t throwDie(std::uint32_t sides) override
    {
        // Noted before the script is looked at, so throws past its end are listed too.
        sides_.push_back(sides);
        // The script's number is given as it stands, whatever the sides: a case must write throws
        // that its dice can show.
        if (next_ < throws_.size())
            return throws_[next_++];
        // Counted apart from next_, which stops at the script's length; a test can so tell a roll
        // that took too many throws from one that took too few.
        ++past_;
        return after_ != 0 ? after_ : 1;
    }
    std::size_t used() const { return next_; }
    std::size_t past() const { return past_; }
    const std::vector<std::uint32_t>& sides() const { return sides_; }

private:
    std::vector<std::uint32_t> throws_;
    std::uint32_t after_;
    std::size_t next_ = 0;
    std::size_t past_ = 0;
    std::vector<std::uint32_t> sides_;
};

// Gives acceptance and refusal alike as text, so that one comparison covers both, and an input
// wrongly accepted shows in the failure how it was read. An exception of another type is let
// through and fails the test.
std::string errorOf(std::string_view text)
{
    try {
        const Notation notation = Notation::parse(text);
        return "accepted as " + notation.text();
    } catch (const NotationError& error) {
        return error.what();
    }
}

TEST(DiceNotation, KnownAnswers)
{
    struct Case {
        std::uint64_t roll;
        const char* notation;
        // This order differs from the shown one when dice explode: 3d6! throws 4, 6, 2 and then
        // the extra 5, but the body shows the extra 5 right after its 6.
        std::vector<std::uint32_t> throws;  // as the stream gives them, in order
        std::int64_t total;
        const char* body;
    };
    const Case cases[] = {
        {3, "4d6dl1", {2, 1, 5, 6}, 13, "4d6dl1 = [2, 1 dropped, 5, 6] = 13"},
        {4, "2d20kh1+5", {18, 20}, 25, "2d20kh1+5 = [18 dropped, 20] + 5 = 25"},
        {6, "10d6!", {5, 2, 1, 6, 5, 3, 4, 1, 3, 1, 5}, 36, "10d6! = [5, 2, 1, 6, extra 5, 5, 3, 4, 1, 3, ...] = 36"},
        {7, "4dF", {3, 1, 3, 3}, 2, "4dF = [+1, -1, +1, +1] = 2"},
        {9, "3d6!", {4, 6, 2, 5}, 17, "3d6! = [4, 6, extra 5, 2] = 17"},
        // Issue 30's answers through the same path.
        {1, "3d6", {5, 6, 4}, 15, "3d6 = 5 + 6 + 4 = 15"},
        {2, "d20", {13}, 13, "1d20 = 13"},
        {5, "1d100", {55}, 55, "1d100 = 55"},
    };
    for (const Case& c : cases) {
        // A new stream for each case, so that its throws start at the first one of that roll
        // number whatever ran before.
        RollStream stream(exampleKey(), exampleWord, "Mira", c.roll);
        Recorded recorded(stream);
        const Notation notation = Notation::parse(c.notation);
        const Outcome outcome = roll(notation, recorded);
        EXPECT_EQ(recorded.throws(), c.throws) << c.notation;
        EXPECT_EQ(outcome.total, c.total) << c.notation;
        // Dropped and extra dice count as thrown: 4 for 4d6dl1, 11 for 10d6!.
        EXPECT_EQ(outcome.diceThrown, c.throws.size()) << c.notation;
        EXPECT_EQ(recordBody(notation, outcome), c.body);
    }
    // The full list of the exploded roll, for a reader that wants every die.
    RollStream stream(exampleKey(), exampleWord, "Mira", 6);
    // The body stops after ten dice and writes "..."; allThrows goes on to the eleventh. The
    // stream is made anew because the loop's has been used up to that point.
    EXPECT_EQ(roll(Notation::parse("10d6!"), stream).allThrows, "[5, 2, 1, 6, extra 5, 5, 3, 4, 1, 3, 1]");
}

TEST(DiceNotation, CanonicalTextWritesEachThingOneWayAndReadsBackTheSame)
{
    // The modifiers come out in one order whatever order they were typed in: explosion, reroll,
    // keep or drop, successes, failures. A blank can decide the meaning: "4d6!>=5" explodes on 5
    // and up, while "4d6! >=5" explodes on 6 and counts successes. The second is therefore written
    // "4d6!6>=5", since without the 6 it would read back as the first.
    const std::pair<const char*, const char*> cases[] = {
        {"d20", "1d20"},
        {"  2D20KH1 +\t5 ", "2d20kh1+5"},
        {"007d06", "7d6"},
        {"d%", "1d100"},
        {"3D%", "3d100"},
        {"4df", "4dF"},
        {"4d6k3", "4d6kh3"},
        {"4d6 kh3 !", "4d6!kh3"},
        {"10d6>=8f1!r2", "10d6!r2>=8f1"},
        {"2d6rr1", "2d6r1"},
        {"2d6R=1", "2d6r1"},
        {"4d6RO<=2", "4d6ro<=2"},
        {"4d6!=6", "4d6!"},
        {"4d6!6", "4d6!"},
        {"4d6!>=5", "4d6!>=5"},
        {"4d6! >=5", "4d6!6>=5"},
        {"4d6!!<=2", "4d6!!<=2"},
        {"4d6kh3=6", "4d6kh3=6"},
        {"4dF!", "4dF!"},
        {"4dF>=1 f=-1", "4dF>=1f=-1"},
        {"4dFr=-1", "4dFr=-1"},
        {"4dF!-1", "4dF!-1"},
        {"1d6 [ fire ] + 2 [ bonus ]", "1d6[fire]+2[bonus]"},
        {"(1d6+2) [ cold  iron ] *3", "(1d6+2)[cold  iron]*3"},
        {"1d6[#1]", "1d6[#1]"},
        {"1d6[火]", "1d6[火]"},
        {"( ( 1d6 ) )", "((1d6))"},
        {"- -1d6", "--1d6"},
        {"2 - -1d6 * 3 / 2", "2--1d6*3/2"},
        {"1d20+5 #  to hit, with [bless] # ", "1d20+5 # to hit, with [bless] #"},
        {"1d20 #", "1d20"},
    };
    for (const auto& [text, canonical] : cases) {
        const Notation notation = Notation::parse(text);
        EXPECT_EQ(notation.text(), canonical) << text;
        // The canonical text must be its own canonical form, or a notation taken from a record
        // would change each time it is read and written.
        EXPECT_EQ(Notation::parse(notation.text()).text(), notation.text()) << text;
    }
}

TEST(DiceNotation, BadInputIsRefusedWithTheColumnAndWhatWasExpected)
{
    // 3 characters and 197 blanks make 200, the most that is read. The blanks count towards the
    // limit although the canonical text drops them.
    const std::string longest = "1d6" + std::string(197, ' ');
    // Written out as the record writes them, these pass 200 characters.
    std::string percents = "d%";
    // 152 characters as typed, but each "d%" is written "1d100": 5 characters, then 6 for each
    // further term. After 32 further terms that is 197, after 33 it is 203. The 33rd has its die
    // at column 100, which is where the refusal points.
    for (int i = 0; i < 50; ++i)
        percents += "+d%";
    // Columns count from 1, and something missing at the end is reported one past the last
    // character: column 6 for "1d20+". Results too large are refused on reading, before a die is
    // thrown, at the operator that could pass 64 bits. In "-9223372036854775807-1-1d6" the first
    // subtraction just reaches the least value, so the second one, at column 23, is blamed. A
    // comment is written with " # " before it, so "1d6#" and 195 letters grow from 199 characters
    // to 201.
    const std::pair<std::string, const char*> cases[] = {
        {"1d20+", "a number or a die was expected at column 6"},
        {"", "a number or a die was expected at column 1"},
        {"2d20kh1 +", "a number or a die was expected at column 10"},
        {"1d20*/2", "a number or a die was expected at column 6"},
        // Counts and sides.
        {"0d6", "a count of 1 to 1000 dice was expected at column 1"},
        {"1001d6", "a count of 1 to 1000 dice was expected at column 1"},
        {"9999999d6", "a count of 1 to 1000 dice was expected at column 1"},
        {"2+99999999999999999999d6", "a count of 1 to 1000 dice was expected at column 3"},
        {"1d0", "a number of sides from 2 to 1000, '%' or 'F' was expected at column 3"},
        {"d1", "a number of sides from 2 to 1000, '%' or 'F' was expected at column 2"},
        {"1d1!", "a number of sides from 2 to 1000, '%' or 'F' was expected at column 3"},
        {"1d1001", "a number of sides from 2 to 1000, '%' or 'F' was expected at column 3"},
        {"2d(6)", "a number of sides from 2 to 1000, '%' or 'F' was expected at column 3"},
        {"2d 6", "a number of sides from 2 to 1000, '%' or 'F' was expected at column 3"},
        {"(1+2)d6", "a plain number as the count of dice was expected at column 1"},
        {"1d6+ (1)d6", "a plain number as the count of dice was expected at column 6"},
        {"1 d6", "an operator or the end of the notation was expected at column 3"},
        {"3+4", "a notation with at least one die was expected at column 1"},
        // Explosions and rerolls that every face matches.
        {"1d6!>=1", "a compare point that not every face of the die matches was expected at column 4"},
        {"1d6!!<=6", "a compare point that not every face of the die matches was expected at column 4"},
        {"1d6rr<=6", "a compare point that not every face of the die matches was expected at column 4"},
        {"1d6ro>=1", "a compare point that not every face of the die matches was expected at column 4"},
        {"4dF!>=-1", "a compare point that not every face of the die matches was expected at column 4"},
        {"1d6rr<7", "'<=7' was expected in place of a bare '<' at column 6"},
        // Modifiers.
        {"4d6>4", "'>=4' was expected in place of a bare '>' at column 4"},
        {"4d6!>5", "'>=5' was expected in place of a bare '>' at column 5"},
        {"4d6f>", "'>=' was expected in place of a bare '>' at column 5"},
        {"4d6r", "a compare point such as 1, >=5 or <=2 was expected at column 5"},
        {"4d6r -1", "a compare point such as 1, >=5 or <=2 was expected at column 5"},
        {"4d6>=", "a number was expected at column 6"},
        {"4d6kh", "a number of dice to keep or drop, from 1 to 1000, was expected at column 6"},
        {"4d6kh0", "a number of dice to keep or drop, from 1 to 1000, was expected at column 6"},
        {"4d6 kh 3", "a number of dice to keep or drop, from 1 to 1000, was expected at column 7"},
        {"4d6kh3kl1", "at most one keep or drop on a term was expected at column 7"},
        {"4d6!!!", "at most one explosion on a term was expected at column 6"},
        {"4d6r1ro2", "at most one reroll on a term was expected at column 6"},
        {"4d6>=5=6", "at most one success count on a term was expected at column 7"},
        {"4d6>=5f1f2", "at most one failure count on a term was expected at column 9"},
        {"4d6f1", "a success count such as >=5 beside the failure count was expected at column 4"},
        {"4d6d6", "an operator, 'dh' or 'dl' was expected at column 4"},
        {"(2d20)kh1", "an operator or the end of the notation was expected at column 7"},
        // Arithmetic.
        {"1d20 5", "an operator or the end of the notation was expected at column 6"},
        {"1d20)", "an operator or the end of the notation was expected at column 5"},
        {"(1d20", "an operator or ')' was expected at column 6"},
        {"1d6/0", "a divisor other than 0 was expected at column 5"},
        {"1d6/(2-2)", "a divisor other than 0 was expected at column 5"},
        {"9223372036854775808+1d6", "a number of at most 9223372036854775807 was expected at column 1"},
        {"1d6+9223372036854775807", "a result that fits in 64 bits was expected at column 4"},
        {"1d6*4611686018427387904", "a result that fits in 64 bits was expected at column 4"},
        {"-9223372036854775807-1-1d6", "a result that fits in 64 bits was expected at column 23"},
        {"1000d1000*1000d1000",
         "a roll of at most 1000 dice (extra dice and rerolls included) was expected at column 11"},
        {"600d6+401d6", "a roll of at most 1000 dice (extra dice and rerolls included) was expected at column 7"},
        // Labels, comments, length.
        {"1d6[fire", "']' to close the label was expected at column 9"},
        {"1d6[ ]", "a label's text was expected at column 5"},
        {"1d6[a=b]", "a label without '=', '[', ']' or control characters was expected at column 6"},
        {"1d6[a[b]", "a label without '=', '[', ']' or control characters was expected at column 6"},
        {"1d6[a\tb]", "a label without '=', '[', ']' or control characters was expected at column 6"},
        {"1d6[a][b]", "an operator or the end of the notation was expected at column 7"},
        {"1d6[火]x", "an operator or the end of the notation was expected at column 7"},
        {"1d6 # AC=15", "a comment without '=' or control characters was expected at column 9"},
        {"1d6+#x", "a number or a die was expected at column 5"},
        {longest + "+", "a notation of at most 200 characters was expected at column 201"},
        {percents, "a notation of at most 200 characters as the record writes it was expected at column 100"},
        {"1d6#" + std::string(195, 'a'),
         "a notation of at most 200 characters as the record writes it was expected at column 4"},
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(errorOf(text), expected) << text;
    // The longest notation is still read; the column counts characters, not bytes.
    EXPECT_EQ(errorOf(longest), "accepted as 1d6");
    EXPECT_EQ(errorOf("1d6[" + std::string(190, 'a') + "火]"), "accepted as 1d6[" + std::string(190, 'a') + "火]");
    try {
        Notation::parse("1d20+");
        // Reached only if parse did not throw.
        FAIL();
    } catch (const NotationError& error) {
        // The column is also given as a number, so that a caller need not take it out of the
        // message.
        EXPECT_EQ(error.column(), 6u);
    }
    // A notation never read holds nothing to roll.
    Scripted source({});
    // A default Notation can be asked for its text, but rolling it is refused with the same
    // exception type as bad input.
    EXPECT_EQ(Notation().text(), "");
    EXPECT_THROW(roll(Notation(), source), NotationError);
}

// The two parts of an Outcome that the scripted tables compare.
struct Rolled {
    std::int64_t total;
    std::string throws;
};

// Rolls a notation on a script and demands that it take exactly those throws. A leftover means
// that the roll stopped early, a throw past the end that it took one too many; either could still
// give the right total by chance. These checks do not stop the test, so the caller's comparison of
// the total is reported as well.
Rolled rollScripted(std::string_view text, const std::vector<std::uint32_t>& throws)
{
    Scripted source(throws);
    const Outcome outcome = roll(Notation::parse(text), source);
    EXPECT_EQ(source.used(), throws.size()) << text << ": throws left over";
    EXPECT_EQ(source.past(), 0u) << text << ": more throws than scripted";
    EXPECT_EQ(outcome.diceThrown, source.used() + source.past()) << text;
    return {outcome.total, outcome.throws};
}

TEST(DiceNotation, ArithmeticBindsAsPlayersExpect)
{
    struct Case {
        const char* notation;
        std::vector<std::uint32_t> throws;
        std::int64_t total;
        // The notation with throws in the place of its dice; labels and comments are left out.
        const char* shown;
    };
    // The throws are chosen so that a wrong binding gives another total. 12/1d6/2 with a 2 is (12
    // / 2) / 2 = 3, but 12 from the right; 1d6-2-3 with a 6 is 1, but 7 from the right. -7/1d6
    // with a 2 is -3.5 and must give -4, where the division of C++ would give -3.
    const Case cases[] = {
        // A keep belongs to its term: (2d20kh1)+5, and 1d6+(2d6kh1).
        {"2d20kh1+5", {18, 20}, 25, "[18 dropped, 20] + 5"},
        {"5+2d20kh1", {18, 20}, 25, "5 + [18 dropped, 20]"},
        {"1d6+2d6kh1", {6, 2, 3}, 9, "[6] + [2 dropped, 3]"},
        {"1d6+2*3", {4}, 10, "[4] + 2 * 3"},
        {"(1d6+2)*3", {4}, 18, "([4] + 2) * 3"},
        {"1d6*2+3", {4}, 11, "[4] * 2 + 3"},
        {"1d6-2-3", {6}, 1, "[6] - 2 - 3"},
        {"12/1d6/2", {2}, 3, "12 / [2] / 2"},
        {"-1d6*2", {4}, -8, "-[4] * 2"},
        {"2--1d4", {3}, 5, "2 - -[3]"},
        // Division rounds down, below zero too.
        {"7/1d6", {2}, 3, "7 / [2]"},
        {"-7/1d6", {2}, -4, "-7 / [2]"},
        {"1d6/-2", {5}, -3, "[5] / -2"},
        {"-1d6/-2", {5}, 2, "-[5] / -2"},
        {"1d6[fire]+2d6[cold]+3[bonus]", {4, 1, 6}, 14, "[4] + [1, 6] + 3"},
        {"1d4-5 # low", {1}, -4, "[1] - 5"},
        {"1d%+d%", {50, 100}, 150, "[50] + [100]"},
    };
    for (const Case& c : cases) {
        const Rolled rolled = rollScripted(c.notation, c.throws);
        EXPECT_EQ(rolled.total, c.total) << c.notation;
        EXPECT_EQ(rolled.throws, c.shown) << c.notation;
    }
}

TEST(DiceNotation, ModifiersApplyInTheirOrderAndThrowDieByDie)
{
    struct Case {
        const char* notation;
        // In the order of throwing: the term's own dice first, then the explosions of each in
        // turn, then the rerolls. 2d6!r1 throws 6 and 1, the extra 1 for the 6, then 5 to replace
        // that extra, then 1 and 3 for the second die. What stays is 6 + 5 + 3 = 14.
        std::vector<std::uint32_t> throws;
        // The sum of the kept dice, or with a success count the successes less the failures:
        // 5d10>=8f1 with 9, 1, 1, 10, 5 has two of each and gives 0.
        std::int64_t total;
        // Dice appear in their places, each extra die after the one that caused it. The list is
        // cut after ten dice while the total still counts them all: 11d6! shows ten ones and gives
        // 10 + 6 + 2 = 18.
        const char* shown;
    };
    // With "!!" a chain counts as one die: in 2d6!!kh1 the 6+1 is 7 and beats the 5, and in
    // 2d6>=10!! the 6+6+1 is 13 and one success. Keeping more dice than were thrown keeps them
    // all, and dropping more leaves 0. A die may match both counts: in 3d6<=2f<=1 the 1 is success
    // and failure at once and adds nothing, so the total is 1, from the 2.
    const Case cases[] = {
        // The three dice first; then the first one's chain, then the third one's.
        {"3d6!", {6, 2, 6, 6, 3, 1}, 24, "[6, extra 6, extra 3, 2, 6, extra 1]"},
        {"3d6!<=2", {1, 4, 6, 2, 5}, 18, "[1, extra 2, extra 5, 4, 6]"},
        {"2d6!!", {6, 3, 6, 2}, 17, "[6+6+2, 3]"},
        {"2d6!!kh1", {6, 5, 1}, 7, "[6+1, 5 dropped]"},
        {"4dF!!", {3, 2, 3, 1, 3, 2, 2}, 2, "[+1++1+0, 0, +1+0, -1]"},
        // Extra dice join the term's dice for keep and drop.
        {"4d6!kh2", {6, 1, 2, 3, 4}, 10, "[6, extra 4, 1 dropped, 2 dropped, 3 dropped]"},
        {"3d6r1", {1, 4, 1, 1, 2, 5}, 11, "[1 rerolled 1 rerolled 2, 4, 1 rerolled 5]"},
        {"2d6ro1", {1, 1, 1, 1}, 2, "[1 rerolled 1, 1 rerolled 1]"},
        {"2d6ro<=2", {2, 6, 1}, 7, "[2 rerolled 1, 6]"},
        // An extra die is rerolled too; a rerolled value does not explode.
        {"2d6!r1", {6, 1, 1, 5, 1, 3}, 14, "[6, extra 1 rerolled 5, 1 rerolled 1 rerolled 3]"},
        {"2d6!r1", {1, 2, 6}, 8, "[1 rerolled 6, 2]"},
        // Ties: the earlier of equal dice goes first.
        {"4d6kh3", {3, 1, 3, 1}, 7, "[3, 1 dropped, 3, 1]"},
        {"4d6dh1", {6, 2, 6, 3}, 11, "[6, 2, 6 dropped, 3]"},
        {"2d6kl1", {5, 2}, 2, "[5 dropped, 2]"},
        {"2d20k5", {7, 9}, 16, "[7, 9]"},
        {"3d6dl5", {1, 2, 3}, 0, "[1 dropped, 2 dropped, 3 dropped]"},
        {"5d10>=8", {9, 3, 8, 1, 10}, 3, "[9 success, 3, 8 success, 1, 10 success]"},
        {"5d10>=8f1", {9, 1, 1, 10, 5}, 0, "[9 success, 1 failure, 1 failure, 10 success, 5]"},
        {"3d6<=2f<=1", {1, 2, 5}, 1, "[1 success failure, 2 success, 5]"},
        // Successes count among the kept dice only.
        {"3d10kh2>=8", {9, 8, 10}, 2, "[9 success, 8 dropped, 10 success]"},
        {"3d10kl1>=8", {9, 8, 10}, 1, "[9 dropped, 8 success, 10 dropped]"},
        {"2d6>=10!!", {6, 3, 6, 1}, 1, "[6+6+1 success, 3]"},
        {"4dF", {3, 1, 2, 3}, 1, "[+1, -1, 0, +1]"},
        {"4dFr=-1", {1, 2, 3, 3, 2}, 2, "[-1 rerolled 0, 0, +1, +1]"},
        {"12d6", {1, 2, 3, 4, 5, 6, 1, 2, 3, 4, 5, 6}, 42, "1 + 2 + 3 + 4 + 5 + 6 + 1 + 2 + 3 + 4 + ..."},
        {"11d6!", {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 6, 2}, 18, "[1, 1, 1, 1, 1, 1, 1, 1, 1, 1, ...]"},
    };
    for (const Case& c : cases) {
        const Rolled rolled = rollScripted(c.notation, c.throws);
        EXPECT_EQ(rolled.total, c.total) << c.notation;
        EXPECT_EQ(rolled.throws, c.shown) << c.notation;
    }
}

TEST(DiceNotation, EachDieIsThrownWithItsOwnSides)
{
    // With an empty script each throw is 1, so 2d6! does not explode and the list has one entry
    // for each die written.
    Scripted source({});
    roll(Notation::parse("d%+4dF+2d6!+1d8"), source);
    // A Fudge die is asked for as a die of 3 sides; its faces -1 to +1 come from the throws 1 to
    // 3.
    EXPECT_EQ(source.sides(), (std::vector<std::uint32_t>{100, 3, 3, 3, 3, 6, 6, 8}));
}

TEST(DiceNotation, ARollPastAThousandDiceIsRefusedNotCutShort)
{
    struct Case {
        const char* notation;
        // Chosen to match the explosion or the reroll each time, so that the chain would not end
        // by itself.
        std::uint32_t face;  // thrown every time
        // The term that ran past the limit is blamed, not the start of the notation: in the last
        // case the exploding die stands at column 12, after 501 dice that were in order.
        std::size_t column;
    };
    const Case cases[] = {
        {"1d6!", 6, 1},
        {"2d6!!", 6, 1},
        {"1d6r6", 6, 1},
        {"500d6+1d20+1d6!", 6, 12},
    };
    for (const Case& c : cases) {
        Scripted source({}, c.face);
        try {
            roll(Notation::parse(c.notation), source);
            // Unlike FAIL, this does not leave the test, so the other cases still run.
            ADD_FAILURE() << c.notation << " was rolled";
        } catch (const NotationError& error) {
            EXPECT_EQ(error.column(), c.column) << c.notation;
            EXPECT_STREQ(error.what(),
                         ("a roll of at most 1000 dice (extra dice and rerolls included) was expected "
                          "at column "
                          + std::to_string(c.column))
                             .c_str());
        }
        // The script is empty, so past() counts every throw. It must stop at the limit itself: the
        // refusal comes before die 1001 is thrown, not after.
        EXPECT_EQ(source.past(), maxDice) << c.notation << ": not exactly the limit was thrown";
    }
    // Up to the limit, the roll is made.
    Scripted ones({}, 1);
    // 999 dice and one that may explode but shows a 1: exactly 1000, which is still allowed.
    EXPECT_EQ(roll(Notation::parse("999d6+1d6!"), ones).diceThrown, 1000u);
    Scripted sixes({}, 6);
    // The same sixes that ran away above are harmless without a "!", and the limit itself may be
    // written as a count.
    const Outcome outcome = roll(Notation::parse("1000d6"), sixes);
    EXPECT_EQ(outcome.total, 6000);
    EXPECT_EQ(outcome.diceThrown, 1000u);
}

TEST(DiceNotation, ADivisorThatComesUpZeroIsRefusedWhenRolled)
{
    // 3 for the 1d6 and 1 for the 1d2, so the divisor is 1 - 1 = 0. The notation passes parse,
    // because its divisor can also be 1; "1d6/(2-2)", which cannot be anything but 0, is refused
    // there.
    Scripted source({3, 1});
    try {
        roll(Notation::parse("1d6/(1d2-1)"), source);
        FAIL() << "divided by zero";
    } catch (const NotationError& error) {
        EXPECT_STREQ(error.what(), "a divisor other than 0 was expected at column 5");
    }
    // With a 2 the divisor is 1, and 3 / 1 = 3.
    Scripted other({3, 2});
    EXPECT_EQ(roll(Notation::parse("1d6/(1d2-1)"), other).total, 3);
}

// A body and where it ends in a chat line, or the error that reading it gives.
struct ReadCase {
    std::string line;
    const char* notation;
    // Empty when the line gives the total straight after the notation.
    std::optional<std::string> throws;
    std::int64_t total;
    // How much of the line the body takes up; the chat after it does not count.
    std::size_t length;
};

TEST(DiceNotation, RecordBodiesAreFoundInAChatLine)
{
    // A number can be throws or total, and what follows decides. In "1d20 = 13 = 13 ok" the first
    // 13 is the throws. In "3d6 = 11 + (lucky)" the rest cannot be throws, so 11 is the total and
    // the body ends after 8 characters. A comment may hold blanks and a colon but no '=', so the
    // first " = " ends the notation. Whether the total is possible is not judged here: 9d6 is read
    // with the least and the greatest 64-bit value.
    const ReadCase cases[] = {
        {"3d6 = 5 + 6 + 4 = 15", "3d6", "5 + 6 + 4", 15, 20},
        {"1d20 = 13", "1d20", std::nullopt, 13, 9},
        {"1d20 = 13 - nice one", "1d20", std::nullopt, 13, 9},
        {"1d20 = 13 = 13 ok", "1d20", "13", 13, 14},
        {"3d6 = 11 + (lucky)", "3d6", std::nullopt, 11, 8},
        {"25d6 = 3 + 5 + 3 + 4 + 1 + 5 + 3 + 4 + 5 + 5 + ... = 79 (25 dice)", "25d6",
         "3 + 5 + 3 + 4 + 1 + 5 + 3 + 4 + 5 + 5 + ...", 79, 55},
        {"1d20+5 # to hit: the orc = [13] + 5 = 18 hits", "1d20+5 # to hit: the orc", "[13] + 5", 18, 40},
        {"1d4-5 = [1] - 5 = -4", "1d4-5", "[1] - 5", -4, 20},
        {"2d6!!+1 = [6+6+2, 3] + 1 = 18", "2d6!!+1", "[6+6+2, 3] + 1", 18, 29},
        {"4dF!! = [+1++1+0, -1] = 1", "4dF!!", "[+1++1+0, -1]", 1, 25},
        {"(1d6+2)*3 = ([4] + 2) * 3 = 18", "(1d6+2)*3", "([4] + 2) * 3", 18, 30},
        {"-1d4 = -[3] = -3", "-1d4", "-[3]", -3, 16},
        {"2d6r1 = [1 rerolled 1 rerolled 4 dropped success failure, extra 3, ...] = 1", "2d6r1",
         "[1 rerolled 1 rerolled 4 dropped success failure, extra 3, ...]", 1, 75},
        {"1d6[fire] = [4] = 4", "1d6[fire]", "[4]", 4, 19},
        {"9d6 = -9223372036854775808", "9d6", std::nullopt, INT64_MIN, 26},
        {"9d6 = 9223372036854775807", "9d6", std::nullopt, INT64_MAX, 25},
    };
    for (const ReadCase& c : cases) {
        const ShownBody body = readBody(c.line);
        EXPECT_EQ(body.notation, c.notation) << c.line;
        EXPECT_EQ(body.throws, c.throws) << c.line;
        EXPECT_EQ(body.total, c.total) << c.line;
        EXPECT_EQ(body.length, c.length) << c.line;
    }
}

TEST(DiceNotation, ABodyThatBreaksOffIsRefused)
{
    // The column tells how far the reading got. In "1d20 = 013" the 0 is taken as the total and
    // the 1 after it, at column 9, is refused. "-0" and a number past 64 bits cannot be totals but
    // pass as throws, so what is missed is the " = " after them, at columns 10 and 27.
    const std::pair<const char*, const char*> cases[] = {
        {"3d6", "a notation followed by ' = ' was expected at column 1"},
        {" = 11", "a notation followed by ' = ' was expected at column 1"},
        {"3d6 = 5 + 6 + 4", "' = ' and the total were expected at column 16"},
        {"3d6 = 5 + 6 + 4 = ", "the total was expected at column 19"},
        {"3d6 = 11,000", "a blank or the end of the line was expected at column 9"},
        {"3d6 = [5, 6", "the throws or the total were expected at column 7"},
        {"1d20 = -0", "' = ' and the total were expected at column 10"},
        {"1d20 = 013", "a blank or the end of the line was expected at column 9"},
        {"1d20 = 9223372036854775808", "' = ' and the total were expected at column 27"},
        {"1d20 = [13] = 1x", "a blank or the end of the line was expected at column 16"},
    };
    for (const auto& [line, expected] : cases) {
        try {
            const ShownBody body = readBody(line);
            // Reached only when the broken line was read; the total helps to see how.
            ADD_FAILURE() << line << " was read, its total " << body.total;
        } catch (const NotationError& error) {
            EXPECT_STREQ(error.what(), expected) << line;
        }
    }
}

TEST(DiceNotation, ABodyNestedDeeperThanANotationCanIsRefusedWithoutRunningOutOfStack)
{
    // As deep as a notation of maxLength characters nests, it is read.
    const std::string deep = std::string(maxLength, '-') + "[13]";
    // The 13 is read from the line, not worked out from the signs before it.
    const ShownBody body = readBody("1d20 = " + deep + " = 13");
    EXPECT_EQ(body.throws, deep);
    EXPECT_EQ(body.total, 13);
    // A million levels in a chat line overflowed the stack of brindice-check --verify.
    for (const char level : {'-', '('}) {
        const std::string line = "1d20 = " + std::string(1'000'000, level) + "13 = 13";
        EXPECT_THROW(readBody(line), NotationError) << level;
    }
}

TEST(DiceNotation, RecordsReadBackAndShowOnlyTheirOwnRoll)
{
    // Between them these cover a single die, lists cut short, a comment, a label, negative totals
    // and successes less failures. The place in the list is also the roll number, so a notation
    // put in the middle changes the throws of those after it.
    const char* notations[] = {
        "3d6",       "1d20",       "25d6",  "4d6dl1", "2d20kh1+5 # advantage", "12d6!", "4dF-1", "(2d8+3)*2[crit]",
        "6d10>=7f1", "3d6!!r1kh2", "-2d4/3"};
    std::uint64_t k = 0;
    for (const char* text : notations) {
        const Notation notation = Notation::parse(text);
        RollStream stream(exampleKey(), exampleWord, "Mira", ++k);
        const Outcome outcome = roll(notation, stream);
        const std::string body = recordBody(notation, outcome);
        // The added chat must not be taken into the body, which the length check below confirms.
        const ShownBody shown = readBody(body + " gg");
        EXPECT_EQ(shown.notation, notation.text()) << body;
        EXPECT_EQ(shown.total, outcome.total) << body;
        EXPECT_EQ(shown.length, body.size()) << body;
        // A lone plain die such as 1d20 is recorded with its total only, and then there must be no
        // throws to read back.
        if (outcome.listsThrows)
            EXPECT_EQ(shown.throws, outcome.throws) << body;
        else
            EXPECT_FALSE(shown.throws) << body;
        EXPECT_TRUE(shows(shown, outcome)) << body;

        // Every throw written out, and none: both are read and shown.
        const std::string all = notation.text() + " = " + outcome.allThrows + " = " + std::to_string(outcome.total);
        EXPECT_TRUE(shows(readBody(all), outcome)) << all;
        const std::string bare = notation.text() + " = " + std::to_string(outcome.total);
        EXPECT_TRUE(shows(readBody(bare), outcome)) << bare;

        // A forged total, with or without its throws, is not this roll's.
        const std::string forged = std::to_string(outcome.total + 1);
        EXPECT_FALSE(shows(readBody(notation.text() + " = " + forged), outcome)) << body;
        EXPECT_FALSE(shows(readBody(notation.text() + " = " + outcome.throws + " = " + forged), outcome)) << body;
    }

    // A forged throw with the right total.
    Scripted source({5, 6, 4});
    const Outcome outcome = roll(Notation::parse("3d6"), source);
    EXPECT_TRUE(shows(readBody("3d6 = 5 + 6 + 4 = 15"), outcome));
    // The same numbers in another order add up to 15 too: the throws are compared in order, not by
    // their sum.
    EXPECT_FALSE(shows(readBody("3d6 = 6 + 5 + 4 = 15"), outcome));
    Scripted kept({18, 20});
    const Outcome advantage = roll(Notation::parse("2d20kh1+5"), kept);
    EXPECT_TRUE(shows(readBody("2d20kh1+5 = [18 dropped, 20] + 5 = 25"), advantage));
    // The total is right here as well, but the wrong die is marked as dropped.
    EXPECT_FALSE(shows(readBody("2d20kh1+5 = [18, 20 dropped] + 5 = 25"), advantage));
}

// The property: over random notations, each total lies between a least and a
// greatest value that the generator works out from what it wrote, not from
// the parser's tree.
class Generator {
public:
    // A notation and the bounds of its total. The bounds may be wider than what can be rolled, but
    // must not be narrower, or a correct roll would fail. `dice` is false when the text has
    // constants alone, which parse refuses.
    struct Expression {
        std::string text;
        std::int64_t low;
        std::int64_t high;
        bool dice;
    };

    explicit Generator(std::uint32_t seed)
        : random_(seed)
    {
    }

    // Writes a random notation and works out its bounds alongside. Each operand is made with one
    // less depth, and depth 0 gives a single term, so the recursion ends.
    Expression expression(int depth)
    {
        // Of six kinds, two are a single term, one is a minus sign, and the rest join two
        // operands, save that kind 3 turns into a division half of the time.
        const int kind = depth == 0 ? 0 : below(6);
        if (kind <= 1)
            return below(4) == 0 ? constant() : dice();
        if (kind == 2) {
            Expression a = operand(depth - 1);
            // The sign swaps the bounds: 1 to 6 becomes -6 to -1.
            return {"-" + a.text, -a.high, -a.low, a.dice};
        }
        Expression a = operand(depth - 1);
        if (kind == 3 && below(2) == 0) {
            // A constant from 1 to 5, so no division by 0 can come up. Dividing by a positive
            // number and rounding down keeps the order, so the bounds can be divided one by one.
            const std::int64_t d = 1 + below(5);
            return {a.text + blank() + "/" + blank() + std::to_string(d), floorDiv(a.low, d), floorDiv(a.high, d),
                    a.dice};
        }
        const Expression b = operand(depth - 1);
        switch (below(3)) {
        case 0:
            return {a.text + blank() + "+" + blank() + b.text, a.low + b.low, a.high + b.high, a.dice || b.dice};
        case 1:
            // The least difference takes the most away: the low of one less the high of the other.
            return {a.text + blank() + "-" + blank() + b.text, a.low - b.high, a.high - b.low, a.dice || b.dice};
        default: {
            // With signs in play either end can give the extreme, but it lies at one of the four
            // corners: -6 to -1 times 2 to 3 gives -12, -18, -2 and -3, so -18 to -2.
            const std::int64_t corners[] = {a.low * b.low, a.low * b.high, a.high * b.low, a.high * b.high};
            return {a.text + blank() + "*" + blank() + b.text, *std::min_element(corners, corners + 4),
                    *std::max_element(corners, corners + 4), a.dice || b.dice};
        }
        }
    }

private:
    // From 0 to n - 1; n must be above 0. The remainder is taken by hand because the standard
    // fixes the numbers of mt19937 but not those of its distributions, which differ between
    // libraries.
    int below(int n) { return static_cast<int>(random_() % static_cast<std::uint32_t>(n)); }
    std::string blank() { return below(4) == 0 ? " " : ""; }
    // Takes a lower-case letter and gives it in either case, since the notation is read without
    // regard to case.
    char letter(char c) { return below(2) == 0 ? static_cast<char>(c - 'a' + 'A') : c; }

    // Rounds down as the notation does, for d above 0: -7 by 2 is -((7 + 1) / 2) = -4, where the
    // built-in division gives -3.
    static std::int64_t floorDiv(std::int64_t a, std::int64_t d) { return a >= 0 ? a / d : -((-a + d - 1) / d); }

    // An operand that binds as written: a group, or a single term.
    Expression operand(int depth)
    {
        Expression e = expression(depth);
        // Without the parentheses "1d6+2" as an operand of "*3" would multiply the 2 alone, and
        // the bounds would belong to another expression. Terms written by constant() and dice()
        // contain none of these signs and stay bare.
        if (e.text.find_first_of("+-*/") != std::string::npos)
            e.text = "(" + e.text + ")";
        return e;
    }

    Expression constant()
    {
        // 0 to 20, without a sign; negative values come from the minus kind.
        const std::int64_t value = below(21);
        return {std::to_string(value), value, value, false};
    }

    Expression dice()
    {
        const int sides[] = {2, 3, 4, 6, 8, 10, 12, 20, 100};
        const std::int64_t n = 1 + below(6);
        // The 9 is the number of entries in the array above and must change with it.
        const std::int64_t s = sides[below(9)];
        std::string text = std::to_string(n) + letter('d') + std::to_string(s);
        // Exploding dice have no greatest total of their own, but a roll of more than maxDice dice
        // is refused, so that many dice at their highest face bound it.
        const std::int64_t most = static_cast<std::int64_t>(maxDice);
        switch (below(10)) {
        case 0:
            return {text, n, n * s, true};
        case 1: {
            // Goes one beyond the number of dice, to try a keep of more than there are; the bounds
            // then count the dice there are.
            const std::int64_t k = 1 + below(static_cast<int>(n) + 1);
            const bool high = below(2) == 0;
            return {text + letter('k') + letter(high ? 'h' : 'l') + std::to_string(k), std::min(k, n),
                    std::min(k, n) * s, true};
        }
        case 2: {
            // May equal the number of dice: all are dropped and both bounds are 0.
            const std::int64_t k = 1 + below(static_cast<int>(n));
            const bool high = below(2) == 0;
            return {text + letter('d') + letter(high ? 'h' : 'l') + std::to_string(k), n - k, (n - k) * s, true};
        }
        case 3: {
            // Rerolled until above t: every die ends above t.
            const std::int64_t t = 1 + below(static_cast<int>(s) - 1);
            return {text + letter('r') + letter('r') + "<=" + std::to_string(t), n * (t + 1), n * s, true};
        }
        case 4: {
            const std::int64_t t = 1 + below(static_cast<int>(s) - 1);
            // Thrown again once only, and the second throw stands even if it matches, so the low
            // bound stays at 1 for each die.
            return {text + letter('r') + letter('o') + "<=" + std::to_string(t), n, n * s, true};
        }
        case 5:
            // Extra dice only add to the total, so the low bound is that of the dice written.
            return {text + "!", n, most * s, true};
        case 6:
            // One die is kept, but its chain may have taken nearly all the throws allowed, hence
            // the same high bound as for "!".
            return {text + "!!" + blank() + letter('k') + "1", 1, most * s, true};
        case 7: {
            const std::int64_t t = 1 + below(static_cast<int>(s));
            // Counts dice, not pips: from no success to one for each die.
            return {text + ">=" + std::to_string(t), 0, n, true};
        }
        case 8: {
            // From 2 up, so that the success face is not the 1 that counts as a failure. All dice
            // failing gives -n.
            const std::int64_t t = 2 + below(static_cast<int>(s) - 1);
            return {text + "=" + std::to_string(t) + blank() + letter('f') + "1", -n, n, true};
        }
        default:
            // The sides drawn above are not used: a Fudge die runs from -1 to +1.
            return {std::to_string(n) + letter('d') + letter('f'), -n, n, true};
        }
    }

    // Each draw moves this on, so a draw added or taken away anywhere changes the notations that
    // follow.
    std::mt19937 random_;
};

// Throws from a fixed-seed generator: the same on every platform.
class Seeded final : public ThrowSource {
public:
    explicit Seeded(std::uint32_t seed)
        : random_(seed)
    {
    }
    // The remainder runs from 0 to sides - 1, and the 1 added makes it a face; sides must not be
    // 0.
    std::uint32_t throwDie(std::uint32_t sides) override { return 1 + static_cast<std::uint32_t>(random_() % sides); }

private:
    std::mt19937 random_;
};

TEST(DiceNotation, EveryTotalLiesWithinTheRangeItsNotationAllows)
{
    // Both seeds are fixed, so a failure comes back on the next run with the same notation and
    // throws.
    Generator generator(20240531);
    Seeded source(7);
    int rolled = 0;
    for (int round = 0; round < 2000; ++round) {
        // Depths 0 to 3 in turn, so that single terms and nested arithmetic both get their share.
        const Generator::Expression e = generator.expression(round % 4);
        // These would be refused for reasons that other tests cover: no die, or too long as typed.
        if (!e.dice || e.text.size() > maxLength)
            continue;
        ++rolled;
        // Optional, so that the parse alone stands inside the try and its result lives on after
        // it.
        std::optional<Notation> read;
        try {
            read = Notation::parse(e.text);
        } catch (const NotationError& error) {
            // What the generator writes is meant to be valid, so a refusal is a failure; the round
            // is given up but the rest go on.
            ADD_FAILURE() << e.text << ": " << error.what();
            continue;
        }
        const Notation& notation = *read;
        // Outside the try: a refusal while rolling is not expected and would end the test as a
        // failure.
        const Outcome outcome = roll(notation, source);
        EXPECT_LE(e.low, outcome.total) << e.text << " gave " << recordBody(notation, outcome);
        EXPECT_GE(e.high, outcome.total) << e.text << " gave " << recordBody(notation, outcome);
        // The generator's stray blanks and mixed case make this a wider check of the canonical
        // form than the fixed list.
        EXPECT_EQ(Notation::parse(notation.text()).text(), notation.text()) << e.text;
        const std::string body = recordBody(notation, outcome);
        EXPECT_TRUE(shows(readBody(body), outcome)) << body;
    }
    // Skipped rounds check nothing, so this keeps the property from passing on too few notations.
    EXPECT_GT(rolled, 1000) << "the generator wrote too few notations with dice";
}

}  // namespace
