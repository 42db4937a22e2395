// The check of a chat log, read in order, its lines found and read as
// table_lines.h does: what brindice-check --verify and the Table window's
// "Check chat log" say. No Qt here.
//
// A verdict never needs anything later in the log, except the opening of a
// secret roll (and, in version 1, the reveal of a key): each is given as soon
// as its line is read, so that a log can be checked as it is posted. What the
// check keeps is the state of the game (game masters, pledges, the rolls of
// the pledges in force, the secret rolls not opened yet), never the log.
//
// The log. Lines end at LF, a CR before it dropped. A chat line longer than
// maxChatLine bytes cannot be read (no record read); the next line is read as
// usual. A protocol line that holds a control character, an invisible
// character (chat_text.h) or a byte that is not UTF-8 cannot be read either:
// no record holds one (the notation refuses them), and a verdict, which shows
// the line as written, would show something else than the line (a CR, say,
// that writes a "proven" over it). A chat line in which no protocol line
// begins is chat, passed over, unless it holds a clock record (verify.h) or
// looks like a protocol line (lookAlike, table_lines.h).
//
// Game masters (version 2). A game master G's first table line in the log is
// G's anchor: nothing earlier can check it. A later line of G:
//   - follows from a line of G accepted before, number m and word w, when its
//     number n is above m and its word hashed n - m times gives w: it is
//     accepted, and its word is in force for the pledges it quotes;
//   - lies on a chain of G accepted before (its word is that chain's word n,
//     which anyone can work out from a later one): passed over when every
//     pledge it quotes was quoted under that word before (a line pasted
//     again), otherwise a finding: the word was out already, so anyone could
//     have written the line; it is in force for nobody;
//   - follows from no line of G, with a number at most the anchor's: a
//     dispute. The first line of a game cannot be told from one posted before
//     it by someone else, so the checker names both and cannot say which is
//     G's. The line starts a chain of its own (later lines may follow from
//     it) and its word is in force for the pledges it quotes. From then on a
//     roll under any word of G is disputed: not proven, and no finding
//     against the player, who may have been misled;
//   - follows from no line of G, with a number above the anchor's: a
//     forgery, a finding; in force for nobody.
// The game master of a name is the one whose table line first quotes it. A
// line of G that quotes a name whose game master is another is a finding (a
// second game master), in force for nobody; a roll of that name's pledge
// under its word is disputed (the second line may be the real one, posted
// after a line that took the pledge first). A line in force for nobody
// changes nothing else; when pasted again it is passed over.
//
// Pledges. A name's pledge is the one that the latest table line in force
// quoting the name quotes; a table line that quotes another pledge for it
// starts the new pledge (a pledge serves 999 rolls). For each pledge the check
// keeps t, the number of the highest roll whose token is known (0 and the
// pledge itself at first), and that token; while the pledge is its name's,
// also the first line shown for each number; and its secret rolls not opened.
//
// A roll line #k of NAME (version 2), with its token, checked against NAME's
// pledge:
//   - when no table line in force quotes a pledge of NAME: it cannot be
//     checked;
//   - when k is above t, the token is new: only NAME can know it. Hashed
//     k - t times it must give the token of #t (the pledge when t is 0),
//     otherwise the line is not the player's and counts for nothing (the
//     player's real #k may come later). If it chains, it counts: t becomes k,
//     and the numbers between that no secret line claimed are a gap, a
//     finding against NAME (only NAME knew those tokens). Its word (8 hex
//     digits) must be the word in force for NAME's pledge (a finding
//     otherwise), and its throws and total are made again from the token and
//     that word;
//   - when k is at most t, anyone can work out its token from the token of #t,
//     so the line proves nothing of its writer: an exact repeat of the line
//     shown first for #k is passed over; a line that opens a secret roll of #k
//     is checked by its seal; any other is not counted (the line shown first
//     stands, and a number never shown came late: its gap was found when #t
//     came).
// A secret line #k of NAME shows no token, so it cannot show who wrote it.
// When k is above t, it is kept as a candidate for #k (every one that is not
// an exact repeat), with the word in force at its line. When k is at most t,
// its token was out already: it is not counted, as above.
// The roll line #k whose token chains opens the candidate whose seal is the
// seal of its token and its record body as written or, when the token is new,
// as the roll makes it (a secret opened with another record, which does not
// match). It is checked against the word in force when that secret line was
// posted (both lines must name that word), and the other candidates of #k are
// not the player's. When no candidate's seal matches, the roll line is
// checked as a public roll of #k (when k is above t; otherwise it is not
// counted), and all the candidates of #k are not the player's, so that a
// secret line made up by another cannot frame the player. A candidate never
// opened is still secret at the end.
//
// Version 1 (a table line without a game master, a key revealed at the end):
// table, pledge, roll and reveal lines are checked as they always were:
//   - A table line makes its word the word in force for the pledges it quotes,
//     until a later table line quotes the same pledge. A player's key is the
//     one whose pledge the latest table line naming the player quoted; rolls
//     are numbered per key, across words.
//   - Each roll line is checked against its player's key when the key is
//     revealed: its throws and total are made again from the key, the word in
//     force and the number, and must be what the line shows. Its verdict is
//     given at the reveal (or at the end, awaiting the key).
//   - A reveal line's key, made into a pledge, must be the pledge a table
//     quoted, and its count must be the number of the last roll.
// Findings of version 1: a gap or a number shown late; a number shown twice; a
// roll made but never shown (the reveal counts past the last one shown), or a
// reveal that counts fewer than were shown; a key that does not match the
// pledge; a late pledge (quoted under a word that was out before the pledge
// was first shown: its key may have been found for that word); an edited
// pledge (the player's last pledge line before the table shows another); a
// roll under an old or foreign word, or with no pledge quoted by then; a roll
// after the reveal; a reveal without a quoted pledge, or a second reveal with
// another key or count.
//
// The lines the check prints, each in the order of the line that settles it
// (a roll line's verdict first, then the candidates it rules out, then its
// findings). LINE is the protocol line as written, RECORD the line the roll
// gives, CHAT the chat line quoted (chat_text.h):
//   proven: LINE
//   proven: LINE (rolled in secret: SECRET LINE)
//   does not match: LINE; the roll gives: RECORD
//   does not match: LINE (rolled in secret: SECRET LINE); the roll gives: RECORD
//   does not match: LINE; WHY           the notation cannot be rolled
//   not the player's: LINE; its token does not follow from NAME's pledge
//   not the player's: SECRET LINE; no roll #K of NAME has its seal
//   not counted: LINE; roll #K was shown first as: FIRST LINE
//   not counted: LINE; roll #K came after #T
//   disputed: LINE                      (or LINE (rolled in secret: SECRET LINE))
//   cannot be checked: LINE; no table line before it quotes a pledge of NAME
//   still secret: SECRET LINE           at the end, never opened
//   dispute: two table lines of G follow from no earlier word of G: FIRST and
//     LINE; one of them is not G's, and rolls under either are disputed
//   finding: NAME: WHAT                 (below)
//   matches its key (v1): LINE
//   does not match: LINE; the key gives: RECORD     (v1)
//   does not match: LINE; WHY           (v1) no key can give it
//   awaiting the key: LINE              (v1) at the end, the key not revealed
//   note: a table of version 1 ...      once, after the first v1 verdict
//   nothing to check: LINE (rolled without a table)
//   matches its reading: RECORD, does not match: RECORD; ...
//                                       a clock record (verify.h); after the
//                                       first, once, a note that a reading can
//                                       be picked
//   looks like a record but is not one: CHAT; WHY
//   no record read: WHY                 a line that begins a record and
//                                       breaks off, one too long, or one
//                                       that holds a character it cannot
//                                       show
// Findings of version 2, "finding: NAME: ...", NAME the player or, for a
// table line, the game master it names:
//   rolls #A to #B are missing before #K   (or "roll #A is missing before #K")
//   roll #K names the old word W8, not V8, the word in force
//   roll #K names a foreign word W8, not V8, the word in force
//   word #N does not follow from G's word #M, so this table line is a
//     forgery, in force for nobody: LINE
//   word #N was out already, so this table line, which quotes other pledges
//     under it, could be anyone's; it is in force for nobody: LINE
//   a second game master: NAME is at G's table already, so this table line
//     is in force for nobody: LINE
// A summary closes the report: one line counting the rolls of version 2 by
// verdict, the findings and the disputes; one naming the game masters with
// the number of their highest word, or "(no table line in force)" for one whose
// every line was in force for nobody (a second one stands out); one counting the
// rolls of version 1 by verdict and their findings; one for clock records and
// one for unpledged rolls; each when there are any; and one that counts the
// lines that could not be read, those that look like records, the records
// pasted again and passed over, and the chat lines passed over.
// Verdicts and findings depend on what the lines say and their order, never on
// line numbers, so chat between records changes none of them.
//
// Exit status, as brindice-check --verify exits: 1 when anything is false (a
// roll that does not match, a line that is not its player's, not counted,
// disputed or that cannot be checked, a dispute, any finding, a clock record
// that does not match); else 2 when a line cannot be read or looks like a
// record; else 4 when a secret roll is not opened yet or a v1 roll awaits its
// key; else 0.
#pragma once

