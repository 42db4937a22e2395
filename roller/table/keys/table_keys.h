// The Table window's memory and its steps, without widgets: a player's keys
// and the game master's table, kept in the user's data folder so that no key
// is ever lost, and the steps of the table protocol (table.h) over them.
//
// A lost key makes an honest player look like a cheat, so the store is
// written before anything it leads to is shown:
//   - The file ("table-keys.json" in the folder, readable by the user alone)
//     is replaced atomically at every change (platform::WriteFileAtomically):
//     a kill at any moment leaves the old state or the new one, whole.
//   - A key is stored before its pledge line is returned; a roll's number is
//     stored, with its line, before the roll is returned. A roll returned is a
//     roll counted, and a roll counted can be shown again (lastRoll), so a
//     roller killed between the two shows it on its next start.
//   - Two rollers open at once take turns under a lock file beside it
//     (QLockFile); each change reads the file anew under the lock, so neither
//     works on a state the other has changed.
//   - A file that cannot be read as a store (damaged, or of another version)
//     is never overwritten: it is moved aside to "table-keys.json.damaged",
//     "table-keys.json.damaged-2", ... (never over an earlier one), and the
//     error names where it was kept. The next load starts a fresh store.
// Keys are kept after they are revealed or replaced, so that a key is never
// lost even when a player pledges anew before revealing the old one.
#pragma once

#include "dice_notation.h"
#include "table.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace roller {

// The store could not be read, locked or written; what() says which file and why.
class KeyStoreError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// One of the player's keys, as kept.
struct KeptKey {
    std::string name;
    table::Key key{};
    std::optional<table::Word> word;  // in force for it, once a table line quoting its pledge was taken
    std::uint64_t rolls = 0;          // rolls made with it; the next one is rolls + 1
    std::string lastRoll;             // the roll line of roll #rolls; empty before the first
    bool revealed = false;            // spent: its reveal line was handed out
    bool operator==(const KeptKey&) const = default;
};

// The game master's table: the pledges it quotes and the word in force.
struct KeptTable {
    std::vector<std::pair<std::string, table::Pledge>> pledges;
    table::Word word{};
    bool operator==(const KeptTable&) const = default;
};

struct KeptState {
    std::vector<KeptKey> keys;  // oldest first
    std::optional<KeptTable> table;

    // The player's key in use: the newest, unless it is revealed; nullptr when none.
    // Not of a temporary state, whose keys are gone by the next statement.
    const KeptKey* current() const&;
    KeptKey* current() &;
    const KeptKey* current() const&& = delete;
    bool operator==(const KeptState&) const = default;
};

class KeyStore {
public:
    static constexpr const char* fileName = "table-keys.json";

    // The store in `folder`, which is made (readable by the user alone) when
    // first written.
    explicit KeyStore(QString folder);
    // "brindice" in the user's data folder (the folder of
    // QStandardPaths::AppDataLocation: %APPDATA% on Windows), whatever the
    // executable is called.
    static QString defaultFolder();

    QString folder() const { return folder_; }
    QString filePath() const;

    // The state as the file holds it; an empty state when there is no file.
    // KeyStoreError for a damaged file (moved aside first, see above) or one
    // that cannot be read.
    KeptState load() const;

    // Under the lock: reads the file anew, applies `change`, and writes the
    // result atomically before returning it. An exception from `change` leaves
    // the file as it was and goes on to the caller.
    KeptState update(const std::function<void(KeptState&)>& change);

private:
    QString folder_;
};

// What the Table window's steps do, each written to the store before it
// returns. Names, lines and notations come from the user: TableError,
// LineError or NotationError, with a message to show, for what breaks the
// rules; nothing is stored then.
class TableSteps {
public:
    explicit TableSteps(KeyStore& store);

    // --- The player's side ---
    // Draws a key for `name` (checked against the name rule), stores it as
    // the current key, and returns its pledge line.
    std::string newPledge(std::string_view name);

    // Takes the game master's table line, or a chat line holding it: its word
    // comes into force for the current key. LineError when it quotes no
    // pledge of the current key (naming what it quotes instead), or when
    // there is no current key.
    void takeTable(std::string_view chatLine);

    struct Rolled {
        std::string line;  // the roll line ("brindice roll ...") or unpledged line
        notation::Notation notation;
        notation::Outcome outcome;
        std::uint64_t number = 0;  // the roll's number at the table; 0 when unpledged
    };
    // Rolls a notation: at the table, with the current key's next number and
    // the word in force, when the current key has one (the number and the
    // line stored before this returns); else unpledged, from the system's
    // secure source, storing nothing. A roll that cannot be made (too many
    // dice through its explosions, a division by 0) uses no number.
    Rolled roll(std::string_view notationText);

    // The current key's reveal line; the key is spent. LineError when there is
    // no current key.
    std::string reveal();

    // --- The game master's side ---
    // Reads the pasted pledge lines (table::readPledges), draws a word, keeps
    // the table and returns its table line.
    std::string drawWord(std::string_view pastedPledges);
    // A new word for the kept table's pledges, for a new scene. LineError when
    // no table is kept.
    std::string newWord();

private:
    KeyStore& store_;
};

}  // namespace roller
