// brindice-check --verify: whether a record is one that the roller writes. A
// record read from a line (see findRecord) is genuine when the roll at its
// reading, of its count and die, gives exactly the record: every throw it
// lists, its total, its count and the count of throws that a shortened record
// names. The roll is made by the roller's own engine, so the largest counts
// take no longer than the closed form of their total. No Qt here.
#pragma once

#include <string>
#include <string_view>

namespace roller {

struct Verification {
    enum class Verdict {
        genuine,     // the record is the roll's
        mismatch,    // the record was read, and is not what the roller gives
        unreadable,  // no record could be read from the line
    };

    Verdict verdict = Verdict::unreadable;
    std::string record;  // genuine and mismatch: the record as read from the line
    std::string roll;    // mismatch: the record of the roll at that reading, count and die,
                         // empty when the roller cannot make that roll at all
    std::string reason;  // unreadable, and a mismatch without a roll: why
};

// Checks the record in `line`, which may hold other text around it and end in
// LF or CR LF.
Verification verifyRecord(std::string_view line);

// The line brindice-check prints for a verification, without its line ending:
//   genuine: RECORD
//   does not match: RECORD; the roll at that reading gives: ROLL
//   does not match: RECORD; REASON
//   no record read: REASON
std::string verdictLine(const Verification& verification);

// The sides of the roller's dice, from its table: "4, 6, 8, 10, 12, 20, 30 or 100".
std::string dieList();

}  // namespace roller