#include "table_lines.h"

#include <cstddef>
#include <functional>
#include <iosfwd>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace roller::table {

// The longest chat line that is read, in bytes without its line ending.
inline constexpr std::size_t maxChatLine = std::size_t{1} << 20;

// How many of each the check of a log found.
struct LogCounts {
    // Rolls of version 2, by verdict.
    std::size_t proven = 0;
    std::size_t notMatching = 0;
    std::size_t notThePlayers = 0;  // roll lines and secret lines
    std::size_t notCounted = 0;
    std::size_t disputed = 0;
    std::size_t cannotBeChecked = 0;
    std::size_t stillSecret = 0;
    std::size_t disputes = 0;
    // Rolls of version 1, by verdict.
    std::size_t matchingV1 = 0;
    std::size_t notMatchingV1 = 0;
    std::size_t awaiting = 0;
    std::size_t findings = 0;  // of either version
    std::size_t clockMatching = 0;
    std::size_t clockNotMatching = 0;
    std::size_t unpledged = 0;
    std::size_t unreadable = 0;
    std::size_t lookAlikes = 0;
    std::size_t repeats = 0;     // records pasted again, passed over
    std::size_t passedOver = 0;  // chat lines without a record
    bool operator==(const LogCounts&) const = default;
};

struct LogReport {
    std::vector<std::string> lines;    // the verdict and finding lines, in the order printed
    std::vector<std::string> summary;  // the closing summary lines
    int exitStatus = 0;                // 0, 1, 2 or 4, as brindice-check --verify exits
    LogCounts counts;
};

