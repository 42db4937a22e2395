// The store of table_keys.h and the Table window's steps over it.
//
// The file, "table-keys.json", is one JSON object (UTF-8), version 2:
//   {
//     "version": 2,
//     "keys": [                                  the player's pledges, oldest first; the newest is in use
//       { "name": "Mira",                        by the name rule (table.h)
//         "key": "<32 lower-case hex digits>",   the roll chain's key
//         "next": 3,                             the next roll's number, 1 to 1000 (1000: the
//                                                pledge has made its 999 rolls)
//         "gameMaster": "Ansel",                 these three once a table line was joined: its
//         "word": "<32 lower-case hex digits>",  game master (the first joined stays), and the
//         "wordNumber": 2,                       last word joined with its number, 1 to 999
//         "lastRoll": "brindice roll Mira #2 ..." }  the line of roll #next - 1; "" before the first
//     ],
//     "tables": [                                the game master's tables, oldest first; the newest is in use
//       { "gameMaster": "Ansel",                 by the name rule
//         "wordKey": "<32 lower-case hex digits>",  the word chain's key
//         "nextWord": 3,                         the next word's number, 2 to 1000: word #nextWord - 1
//                                                is in force
//         "pledges": [ { "name": "Mira", "pledge": "<32 lower-case hex digits>" }, ... ],
//                                                the players' pledges, as the last table line quoted them
//         "secretName": "Ansel-secret",          the name the secret rolls go under, by the name rule
//         "secretKey": "<32 lower-case hex digits>",  its roll chain's key
//         "nextSecret": 2,                       the next secret roll's number, 1 to 1000
//         "secretRolls": [                       every secret roll, in the order made
//           { "roll": 1,                         its number, 1 to 999
//             "secret": "brindice secret Ansel-secret #1 ...",  its secret line, as posted
//             "line": "brindice roll Ansel-secret #1 ...",  its roll line, which opens it
//             "opened": 0 } ] }                  0 until it is opened; then which opening it was,
//                                                1 for the first "Open secret rolls", 2 for the next
//     ],
//     "v1Keys": [                                keys of version 1 carried over, oldest first, as
//       { "name": "Mira",                        version 1 kept them
//         "key": "<64 lower-case hex digits>",
//         "word": "<32 lower-case hex digits>",  only once a table line was taken for it
//         "rolls": "12",                         rolls made with it, a decimal string as version 1
//                                                wrote it (0 to 2^64 - 1, no leading zeros)
//         "lastRoll": "brindice roll Mira #12 ...",  the line of roll #rolls; "" before the first
//         "revealed": false,                     its reveal line was handed out
//         "reveal": "" }                         that line, once this roller handed it out
//     ]
//   }
// Numbers are JSON integers within their range. Every member above must be
// there, of its type and form, but "gameMaster", "word" and "wordNumber" of a
// key (all three or none) and "word" of a v1 key; other members are passed
// over. A file that breaks this, or whose "version" is neither 2 nor 1, is
// damaged: it is moved aside, never written over.
//
// Version 1, which the roller wrote before, is read as it was:
//   { "version": 1,
//     "keys": [ { "name", "key" (64 hex digits), "word" (only once taken),
//                 "rolls" (a decimal string), "lastRoll", "revealed" }, ... ],
//     "table": { "word", "pledges": [ { "name", "pledge" (64 hex digits) } ] } }
// Its keys become "v1Keys" (without a reveal line yet); its "table" is read,
// so that a damaged one is kept aside as any damaged file, but not carried
// over: it holds no key, and no line of version 2 can go on with its word. At
// the first change, before the file of version 2 replaces it, the file of
// version 1 is kept as it was beside it, as "table-keys.json.v1" (then
// "table-keys.json.v1-2", ..., never over an earlier one; not again when one
// with the same bytes is there).
//
// The file is written only whole (platform::WriteFileAtomically) and only
// under the lock "table-keys.json.lock" beside it. A step waits at most 5
// seconds for the lock (KeyStoreError then); a lock whose roller is gone is
// taken at once, one that a kill left empty after 2 seconds, any other after
// 30 (QLockFile's stale time). The file is the user's alone (0600 on posix),
// and so is its folder (0700 on posix: a new one, and one found with a wider
// mode whenever the store uses it; on Windows the folder keeps the permissions
// of the user's profile).

