// The store of table_keys.h and the Table window's steps over it.
//
// The file, "table-keys.json", is one JSON object (UTF-8), version 1:
//   {
//     "version": 1,
//     "keys": [                                  the player's keys, oldest first
//       { "name": "Mira",                        by the name rule (table.h)
//         "key": "<64 lower-case hex digits>",
//         "word": "<32 lower-case hex digits>",  only once a table line was taken for it
//         "rolls": "12",                         rolls made with it, a decimal string (0 to
//                                                2^64 - 1, no leading zeros), never a JSON
//                                                number, so that no reader rounds it
//         "lastRoll": "brindice roll Mira #12 ...",  the line of roll #rolls; "" before the first
//         "revealed": false }                    its reveal line was handed out
//     ],
//     "table": {                                 only once the game master drew a word
//       "word": "<32 lower-case hex digits>",
//       "pledges": [ { "name": "Mira", "pledge": "<64 lower-case hex digits>" }, ... ]
//     }
//   }
// Every member above must be there, of its type and form ("word" and "table"
// may be left out); other members are passed over. A file that breaks this, or
// whose "version" is not 1, is damaged: it is moved aside, never written over.
// The file is written only whole (platform::WriteFileAtomically) and only
// under the lock "table-keys.json.lock" beside it. A step waits at most 5
// seconds for the lock (KeyStoreError then); a lock whose roller is gone is
// taken at once, one that a kill left empty after 2 seconds, any other after
// 30 (QLockFile's stale time).

#include "table_keys.h"

#include "crypto.h"
#include "platform.h"
#include "table_log.h"

#include <QByteArray>
#include <QDateTime>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QJsonValue>
#include <QLockFile>
#include <QStandardPaths>
#include <QThread>

#include <filesystem>
#include <limits>
#include <random>

namespace roller {

namespace {

constexpr int storeVersion = 1;
// How long a step waits for another roller's turn before it gives up. A turn
// takes a read, a roll and a flushed write: milliseconds, a second or two on a
// slow disk.
constexpr int lockTimeoutMs = 5000;
// A lock file older than this is taken for one left behind (its process hung,
// or on another machine sharing the folder). One left by a process that died
// on this machine is found stale at once, by its process id.
constexpr int staleLockMs = 30000;
// A lock file that names no process: one that its roller was killed in while
// making it (QLockFile makes the file, then writes the process id in it). A
// live roller fills it at once, so an empty one this old is left over.
constexpr int leftOverLockMs = 2000;

std::string shown(const QString& path)
{
    return QDir::toNativeSeparators(path).toStdString();
}

std::filesystem::path hostPath(const QString& path)
{
#ifdef _WIN32
    return std::filesystem::path(QDir::toNativeSeparators(path).toStdWString());
#else
    return std::filesystem::path(QFile::encodeName(path).toStdString());
#endif
}

// A text from the user or a pasted line, for a message.
std::string quoted(std::string_view text)
{
    return table::quoted(text, 80);
}

std::string shortHex(std::span<const std::uint8_t> bytes)
{
    return table::toHex(bytes).substr(0, 8) + "...";
}

// --- The lock ------------------------------------------------------------------

// Removes the lock file at `path` when it names no process and is old enough
// to be left over (see leftOverLockMs). Qt's own rules take one that names a
// process that is gone; they leave this one for its stale time. On posix
// removeStaleLockFile() takes the file's own lock first, and on Windows a file
// still open cannot be removed, so a live holder's file is never taken.
void removeLeftOverLock(const QString& path)
{
    QLockFile other(path);
    qint64 pid = 0;
    QString host;
    QString app;
    if (other.getLockInfo(&pid, &host, &app))
        return;
    const QFileInfo info(path);
    if (!info.exists())
        return;
    const qint64 age = info.lastModified().msecsTo(QDateTime::currentDateTime());
    if (qAbs(age) > leftOverLockMs)
        other.removeStaleLockFile();
}

// The store's lock, held while it lives. Polls briefly rather than with
// QLockFile's own doubling waits, so that a roller waiting behind another that
// rolls often still gets its turn.
class StoreLock {
public:
    explicit StoreLock(const QString& folder)
        : path_(QDir(folder).filePath(QString::fromLatin1(KeyStore::fileName) + QStringLiteral(".lock")))
        , lock_(path_)
    {
        lock_.setStaleLockTime(staleLockMs);
        std::minstd_rand jitter(static_cast<unsigned>(reinterpret_cast<std::uintptr_t>(this)));
        const QDeadlineTimer deadline(lockTimeoutMs);
        for (;;) {
            if (lock_.tryLock(0))
                return;
            if (lock_.error() != QLockFile::LockFailedError || deadline.hasExpired())
                break;
            // A lock file that a kill left empty; and QLockFile's own lock for
            // removing a stale one, which a kill can leave empty in turn.
            removeLeftOverLock(path_);
            removeLeftOverLock(path_ + QStringLiteral(".rmlock"));
            QThread::msleep(2 + jitter() % 8);
        }
        throw KeyStoreError(failure());
    }
    StoreLock(const StoreLock&) = delete;
    StoreLock& operator=(const StoreLock&) = delete;

private:
    std::string failure() const
    {
        switch (lock_.error()) {
        case QLockFile::LockFailedError: {
            std::string holder = "another roller";
            qint64 pid = 0;
            QString host;
            QString app;
            if (lock_.getLockInfo(&pid, &host, &app))
                holder +=
                    " (process " + std::to_string(pid) + (host.isEmpty() ? "" : " on " + host.toStdString()) + ")";
            return "could not take the table keys' lock " + shown(path_) + ": " + holder + " has held it for more than "
                + std::to_string(lockTimeoutMs / 1000) + " seconds; try again, or close the other roller";
        }
        case QLockFile::PermissionError:
            return "could not take the table keys' lock " + shown(path_) + ": the folder cannot be written to";
        default:
            return "could not take the table keys' lock " + shown(path_) + ": it could not be made";
        }
    }

