// The Table window's memory and its steps, without widgets: a player's keys,
// the game master's tables and secret rolls, kept in the user's data folder so
// that no key and no roll is ever lost, and the steps of the table protocol
// (table.h) over them.
//
// Every roll proves itself as it is posted, so the store keeps what is needed
// to go on where a roller stopped, and writes it before anything it leads to
// is shown:
//   - The file ("table-keys.json" in the folder, readable by the user alone)
//     is replaced atomically at every change (platform::WriteFileAtomically):
//     a kill at any moment leaves the old state or the new one, whole.
//   - A key is stored before its pledge line is returned; a roll's number is
//     stored, with its line, before the roll is returned. A roll returned is a
//     roll counted, and a roll counted can be shown again (lastRoll), so a
//     roller killed between the two shows it on its next start, and no number
//     is handed out twice. A secret roll's roll line is stored before its
//     secret line is returned, and stays until it is opened; a word's number
//     before its table line is returned.
//   - Two rollers open at once take turns under a lock file beside it
//     (QLockFile); each change reads the file anew under the lock, so neither
//     works on a state the other has changed.
//   - A file that cannot be read as a store (damaged, or of another version)
//     is never overwritten: it is moved aside to "table-keys.json.damaged",
//     "table-keys.json.damaged-2", ... (never over an earlier one), and the
//     error names where it was kept. The next load starts a fresh store.
//   - A store of version 1 is read as it is and carried over at its first
//     change, its keys kept (they can still be revealed) and the file itself
//     kept beside it.
// Keys are kept after they are replaced by a new pledge or a new table, so
// that none is ever lost.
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

// One of the player's pledges, as kept.
struct KeptKey {
    std::string name;
    table::Key key{};
    std::uint32_t next = 1;           // the next roll's number; chainLength once the pledge is used up
    std::string gameMaster;           // of the first table line joined; empty before
    std::optional<table::Word> word;  // the last word joined
    std::uint32_t wordNumber = 0;     // and its number, 0 before
    std::string lastRoll;             // the line of roll #next - 1; empty before the first

    // How many rolls the pledge has left.
    std::uint32_t rollsLeft() const { return table::maxRollNumber + 1 - next; }
    bool operator==(const KeptKey&) const = default;
};

// A key of version 1, carried over from a store of version 1.
struct KeptV1Key {
    std::string name;
    table::v1::Key key{};
    std::optional<table::Word> word;  // in force for it, once a table line quoting its pledge was taken
    std::uint64_t rolls = 0;          // rolls made with it
    std::string lastRoll;             // the roll line of roll #rolls; empty before the first
    bool revealed = false;            // its reveal line was handed out
    std::string reveal;               // that line, once handed out by this roller

    // Its reveal line: the one handed out, or the one its key and count give.
    std::string revealLine() const;
    bool operator==(const KeptV1Key&) const = default;
};

// A roll of the game master's made in secret.
struct SecretRoll {
    std::uint32_t roll = 0;
    std::string secret;        // its secret line, as posted
    std::string line;          // its roll line, which opens it
    std::uint32_t opened = 0;  // 0 while not yet opened, else which opening (1, 2, ...) opened it
    bool operator==(const SecretRoll&) const = default;
};

// One of the game master's tables: the word chain, the pledges it quotes, and
// the secret rolls' own pledge.
struct KeptTable {
    std::string gameMaster;
    table::Key wordKey{};
    std::uint32_t nextWord = 2;  // the next word's number; word #nextWord - 1 is in force
    std::vector<std::pair<std::string, table::Pledge>> pledges;  // the players', as the last table line quoted them
    std::string secretName;
    table::Key secretKey{};
    std::uint32_t nextSecret = 1;     // the next secret roll's number
    std::vector<SecretRoll> secrets;  // in the order made

    std::uint32_t wordNumber() const { return nextWord - 1; }
    bool operator==(const KeptTable&) const = default;
};

struct KeptState {
    std::vector<KeptKey> keys;      // the player's pledges, oldest first
    std::vector<KeptTable> tables;  // the game master's tables, oldest first
    std::vector<KeptV1Key> v1Keys;  // carried over from version 1, oldest first

    // The player's pledge in use (the newest); nullptr when none. Not of a
    // temporary state, whose keys are gone by the next statement.
    const KeptKey* current() const&;
    KeptKey* current() &;
    const KeptKey* current() const&& = delete;
    // The game master's table in use (the newest); nullptr when none.
    const KeptTable* table() const&;
    KeptTable* table() &;
    const KeptTable* table() const&& = delete;
    // The kept v1 key that the window reveals, or shows the reveal line of:
    // the newest, until a pledge of version 2 is made. nullptr otherwise.
    const KeptV1Key* v1Key() const&;
    KeptV1Key* v1Key() &;
    const KeptV1Key* v1Key() const&& = delete;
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