#include "table_keys.h"

#include "crypto.h"
#include "platform.h"
#include "table_lines.h"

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

#ifndef _WIN32
#include <sys/stat.h>
#endif

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <limits>
#include <random>

namespace roller {

namespace {

constexpr int storeVersion = 2;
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

std::string plural(std::uint64_t count, const char* one, const char* many)
{
    return std::to_string(count) + " " + (count == 1 ? one : many);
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

table::Link linkMember(const QJsonObject& object, const char* name, const std::string& where)
{
    return hexMember<table::Link>(object, name, where, 32, table::linkFromHex);
}

std::string nameMember(const QJsonObject& object, const char* name, const std::string& where)
{
    std::string text = member(object, name, where).toStdString();
    if (!table::isValidName(text))
        throw Damaged{where + "'s \"" + name + "\" is not a table name"};
    return text;
}

// A decimal string, as version 1 wrote its counts.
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

// A JSON integer from `least` to `most`.
std::uint32_t numberMember(const QJsonObject& object, const char* name, const std::string& where, std::uint32_t least,
                           std::uint32_t most)
{
    const QJsonValue value = object.value(QLatin1String(name));
    if (!value.isDouble())
        throw Damaged{where + " has no number \"" + name + "\""};
    const double number = value.toDouble();
    if (number != std::floor(number) || number < least || number > most)
        throw Damaged{where + "'s \"" + name + "\" is not a whole number from " + std::to_string(least) + " to "
                      + std::to_string(most)};
    return static_cast<std::uint32_t>(number);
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

bool boolMember(const QJsonObject& object, const char* name, const std::string& where)
{
    const QJsonValue value = object.value(QLatin1String(name));
    if (!value.isBool())
        throw Damaged{where + " has no true or false \"" + name + "\""};
    return value.toBool();
}

// A key of version 1, as both versions write it; version 2 adds its reveal line.
KeptV1Key v1KeyOf(const QJsonObject& object, const std::string& where, bool withReveal)
{
    KeptV1Key kept;
    kept.name = nameMember(object, "name", where);
    kept.key = hexMember<table::v1::Key>(object, "key", where, 64, table::v1::keyFromHex);
    if (object.contains(QLatin1String("word")))
        kept.word = linkMember(object, "word", where);
    kept.rolls = countMember(object, "rolls", where);
    kept.lastRoll = member(object, "lastRoll", where).toStdString();
    kept.revealed = boolMember(object, "revealed", where);
    if (withReveal)
        kept.reveal = member(object, "reveal", where).toStdString();
    return kept;
}

std::vector<std::pair<std::string, table::Pledge>> pledgesOf(const QJsonObject& object, const std::string& where,
                                                             bool v1)
{
    std::vector<std::pair<std::string, table::Pledge>> pledges;
    const QJsonArray list = arrayMember(object, "pledges", where);
    for (qsizetype i = 0; i < list.size(); ++i) {
        const std::string at = where + "'s pledge " + std::to_string(i + 1);
        const QJsonObject pledge = objectAt(list, i, at);
        std::string name = nameMember(pledge, "name", at);
        if (v1)
            hexMember<table::v1::Pledge>(pledge, "pledge", at, 64, table::v1::pledgeFromHex);
        else
            pledges.emplace_back(std::move(name), linkMember(pledge, "pledge", at));
    }
    return pledges;
}

KeptState parseVersion1(const QJsonObject& root)
{
    KeptState state;
    const QJsonArray keys = arrayMember(root, "keys", "the file");
    for (qsizetype i = 0; i < keys.size(); ++i) {
        const std::string where = "key " + std::to_string(i + 1);
        state.v1Keys.push_back(v1KeyOf(objectAt(keys, i, where), where, false));
    }
    if (root.contains(QLatin1String("table"))) {
        const QJsonValue value = root.value(QLatin1String("table"));
        if (!value.isObject())
            throw Damaged{"its \"table\" is not an object"};
        const QJsonObject object = value.toObject();
        linkMember(object, "word", "the table");
        pledgesOf(object, "the table", true);
    }
    return state;
}

KeptState parseVersion2(const QJsonObject& root)
{
    KeptState state;
    const QJsonArray keys = arrayMember(root, "keys", "the file");
    for (qsizetype i = 0; i < keys.size(); ++i) {
        const std::string where = "key " + std::to_string(i + 1);
        const QJsonObject object = objectAt(keys, i, where);
        KeptKey kept;
        kept.name = nameMember(object, "name", where);
        kept.key = linkMember(object, "key", where);
        kept.next = numberMember(object, "next", where, 1, table::chainLength);
        const bool joined = object.contains(QLatin1String("gameMaster"));
        if (joined != object.contains(QLatin1String("word")) || joined != object.contains(QLatin1String("wordNumber")))
            throw Damaged{where + " has some of \"gameMaster\", \"word\" and \"wordNumber\" but not all three"};
        if (joined) {
            kept.gameMaster = nameMember(object, "gameMaster", where);
            kept.word = linkMember(object, "word", where);
            kept.wordNumber = numberMember(object, "wordNumber", where, 1, table::maxWordNumber);
        }
        kept.lastRoll = member(object, "lastRoll", where).toStdString();
        state.keys.push_back(std::move(kept));
    }

    const QJsonArray tables = arrayMember(root, "tables", "the file");
    for (qsizetype i = 0; i < tables.size(); ++i) {
        const std::string where = "table " + std::to_string(i + 1);
        const QJsonObject object = objectAt(tables, i, where);
        KeptTable kept;
        kept.gameMaster = nameMember(object, "gameMaster", where);
        kept.wordKey = linkMember(object, "wordKey", where);
        kept.nextWord = numberMember(object, "nextWord", where, 2, table::chainLength);
        kept.pledges = pledgesOf(object, where, false);
        kept.secretName = nameMember(object, "secretName", where);
        kept.secretKey = linkMember(object, "secretKey", where);
        kept.nextSecret = numberMember(object, "nextSecret", where, 1, table::chainLength);
        const QJsonArray secrets = arrayMember(object, "secretRolls", where);
        for (qsizetype j = 0; j < secrets.size(); ++j) {
            const std::string at = where + "'s secret roll " + std::to_string(j + 1);
            const QJsonObject secret = objectAt(secrets, j, at);
            SecretRoll roll;
            roll.roll = numberMember(secret, "roll", at, 1, table::maxRollNumber);
            roll.secret = member(secret, "secret", at).toStdString();
            roll.line = member(secret, "line", at).toStdString();
            roll.opened = numberMember(secret, "opened", at, 0, std::numeric_limits<std::int32_t>::max());
            kept.secrets.push_back(std::move(roll));
        }
        state.tables.push_back(std::move(kept));
    }

    const QJsonArray v1Keys = arrayMember(root, "v1Keys", "the file");
    for (qsizetype i = 0; i < v1Keys.size(); ++i) {
        const std::string where = "v1 key " + std::to_string(i + 1);
        state.v1Keys.push_back(v1KeyOf(objectAt(v1Keys, i, where), where, true));
    }
    return state;
}

struct Parsed {
    KeptState state;
    int version = storeVersion;
};

Parsed parseState(const QByteArray& bytes)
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
    if (version.toDouble() == storeVersion)
        return {parseVersion2(root), storeVersion};
    if (version.toDouble() == 1)
        return {parseVersion1(root), 1};
    throw Damaged{"it is of version " + QString::number(version.toDouble()).toStdString()
                  + ", and this roller reads versions 1 and " + std::to_string(storeVersion)};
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

QString name(const std::string& value)
{
    table::checkName(value);
    return QString::fromStdString(value);
}

QJsonValue number(std::uint32_t value)
{
    return QJsonValue(static_cast<qint64>(value));
}

QByteArray serialize(const KeptState& state)
{
    QJsonArray keys;
    for (const KeptKey& kept : state.keys) {
        QJsonObject object;
        object.insert(QLatin1String("name"), name(kept.name));
        object.insert(QLatin1String("key"), hex(kept.key));
        object.insert(QLatin1String("next"), number(kept.next));
        if (kept.word) {
            object.insert(QLatin1String("gameMaster"), name(kept.gameMaster));
            object.insert(QLatin1String("word"), hex(*kept.word));
            object.insert(QLatin1String("wordNumber"), number(kept.wordNumber));
        }
        object.insert(QLatin1String("lastRoll"), text(kept.lastRoll, "a roll line"));
        keys.append(object);
    }
    QJsonArray tables;
    for (const KeptTable& kept : state.tables) {
        QJsonArray pledges;
        for (const auto& [player, pledge] : kept.pledges) {
            QJsonObject object;
            object.insert(QLatin1String("name"), name(player));
            object.insert(QLatin1String("pledge"), hex(pledge));
            pledges.append(object);
        }
        QJsonArray secrets;
        for (const SecretRoll& secret : kept.secrets) {
            QJsonObject object;
            object.insert(QLatin1String("roll"), number(secret.roll));
            object.insert(QLatin1String("secret"), text(secret.secret, "a secret line"));
            object.insert(QLatin1String("line"), text(secret.line, "a secret roll's line"));
            object.insert(QLatin1String("opened"), number(secret.opened));
            secrets.append(object);
        }
        QJsonObject object;
        object.insert(QLatin1String("gameMaster"), name(kept.gameMaster));
        object.insert(QLatin1String("wordKey"), hex(kept.wordKey));
        object.insert(QLatin1String("nextWord"), number(kept.nextWord));
        object.insert(QLatin1String("pledges"), pledges);
        object.insert(QLatin1String("secretName"), name(kept.secretName));
        object.insert(QLatin1String("secretKey"), hex(kept.secretKey));
        object.insert(QLatin1String("nextSecret"), number(kept.nextSecret));
        object.insert(QLatin1String("secretRolls"), secrets);
        tables.append(object);
    }
    QJsonArray v1Keys;
    for (const KeptV1Key& kept : state.v1Keys) {
        QJsonObject object;
        object.insert(QLatin1String("name"), name(kept.name));
        object.insert(QLatin1String("key"), hex(kept.key));
        if (kept.word)
            object.insert(QLatin1String("word"), hex(*kept.word));
        object.insert(QLatin1String("rolls"), QString::number(kept.rolls));
        object.insert(QLatin1String("lastRoll"), text(kept.lastRoll, "a roll line"));
        object.insert(QLatin1String("revealed"), kept.revealed);
        object.insert(QLatin1String("reveal"), text(kept.reveal, "a reveal line"));
        v1Keys.append(object);
    }
    QJsonObject root;
    root.insert(QLatin1String("version"), storeVersion);
    root.insert(QLatin1String("keys"), keys);
    root.insert(QLatin1String("tables"), tables);
    root.insert(QLatin1String("v1Keys"), v1Keys);
    return QJsonDocument(root).toJson(QJsonDocument::Indented);
}

// --- The folder ------------------------------------------------------------------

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

// On posix, makes a folder that is there already readable by the user alone,
// as a new one is: one made by hand or by another program has the usual 0755.
// On Windows the folder keeps the permissions of the user's profile.
void keepFolderPrivate([[maybe_unused]] const QString& folder)
{
#ifndef _WIN32
    const QByteArray path = QFile::encodeName(folder);
    struct stat status {};
    if (::stat(path.constData(), &status) != 0)
        throw KeyStoreError("could not read the permissions of the folder " + shown(folder)
                            + " of the table keys: " + std::strerror(errno));
    if ((status.st_mode & 07777) != 0700 && ::chmod(path.constData(), 0700) != 0)
        throw KeyStoreError("could not make the folder " + shown(folder)
                            + " of the table keys readable by you alone: " + std::strerror(errno));
#endif
}

// What the file holds, under the lock: its bytes (nullopt when there is no
// file), the state they give and their version. A damaged file is moved
// aside first.
struct Read {
    std::optional<QByteArray> bytes;
    KeptState state;
    int version = storeVersion;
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
        Parsed parsed = parseState(bytes);
        return {bytes, std::move(parsed.state), parsed.version};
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
// Windows; the same for the kept file of version 1). Under the lock nobody
// else writes, so any there is left over: it was never renamed into place, and
// the file holds the state before it.
void removeLeftOverWrites(const QString& folder)
{
    const QString name = QString::fromLatin1(KeyStore::fileName);
    QDir dir(folder);
    const QStringList patterns{QStringLiteral(".") + name + QStringLiteral(".??????"),
                               QStringLiteral(".") + name + QStringLiteral(".v1*.??????"),
                               name + QStringLiteral(".*.new")};
    for (const QString& leftOver : dir.entryList(patterns, QDir::Files | QDir::Hidden | QDir::System))
        dir.remove(leftOver);
}

std::optional<QByteArray> bytesOf(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return file.readAll();
}

// Keeps the bytes of a file of version 1 beside it, before version 2 replaces it.
void keepVersion1(const QString& path, const QByteArray& bytes)
{
    for (int n = 1; n <= 10000; ++n) {
        const QString kept = path + QStringLiteral(".v1") + (n == 1 ? QString() : QStringLiteral("-%1").arg(n));
        if (QFileInfo::exists(kept)) {
            if (bytesOf(kept) == bytes)
                return;
            continue;
        }
        const platform::DWORD error = platform::WriteFileAtomically(
            hostPath(kept), std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
        if (error != platform::ERROR_SUCCESS)
            throw KeyStoreError("could not keep the table keys of version 1 as " + shown(kept) + " ("
                                + platform::errorMessage(error) + "), so they were not carried over to version "
                                + std::to_string(storeVersion) + " and nothing was changed");
        return;
    }
    throw KeyStoreError("could not keep the table keys of version 1 beside " + shown(path)
                        + ": every name for them is taken; nothing was changed");
}

// Thrown inside an update that finds it has nothing to do; nothing is written.
struct NothingToStore {};

}  // namespace

// --- The kept state ------------------------------------------------------------------

std::string KeptV1Key::revealLine() const
{
    return reveal.empty() ? table::v1::revealLine(name, key, rolls) : reveal;
}

const KeptKey* KeptState::current() const&
{
    return keys.empty() ? nullptr : &keys.back();
}

KeptKey* KeptState::current() &
{
    return const_cast<KeptKey*>(std::as_const(*this).current());
}

const KeptTable* KeptState::table() const&
{
    return tables.empty() ? nullptr : &tables.back();
}

KeptTable* KeptState::table() &
{
    return const_cast<KeptTable*>(std::as_const(*this).table());
}

const KeptV1Key* KeptState::v1Key() const&
{
    return v1Keys.empty() || !keys.empty() ? nullptr : &v1Keys.back();
}

KeptV1Key* KeptState::v1Key() &
{
    return const_cast<KeptV1Key*>(std::as_const(*this).v1Key());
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
    keepFolderPrivate(folder_);
    const StoreLock lock(folder_);
    return readUnderLock(filePath()).state;
}

KeptState KeyStore::update(const std::function<void(KeptState&)>& change)
{
    makeFolder(folder_);
    keepFolderPrivate(folder_);
    const StoreLock lock(folder_);
    const QString path = filePath();
    Read read = readUnderLock(path);
    KeptState state = std::move(read.state);
    change(state);
    const QByteArray bytes = serialize(state);
    if (read.bytes && *read.bytes == bytes)
        return state;
    removeLeftOverWrites(folder_);
    if (read.bytes && read.version != storeVersion)
        keepVersion1(path, *read.bytes);
    const platform::DWORD error = platform::WriteFileAtomically(
        hostPath(path), std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
    if (error != platform::ERROR_SUCCESS)
        throw KeyStoreError("could not write the table keys " + shown(path) + ": " + platform::errorMessage(error));
    return state;
}

// --- TableSteps ----------------------------------------------------------------------

std::string pledgeLineOf(const KeptKey& kept)
{
    return table::pledgeLine(kept.name, table::pledgeOf(kept.name, kept.key));
}

std::string tableLineOf(const KeptTable& kept)
{
    std::vector<std::pair<std::string, table::Pledge>> quotes = kept.pledges;
    quotes.emplace_back(kept.secretName, table::pledgeOf(kept.secretName, kept.secretKey));
    return table::tableLine(kept.gameMaster, kept.wordNumber(),
                            table::wordOf(kept.gameMaster, kept.wordKey, kept.wordNumber()), quotes);
}

namespace {

// The pledges a table line quotes: the players', then the secret rolls'.
std::vector<std::pair<std::string, table::Pledge>> quotesOf(
    const std::vector<std::pair<std::string, table::Pledge>>& pledges, const std::string& secretName,
    const table::Pledge& secret)
{
    std::vector<std::pair<std::string, table::Pledge>> quotes = pledges;
    quotes.emplace_back(secretName, secret);
    return quotes;
}

// The secret rolls' name is the game master's own: a player's pledge under it
// would make the secret rolls someone else's.
void checkNoPledgeFor(const std::vector<std::pair<std::string, table::Pledge>>& pledges, const std::string& secretName)
{
    for (const auto& [player, pledge] : pledges) {
        if (player == secretName)
            throw table::LineError("the pasted pledges hold one for " + secretName
                                   + ", the name your secret rolls go under: ask that player for a pledge under "
                                     "another name");
    }
}

}  // namespace

TableSteps::TableSteps(KeyStore& store)
    : store_(store)
{
}

table::Link TableSteps::link(table::Chain chain, const std::string& name, const table::Key& key, std::uint32_t n)
{
    for (const Walked& walked : walked_) {
        if (walked.chain == chain && walked.name == name && walked.key == key)
            return walked.links[n];
    }
    // A player's chain, the secret rolls' and the word chain: the few one roller uses.
    constexpr std::size_t most = 3;
    if (walked_.size() == most)
        walked_.erase(walked_.begin());
    walked_.push_back(Walked{chain, name, key, table::ChainLinks(chain, name, key)});
    return walked_.back().links[n];
}

std::string TableSteps::newPledge(std::string_view name)
{
    table::checkName(name);
    KeptKey kept;
    kept.name = std::string(name);
    kept.key = table::drawKey();
    std::string line = table::pledgeLine(name, link(table::Chain::roll, kept.name, kept.key, 0));
    store_.update([&](KeptState& state) {
        if (const KeptV1Key* v1 = state.v1Key(); v1 != nullptr && !v1->revealed && v1->rolls > 0)
            throw table::TableError("your key of version 1 for " + v1->name + " has made "
                                    + plural(v1->rolls, "roll", "rolls")
                                    + " and is not revealed: reveal it first, so that the table can check them");
        state.keys.push_back(kept);
    });
    return line;
}

TableSteps::Joined TableSteps::join(std::string_view chatLine)
{
    const std::optional<table::FoundLine> found = table::findProtocolLine(chatLine);
    if (!found) {
        if (const std::optional<std::string> alike = table::lookAlike(chatLine))
            throw table::LineError("no table line in " + quoted(chatLine) + ": it looks like one, but it has " + *alike
                                   + "; paste the game master's line as it was posted");
        throw table::LineError("no table line in " + quoted(chatLine)
                               + ": paste the game master's line that begins 'brindice table '");
    }
    const std::string_view text = chatLine.substr(found->position, found->length);
    if (std::holds_alternative<table::v1::ReadTable>(found->line))
        throw table::LineError(quoted(text)
                               + " is a table line of version 1, which this roller no longer joins: ask "
                                 "the game master for one of version 2, which names the game master "
                                 "and the word's number");
    const auto* read = std::get_if<table::ReadTable>(&found->line);
    if (read == nullptr)
        throw table::LineError("not a table line: " + quoted(text)
                               + "; paste the game master's line that begins 'brindice table '");
    Joined joined;
    joined.gameMaster = read->gameMaster;
    joined.number = read->number;
    joined.word = read->word;
    try {
        store_.update([&](KeptState& state) {
            KeptKey* current = state.current();
            if (current == nullptr)
                throw table::LineError("there is no pledge to join the table with: make a new pledge first");
            const table::Pledge pledge = link(table::Chain::roll, current->name, current->key, 0);
            const std::string yours = current->name + "'s pledge " + shortHex(pledge);
            const auto quote = std::find_if(read->pledges.begin(), read->pledges.end(),
                                            [&](const auto& q) { return q.first == current->name; });
            if (quote == read->pledges.end()) {
                std::string quotes;
                for (const auto& [player, quotedPledge] : read->pledges)
                    quotes += (quotes.empty() ? "" : ", ") + player + "=" + shortHex(quotedPledge);
                throw table::LineError("the table line does not quote " + yours + "; it quotes "
                                       + (quotes.empty() ? "no pledge" : quotes)
                                       + ": ask the game master to add your pledge line");
            }
            if (quote->second != pledge)
                throw table::LineError("the table line quotes another pledge for " + current->name + ", "
                                       + shortHex(quote->second) + ", not " + yours
                                       + ": ask the game master to quote your pledge line");
            joined.next = current->next;
            if (!current->word) {
                current->gameMaster = read->gameMaster;
            } else {
                if (read->gameMaster != current->gameMaster)
                    throw table::LineError("the table line is " + read->gameMaster + "'s, but your pledge joined "
                                           + current->gameMaster
                                           + "'s table: a pledge serves one game master; "
                                             "make a new pledge to join "
                                           + read->gameMaster + "'s table");
                const std::uint32_t last = current->wordNumber;
                const std::string lastWord = "word #" + std::to_string(last) + " (" + shortHex(*current->word) + ")";
                if (read->number == last && read->word == *current->word) {
                    joined.again = true;
                    throw NothingToStore{};
                }
                if (read->number == last)
                    throw table::LineError("the table line's word #" + std::to_string(read->number) + " ("
                                           + shortHex(read->word) + ") is not the " + lastWord
                                           + " you joined: one of the two is not " + current->gameMaster + "'s; ask "
                                           + current->gameMaster + " for the table line");
                if (read->number < last)
                    throw table::LineError("the table line is " + current->gameMaster + "'s word #"
                                           + std::to_string(read->number) + ", older than the " + lastWord
                                           + " you joined: paste " + current->gameMaster + "'s newest table line");
                if (!table::follows(table::Chain::word, current->gameMaster, read->word, read->number - last,
                                    *current->word))
                    throw table::LineError("the word of the table line #" + std::to_string(read->number) + " ("
                                           + shortHex(read->word) + ") does not follow from the " + lastWord
                                           + " you joined: it is not " + current->gameMaster
                                           + "'s next word, so someone else wrote the line; ask " + current->gameMaster
                                           + " for the table line");
            }
            current->word = read->word;
            current->wordNumber = read->number;
        });
    } catch (const NothingToStore&) {
        // That word is in force already.
    }
    return joined;
}

TableSteps::Rolled TableSteps::roll(std::string_view notationText)
{
    Rolled rolled;
    rolled.notation = notation::Notation::parse(notationText);

    // Only a pledge that joined a table rolls at it; the store is written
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
                if (current->next > table::maxRollNumber)
                    throw table::TableError("your pledge for " + current->name + " has made its "
                                            + std::to_string(table::maxRollNumber)
                                            + " rolls, all that a pledge serves: make a new pledge, and give it "
                                              "to the game master for the next table line");
                const std::uint32_t number = current->next;
                const table::Token token = link(table::Chain::roll, current->name, current->key, number);
                table::RollStream stream(token, *current->word, current->name, number);
                notation::Outcome outcome = notation::roll(rolled.notation, stream);
                std::string line = table::rollLine(current->name, number, *current->word, token,
                                                   notation::recordBody(rolled.notation, outcome));
                current->next = number + 1;
                current->lastRoll = line;
                rolled.line = std::move(line);
                rolled.outcome = std::move(outcome);
                rolled.number = number;
                rolled.rollsLeft = current->rollsLeft();
                rolled.name = current->name;
            });
        } catch (const NothingToStore&) {
            atTable = false;  // another roller replaced the pledge meanwhile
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

std::string TableSteps::revealV1()
{
    std::string line;
    store_.update([&](KeptState& state) {
        KeptV1Key* kept = state.v1Key();
        if (kept == nullptr)
            throw table::LineError("there is no key of version 1 to reveal: a pledge of this roller proves each "
                                   "roll as it is posted, and is never revealed");
        line = kept->revealLine();
        kept->revealed = true;
        kept->reveal = line;
    });
    return line;
}

std::string TableSteps::drawWord(std::string_view gameMaster, std::string_view pastedPledges)
{
    table::checkName(gameMaster);
    KeptTable kept;
    kept.gameMaster = std::string(gameMaster);
    kept.pledges = table::readPledges(pastedPledges);
    kept.secretName = table::secretNameOf(gameMaster);
    checkNoPledgeFor(kept.pledges, kept.secretName);
    kept.wordKey = table::drawKey();
    kept.secretKey = table::drawKey();
    kept.nextWord = 2;
    const table::Word word = link(table::Chain::word, kept.gameMaster, kept.wordKey, 1);
    const table::Pledge secret = link(table::Chain::roll, kept.secretName, kept.secretKey, 0);
    std::string line = table::tableLine(gameMaster, 1, word, quotesOf(kept.pledges, kept.secretName, secret));
    store_.update([&](KeptState& state) { state.tables.push_back(kept); });
    return line;
}

std::string TableSteps::newWord(std::string_view gameMaster, std::string_view pastedPledges)
{
    std::vector<std::pair<std::string, table::Pledge>> pledges = table::readPledges(pastedPledges);
    std::string line;
    store_.update([&](KeptState& state) {
        KeptTable* kept = state.table();
        if (kept == nullptr)
            throw table::LineError(
                "there is no table to draw a new word for: Draw word draws word #1 of a new table first");
        if (gameMaster != kept->gameMaster)
            throw table::LineError("New word goes on with " + kept->gameMaster + "'s table, but the name is "
                                   + quoted(gameMaster) + ": put " + kept->gameMaster
                                   + " back, or choose Draw word to start a new table under that name");
        if (kept->nextWord > table::maxWordNumber)
            throw table::TableError(kept->gameMaster + "'s word chain has given its "
                                    + std::to_string(table::maxWordNumber)
                                    + " words: Draw word starts a new table with a new one");
        checkNoPledgeFor(pledges, kept->secretName);
        const std::uint32_t number = kept->nextWord;
        const table::Word word = link(table::Chain::word, kept->gameMaster, kept->wordKey, number);
        const table::Pledge secret = link(table::Chain::roll, kept->secretName, kept->secretKey, 0);
        line = table::tableLine(kept->gameMaster, number, word, quotesOf(pledges, kept->secretName, secret));
        kept->nextWord = number + 1;
        kept->pledges = std::move(pledges);
    });
    return line;
}

TableSteps::Rolled TableSteps::secretRoll(std::string_view notationText)
{
    Rolled rolled;
    rolled.notation = notation::Notation::parse(notationText);
    store_.update([&](KeptState& state) {
        KeptTable* kept = state.table();
        if (kept == nullptr)
            throw table::LineError("there is no table to roll in secret at: a secret roll is made under the word "
                                   "in force, so choose Draw word first");
        if (kept->nextSecret > table::maxRollNumber)
            throw table::TableError("the secret rolls of " + kept->secretName + " have made their "
                                    + std::to_string(table::maxRollNumber)
                                    + " rolls: Draw word starts a new table with a new pledge for them");
        const std::uint32_t number = kept->nextSecret;
        const table::Word word = link(table::Chain::word, kept->gameMaster, kept->wordKey, kept->wordNumber());
        const table::Token token = link(table::Chain::roll, kept->secretName, kept->secretKey, number);
        table::RollStream stream(token, word, kept->secretName, number);
        notation::Outcome outcome = notation::roll(rolled.notation, stream);
        const std::string body = notation::recordBody(rolled.notation, outcome);
        rolled.line = table::secretLine(kept->secretName, number, word, table::sealOf(token, body));
        kept->secrets.push_back({number, rolled.line, table::rollLine(kept->secretName, number, word, token, body), 0});
        kept->nextSecret = number + 1;
        rolled.outcome = std::move(outcome);
        rolled.number = number;
        rolled.rollsLeft = table::maxRollNumber + 1 - kept->nextSecret;
        rolled.name = kept->secretName;
    });
    return rolled;
}

std::vector<std::string> TableSteps::openSecretRolls()
{
    std::vector<std::string> lines;
    store_.update([&](KeptState& state) {
        std::uint32_t opening = 0;
        bool any = false;
        for (const KeptTable& kept : state.tables) {
            for (const SecretRoll& secret : kept.secrets) {
                opening = std::max(opening, secret.opened);
                any = true;
            }
        }
        ++opening;
        for (KeptTable& kept : state.tables) {
            for (SecretRoll& secret : kept.secrets) {
                if (secret.opened != 0)
                    continue;
                lines.push_back(secret.line);
                secret.opened = opening;
            }
        }
        if (lines.empty())
            throw table::LineError(any ? "every secret roll is open already: Secret roll makes a new one"
                                       : "there is no secret roll to open: Secret roll makes one");
    });
    return lines;
}

}  // namespace roller
