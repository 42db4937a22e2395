// brindice-check --verify on a clock record: whether it is one that the roller
// writes. A record read from a line (see findRecord) matches its reading when
// the roll at its reading, of its count and die, gives exactly the record:
// every throw it lists, its total, its count and the count of throws that a
// shortened record names. The roll is made by the roller's own engine, so the
// largest counts take no longer than the closed form of their total. No Qt
// here.
//
// That is all a clock record can show: its throws follow from its reading and
// nothing was typed in by hand. It cannot show that the reading was not
// picked (among the thousand readings of any second, about fifty give a 20 on
// a d20), nor that it was the only roll made; only a table roll (table_log.h)
// is proof.
#pragma once

#include <string>
#include <string_view>

namespace roller {

struct Verification {
    enum class Verdict {
        matches,     // the record is the roll's at its reading
        mismatch,    // the record was read, and is not what the roller gives
        unreadable,  // a record begins in the line but cannot be read
        noRecord,    // no record begins in the line: chat, or nothing
    };

    Verdict verdict = Verdict::unreadable;
    std::string record;  // matches and mismatch: the record as read from the line
    std::string roll;    // mismatch: the record of the roll at that reading, count and die,
                         // empty when the roller cannot make that roll at all
    std::string reason;  // unreadable, noRecord, and a mismatch without a roll: why
};

// Checks the record in `line`, which may hold other text around it and end in
// LF or CR LF.
Verification verifyRecord(std::string_view line);

// The line brindice-check prints for a verification, without its line ending:
//   matches its reading: RECORD
//   does not match: RECORD; the roll at that reading gives: ROLL
//   does not match: RECORD; REASON
//   no record read: REASON            (unreadable and noRecord)
std::string verdictLine(const Verification& verification);

// The sides of the roller's dice, from its table: "4, 6, 8, 10, 12, 20, 30 or 100".
std::string dieList();

}  // namespace roller