// The check of a log read a line at a time. Each verdict and finding line is
// handed to `print` as soon as the line that settles it is read; without
// `print`, finish() returns them in its report. Throws TableError only when
// the system's hashes fail.
class ChatLogCheck {
public:
    explicit ChatLogCheck(std::function<void(const std::string&)> print = {});
    ~ChatLogCheck();
    ChatLogCheck(const ChatLogCheck&) = delete;
    ChatLogCheck& operator=(const ChatLogCheck&) = delete;

    // The next chat line, without its line ending.
    void read(std::string_view chatLine);

    // Ends the log: prints what waited for its end (secret rolls still secret,
    // v1 rolls awaiting their keys), and gives the summary, the exit status
    // and the counts (and the lines, without `print`). Nothing may be read
    // after it.
    LogReport finish();

private:
    class State;
    std::unique_ptr<State> state_;
};

// Checks a whole chat log (lines split at LF or CR LF).
LogReport verifyChatLog(std::string_view log);

// Checks the chat log that `in` gives to its end, a line at a time, handing
// each line to `print` as ChatLogCheck does. Holds one chat line at a time
// (the bytes of a longer line than maxChatLine past its start are dropped).
// When `waiting` is given, it is called before each read that would wait for
// more input, so that what was printed can be flushed. Whether `in` failed is
// left in its state (bad()).
LogReport verifyChatStream(std::istream& in, const std::function<void(const std::string&)>& print,
                           const std::function<void()>& waiting = {});

}  // namespace roller::table