    // The state as the file holds it (one of version 1 carried over, in
    // memory); an empty state when there is no file. KeyStoreError for a
    // damaged file (moved aside first, see above) or one that cannot be read.
    KeptState load() const;

    // Under the lock: reads the file anew, applies `change`, and writes the
    // result atomically before returning it. An exception from `change` leaves
    // the file as it was and goes on to the caller. On posix the folder is
    // made readable by the user alone, if it was not.
    KeptState update(const std::function<void(KeptState&)>& change);

private:
    QString folder_;
};

// The pledge line of a kept pledge, and the table line of a kept table's word
// in force, as the steps returned them.
std::string pledgeLineOf(const KeptKey& kept);
std::string tableLineOf(const KeptTable& kept);

// What the Table window's steps do, each written to the store before it
// returns. Names, lines and notations come from the user: TableError,
// LineError or NotationError, with a message to show, for what breaks the
// rules; nothing is stored then.
class TableSteps {
public:
    explicit TableSteps(KeyStore& store);

    // --- The player's side ---
    // Draws a key for `name` (checked against the name rule), stores it as
    // the pledge in use, and returns its pledge line. Refused while the kept
    // v1 key has made rolls and is not revealed: they could not be checked.
    std::string newPledge(std::string_view name);

    struct Joined {
        std::string gameMaster;
        std::uint32_t number = 0;  // of the word joined
        table::Word word{};
        std::uint32_t next = 0;  // the pledge's next roll
        bool again = false;      // that word was joined already; nothing changed
    };
    // Takes the game master's table line, or a chat line holding it: its word
    // comes into force for the pledge in use. LineError when there is no
    // pledge, when the line quotes none of it, when it is another game
    // master's than the one the pledge joined first, or when its word does
    // not follow from the last word joined (an older number, or a word that
    // does not hash to it: not the game master's).
    Joined join(std::string_view chatLine);

    struct Rolled {
        std::string line;  // what goes into the chat: a roll line, an unpledged line, or a secret line
        notation::Notation notation;
        notation::Outcome outcome;
        std::uint32_t number = 0;     // the roll's number at the table; 0 when unpledged
        std::uint32_t rollsLeft = 0;  // to the pledge after this roll
        std::string name;             // whose roll it is at the table
    };
    // Rolls a notation: at the table, with the pledge's next number and the
    // word in force, when the pledge in use joined a table (the number and the
    // line stored before this returns); else unpledged, from the system's
    // secure source, storing nothing. A roll that cannot be made (too many
    // dice through its explosions, a division by 0) uses no number, and a
    // pledge used up rolls no more (TableError).
    Rolled roll(std::string_view notationText);

    // The kept v1 key's reveal line; the key is spent. Asked again, the same
    // line. LineError when there is no v1 key to reveal.
    std::string revealV1();

    // --- The game master's side ---
    // A new table for `gameMaster` (checked against the name rule): a fresh
    // word chain and secret rolls' key, the pasted pledge lines read
    // (table::readPledges), and its table line #1, which quotes the secret
    // rolls' name (table::secretNameOf) after the players.
    std::string drawWord(std::string_view gameMaster, std::string_view pastedPledges);
    // The next word of the table in use, for a new scene, quoting the pasted
    // pledges anew (a late player joins so). LineError when no table is
    // kept, when `gameMaster` is not its game master, or when its chain has
    // given all its words.
    std::string newWord(std::string_view gameMaster, std::string_view pastedPledges);
    // A roll under the secret rolls' name, with its next number and the word
    // in force: `line` is the secret line for the chat; the roll line is kept
    // until openSecretRolls. LineError when no table is kept.
    Rolled secretRoll(std::string_view notationText);
    // The roll lines of every secret roll not yet opened, of every table, in
    // the order made; they are marked opened. LineError when there is none.
    std::vector<std::string> openSecretRolls();

private:
    // Link n of a chain, from the chains already walked (a roll needs one
    // link, and a walk is 1000 - n hashes).
    table::Link link(table::Chain chain, const std::string& name, const table::Key& key, std::uint32_t n);

    struct Walked {
        table::Chain chain;
        std::string name;
        table::Key key;
        table::ChainLinks links;
    };

    KeyStore& store_;
    std::vector<Walked> walked_;  // newest last, a few at most
};

}  // namespace roller