    QString path_;
    QLockFile lock_;
};

// --- Reading ---------------------------------------------------------------------

// What makes a file damaged; the message says what is wrong where.
struct Damaged {
    std::string why;
};

QString member(const QJsonObject& object, const char* name, const std::string& where)
{
    const QJsonValue value = object.value(QLatin1String(name));
    if (!value.isString())
        throw Damaged{where + " has no text \"" + name + "\""};
    return value.toString();
}

template <class Bytes, class FromHex>
Bytes hexMember(const QJsonObject& object, const char* name, const std::string& where, std::size_t digits,
                FromHex fromHex)
{
    const QString text = member(object, name, where);
    const std::optional<Bytes> bytes = fromHex(text.toStdString());
    if (!bytes)
        throw Damaged{where + "'s \"" + name + "\" is not " + std::to_string(digits) + " lower-case hex digits"};
    return *bytes;
}

std::string nameMember(const QJsonObject& object, const std::string& where)
{
    std::string name = member(object, "name", where).toStdString();
    if (!table::isValidName(name))
        throw Damaged{where + "'s \"name\" is not a table name"};
    return name;
}

std::uint64_t countMember(const QJsonObject& object, const char* name, const std::string& where)
{
    const std::string text = member(object, name, where).toStdString();
    const auto fail = [&] { return Damaged{where + "'s \"" + name + "\" is not a count in decimal digits"}; };
    if (text.empty() || text.size() > 20 || (text.size() > 1 && text[0] == '0'))
        throw fail();
    std::uint64_t count = 0;
    for (const char c : text) {
        if (c < '0' || c > '9')
            throw fail();
        const auto digit = static_cast<std::uint64_t>(c - '0');
        if (count > (std::numeric_limits<std::uint64_t>::max() - digit) / 10)
            throw fail();
        count = count * 10 + digit;
    }
    return count;
}

QJsonArray arrayMember(const QJsonObject& object, const char* name, const std::string& where)
{
    const QJsonValue value = object.value(QLatin1String(name));
    if (!value.isArray())
        throw Damaged{where + " has no list \"" + name + "\""};
    return value.toArray();
}

QJsonObject objectAt(const QJsonArray& array, qsizetype i, const std::string& where)
{
    if (!array.at(i).isObject())
        throw Damaged{where + " is not an object"};
    return array.at(i).toObject();
}

KeptState parseState(const QByteArray& bytes)
{
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError)
        throw Damaged{"it is not JSON (" + error.errorString().toStdString() + " at byte "
                      + std::to_string(error.offset) + ")"};
    if (!document.isObject())
        throw Damaged{"it is not a JSON object"};
    const QJsonObject root = document.object();
    const QJsonValue version = root.value(QLatin1String("version"));
    if (!version.isDouble())
        throw Damaged{"it has no \"version\""};
    if (version.toDouble() != storeVersion)
        throw Damaged{"it is of version " + QString::number(version.toDouble()).toStdString()
                      + ", and this roller reads version " + std::to_string(storeVersion)};

    KeptState state;
    const QJsonArray keys = arrayMember(root, "keys", "the file");
    for (qsizetype i = 0; i < keys.size(); ++i) {
        const std::string where = "key " + std::to_string(i + 1);
        const QJsonObject object = objectAt(keys, i, where);
        KeptKey kept;
        kept.name = nameMember(object, where);
        kept.key = hexMember<table::Key>(object, "key", where, 64, table::keyFromHex);
        if (object.contains(QLatin1String("word")))
            kept.word = hexMember<table::Word>(object, "word", where, 32, table::wordFromHex);
        kept.rolls = countMember(object, "rolls", where);
        kept.lastRoll = member(object, "lastRoll", where).toStdString();
        const QJsonValue revealed = object.value(QLatin1String("revealed"));
        if (!revealed.isBool())
            throw Damaged{where + " has no true or false \"revealed\""};
        kept.revealed = revealed.toBool();
        state.keys.push_back(std::move(kept));
    }

    if (root.contains(QLatin1String("table"))) {
        const QJsonValue value = root.value(QLatin1String("table"));
        if (!value.isObject())
            throw Damaged{"its \"table\" is not an object"};
        const QJsonObject object = value.toObject();
        KeptTable kept;
        kept.word = hexMember<table::Word>(object, "word", "the table", 32, table::wordFromHex);
        const QJsonArray pledges = arrayMember(object, "pledges", "the table");
        for (qsizetype i = 0; i < pledges.size(); ++i) {
            const std::string where = "the table's pledge " + std::to_string(i + 1);
            const QJsonObject pledge = objectAt(pledges, i, where);
            std::string name = nameMember(pledge, where);
            kept.pledges.emplace_back(std::move(name),
                                      hexMember<table::Pledge>(pledge, "pledge", where, 64, table::pledgeFromHex));
        }
        state.table = std::move(kept);
    }
    return state;
}

// --- Writing ---------------------------------------------------------------------

QString text(const std::string& value, const char* what)
{
    QString converted = QString::fromStdString(value);
    // A text that is not UTF-8 would not read back as it was.
    if (converted.toStdString() != value)
        throw KeyStoreError(std::string("could not store the table keys: ") + what + " is not UTF-8 text");
    return converted;
}

QString hex(std::span<const std::uint8_t> bytes)
{
    return QString::fromStdString(table::toHex(bytes));
}

QByteArray serialize(const KeptState& state)
{
    QJsonArray keys;
    for (const KeptKey& kept : state.keys) {
        table::checkName(kept.name);
        QJsonObject object;
        object.insert(QLatin1String("name"), QString::fromStdString(kept.name));
        object.insert(QLatin1String("key"), hex(kept.key));
        if (kept.word)
            object.insert(QLatin1String("word"), hex(*kept.word));
        object.insert(QLatin1String("rolls"), QString::number(kept.rolls));
        object.insert(QLatin1String("lastRoll"), text(kept.lastRoll, "a roll line"));
        object.insert(QLatin1String("revealed"), kept.revealed);
        keys.append(object);
    }
    QJsonObject root;
    root.insert(QLatin1String("version"), storeVersion);
    root.insert(QLatin1String("keys"), keys);
    if (state.table) {
        QJsonArray pledges;
        for (const auto& [name, pledge] : state.table->pledges) {
            table::checkName(name);
            QJsonObject object;
            object.insert(QLatin1String("name"), QString::fromStdString(name));
            object.insert(QLatin1String("pledge"), hex(pledge));
            pledges.append(object);
        }
        QJsonObject tableObject;
        tableObject.insert(QLatin1String("word"), hex(state.table->word));
        tableObject.insert(QLatin1String("pledges"), pledges);
        root.insert(QLatin1String("table"), tableObject);
    }
    return QJsonDocument(root).toJson(QJsonDocument::Indented);
}

// Makes the folder, readable by the user alone, when it is missing.
void makeFolder(const QString& folder)
{
    if (QFileInfo(folder).isDir())
        return;
    const QFileInfo info(QDir::cleanPath(QDir(folder).absolutePath()));
    const QString parent = info.absolutePath();
    if (!QDir().mkpath(parent))
        throw KeyStoreError("could not make the folder " + shown(parent) + " for the table keys");
#ifdef _WIN32
    // The folder takes the permissions of the user's profile, which are the user's.
    const bool made = QDir(parent).mkdir(info.fileName());
#else
    const bool made = QDir(parent).mkdir(info.fileName(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
#endif
    // Another roller may have made it meanwhile.
    if (!made && !QFileInfo(folder).isDir())
        throw KeyStoreError("could not make the folder " + shown(folder) + " for the table keys");
}

// What the file holds, under the lock: its bytes (nullopt when there is no
// file) and the state they give. A damaged file is moved aside first.
struct Read {
    std::optional<QByteArray> bytes;
    KeptState state;
};

Read readUnderLock(const QString& path)
{
    QFile file(path);
    if (!file.exists())
        return {};
    if (!file.open(QIODevice::ReadOnly))
        throw KeyStoreError("could not read the table keys " + shown(path) + ": " + file.errorString().toStdString());
    const QByteArray bytes = file.readAll();
    const bool failed = file.error() != QFileDevice::NoError;
    const std::string error = file.errorString().toStdString();
    file.close();
    if (failed)
        throw KeyStoreError("could not read the table keys " + shown(path) + ": " + error);
    try {
        return {bytes, parseState(bytes)};
    } catch (const Damaged& damaged) {
        // Kept under the first free name; QFile::rename never writes over a file.
        QString aside;
        for (int n = 1;; ++n) {
            aside = path + QStringLiteral(".damaged") + (n == 1 ? QString() : QStringLiteral("-%1").arg(n));
            if (QFileInfo::exists(aside))
                continue;
            if (QFile::rename(path, aside))
                break;
            if (!QFileInfo::exists(aside) || n > 10000)
                throw KeyStoreError("the table keys " + shown(path) + " cannot be read (" + damaged.why
                                    + "), and could not be moved aside to " + shown(aside)
                                    + "; move it away by hand to start a new store");
        }
        throw KeyStoreError("the table keys " + shown(path) + " could not be read (" + damaged.why
                            + "); the file was kept as " + shown(aside)
                            + ", and a new store begins. Keep that file: it may hold a key");
    }
}

// The new files of writes that a kill cut short (platform::WriteFileAtomically
// names them ".table-keys.json.XXXXXX" on posix, "table-keys.json.PID.new" on
// Windows). Under the lock nobody else writes, so any there is left over: it
// was never renamed into place, and the file holds the state before it.
void removeLeftOverWrites(const QString& folder)
{
    const QString name = QString::fromLatin1(KeyStore::fileName);
    QDir dir(folder);
    const QStringList patterns{QStringLiteral(".") + name + QStringLiteral(".??????"), name + QStringLiteral(".*.new")};
    for (const QString& leftOver : dir.entryList(patterns, QDir::Files | QDir::Hidden | QDir::System))
        dir.remove(leftOver);
}

// Thrown inside an update that finds it has nothing to do; nothing is written.
struct NothingToStore {};

}  // namespace

// --- KeptState ---------------------------------------------------------------------

const KeptKey* KeptState::current() const&
{
    if (keys.empty() || keys.back().revealed)
        return nullptr;
    return &keys.back();
}

KeptKey* KeptState::current() &
{
    return const_cast<KeptKey*>(std::as_const(*this).current());
}

// --- KeyStore ------------------------------------------------------------------------

KeyStore::KeyStore(QString folder)
    : folder_(std::move(folder))
{
}

QString KeyStore::defaultFolder()
{
    // The user's data folder (%APPDATA% on Windows, ~/.local/share here), under a name
    // of its own: the application's name follows the executable's file name, and a
    // roller that was renamed must still find its keys.
    const QString application = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    return QFileInfo(application).dir().filePath(QStringLiteral("brindice"));
}

QString KeyStore::filePath() const
{
    return QDir(folder_).filePath(QString::fromLatin1(fileName));
}

KeptState KeyStore::load() const
{
    // No folder, no file: nothing to read, and nothing is made for it.
    if (!QFileInfo(folder_).isDir())
        return {};
    const StoreLock lock(folder_);
    return readUnderLock(filePath()).state;
}

KeptState KeyStore::update(const std::function<void(KeptState&)>& change)
{
    makeFolder(folder_);
    const StoreLock lock(folder_);
    const QString path = filePath();
    Read read = readUnderLock(path);
    KeptState state = std::move(read.state);
    change(state);
    const QByteArray bytes = serialize(state);
    if (read.bytes && *read.bytes == bytes)
        return state;
    removeLeftOverWrites(folder_);
    const platform::DWORD error = platform::WriteFileAtomically(
        hostPath(path), std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
    if (error != platform::ERROR_SUCCESS)
        throw KeyStoreError("could not write the table keys " + shown(path) + ": " + platform::errorMessage(error));
    return state;
}

// --- TableSteps ----------------------------------------------------------------------

TableSteps::TableSteps(KeyStore& store)
    : store_(store)
{
}

std::string TableSteps::newPledge(std::string_view name)
{
    table::checkName(name);
    KeptKey kept;
    kept.name = std::string(name);
    kept.key = table::drawKey();
    std::string line = table::pledgeLine(name, table::pledgeOf(name, kept.key));
    store_.update([&](KeptState& state) { state.keys.push_back(kept); });
    return line;
}

void TableSteps::takeTable(std::string_view chatLine)
{
    const std::optional<table::FoundLine> found = table::findProtocolLine(chatLine);
    if (!found)
        throw table::LineError("no table line in " + quoted(chatLine)
                               + ": paste the game master's line that begins 'brindice table '");
    const auto* read = std::get_if<table::ReadTable>(&found->line);
    if (read == nullptr)
        throw table::LineError("not a table line: " + quoted(chatLine.substr(found->position, found->length))
                               + "; paste the game master's line that begins 'brindice table '");
    store_.update([&](KeptState& state) {
        KeptKey* current = state.current();
        if (current == nullptr)
            throw table::LineError("there is no pledge to take the table for: make a new pledge first");
        const table::Pledge pledge = table::pledgeOf(current->name, current->key);
        std::string quotes;
        for (const auto& [name, quotedPledge] : read->pledges) {
            if (name == current->name && quotedPledge == pledge) {
                current->word = read->word;
                return;
            }
            quotes += (quotes.empty() ? "" : ", ") + name + "=" + shortHex(quotedPledge);
        }
        const std::string yours = current->name + "'s pledge " + shortHex(pledge);
        for (const auto& [name, quotedPledge] : read->pledges) {
            if (name == current->name)
                throw table::LineError("the table line quotes another pledge for " + name + ", "
                                       + shortHex(quotedPledge) + ", not " + yours
                                       + ": ask the game master to quote your pledge line");
        }
        throw table::LineError("the table line does not quote " + yours + "; it quotes "
                               + (quotes.empty() ? "no pledge" : quotes)
                               + ": ask the game master to add your pledge line");
    });
}

TableSteps::Rolled TableSteps::roll(std::string_view notationText)
{
    Rolled rolled;
    rolled.notation = notation::Notation::parse(notationText);

    // Only a key with a word in force rolls at the table; the store is written
    // only then, and the state is read again under the lock.
    const KeptState seen = store_.load();
    const KeptKey* seenKey = seen.current();
    bool atTable = seenKey != nullptr && seenKey->word.has_value();
    if (atTable) {
        try {
            store_.update([&](KeptState& state) {
                KeptKey* current = state.current();
                if (current == nullptr || !current->word)
                    throw NothingToStore{};
                if (current->rolls == std::numeric_limits<std::uint64_t>::max())
                    throw table::TableError("the key of " + current->name
                                            + " has made every roll it can number: reveal it and make a new pledge");
                const std::uint64_t number = current->rolls + 1;
                table::RollStream stream(current->key, *current->word, current->name, number);
                notation::Outcome outcome = notation::roll(rolled.notation, stream);
                std::string line = table::rollLine(current->name, number, *current->word,
                                                   notation::recordBody(rolled.notation, outcome));
                current->rolls = number;
                current->lastRoll = line;
                rolled.line = std::move(line);
                rolled.outcome = std::move(outcome);
                rolled.number = number;
            });
        } catch (const NothingToStore&) {
            atTable = false;  // another roller revealed the key meanwhile
        }
    }
    if (!atTable) {
        table::SystemThrowSource source;
        rolled.outcome = notation::roll(rolled.notation, source);
        rolled.line = table::unpledgedLine(notation::recordBody(rolled.notation, rolled.outcome));
        rolled.number = 0;
    }
    return rolled;
}

std::string TableSteps::reveal()
{
    std::string line;
    store_.update([&](KeptState& state) {
        KeptKey* current = state.current();
        if (current == nullptr)
            throw table::LineError("there is no key to reveal: its reveal line was handed out already, or no "
                                   "pledge was made");
        line = table::revealLine(current->name, current->key, current->rolls);
        current->revealed = true;
    });
    return line;
}

std::string TableSteps::drawWord(std::string_view pastedPledges)
{
    KeptTable kept;
    kept.pledges = table::readPledges(pastedPledges);
    kept.word = table::drawWord();
    std::string line = table::tableLine(kept.word, kept.pledges);
    store_.update([&](KeptState& state) { state.table = kept; });
    return line;
}

std::string TableSteps::newWord()
{
    std::string line;
    store_.update([&](KeptState& state) {
        if (!state.table)
            throw table::LineError("there is no table to draw a new word for: draw a word from the pledge lines first");
        state.table->word = table::drawWord();
        line = table::tableLine(state.table->word, state.table->pledges);
    });
    return line;
}

}  // namespace roller
