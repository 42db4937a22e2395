// The Table window's store and steps (table_keys.h), each in a folder of its
// own: the protocol's known answers through the steps (the example game), a
// whole game checked by verifyChatLog, refusals that leave the file as it
// was, two rollers at once (threads, and processes under the lock), a roller
// killed at any moment, a store of version 1 carried over, damaged files moved
// aside, and the permissions of the file and its folder.
//
// The program re-runs itself as a second roller: with BRINDICE_TABLE_KEYS_HELPER
// set it runs the helper it names (see runHelper) on the folder in
// BRINDICE_TABLE_KEYS_FOLDER instead of the tests.
#include "dice_notation.h"
#include "param_names.h"
#include "table.h"
#include "table_example.h"
#include "table_keys.h"
#include "table_lines.h"
#include "table_log.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QDateTime>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <cctype>
#include <cstddef>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <vector>

namespace {

using roller::KeptKey;
using roller::KeptState;
using roller::KeptTable;
using roller::KeptV1Key;
using roller::KeyStore;
using roller::KeyStoreError;
using roller::SecretRoll;
using roller::TableSteps;
using namespace roller::table;

constexpr const char* helperVariable = "BRINDICE_TABLE_KEYS_HELPER";
constexpr const char* folderVariable = "BRINDICE_TABLE_KEYS_FOLDER";

const Pledge examplePledge = *linkFromHex(examplePledgeHex);
const Word word1 = *wordFromHex(exampleWord1Hex);
const Word word2 = *wordFromHex(exampleWord2Hex);

// Line `i` (from 0) of the example game.
std::string exampleLine(std::size_t i)
{
    std::vector<std::string> lines;
    forEachLine(exampleGame, [&](std::string_view line) { lines.emplace_back(line); });
    return lines.at(i);
}

// The example game's lines of Mira's #4 and #5 as the roller writes them, with
// the throws that the game names (#4 throws 2, 4, 5, 1, and #5 throws 6, 2).
const std::string miraRoll4 = "brindice roll Mira #4 731d3aa4 dd728f3bcecb62e89a86c00304380722: "
                              "4d6dl1 = [2, 4, 5, 1 dropped] = 11";
const std::string miraRoll5 = "brindice roll Mira #5 731d3aa4 6390e4008a800cf586277460418123e9: "
                              "2d20kh1+5 = [6, 2 dropped] + 5 = 11";

// Mira's example key as the pledge in use: not joined, or joined at Ansel's
// word #1 or #2 with `next` as the next roll.
void putExampleKey(KeyStore& store, std::uint32_t joinedWord, std::uint32_t next = 1)
{
    store.update([&](KeptState& state) {
        KeptKey kept;
        kept.name = "Mira";
        kept.key = exampleKey();
        kept.next = next;
        if (joinedWord != 0) {
            kept.gameMaster = "Ansel";
            kept.word = joinedWord == 1 ? word1 : word2;
            kept.wordNumber = joinedWord;
        }
        state.keys.push_back(kept);
    });
}

// Ansel's example table, quoting Mira, at word #1, before any secret roll.
KeptTable exampleTable()
{
    KeptTable kept;
    kept.gameMaster = "Ansel";
    kept.wordKey = exampleGameMasterKey();
    kept.nextWord = 2;
    kept.pledges = {{"Mira", examplePledge}};
    kept.secretName = "Ansel-secret";
    kept.secretKey = exampleSecretKey();
    kept.nextSecret = 1;
    return kept;
}

void putExampleTable(KeyStore& store)
{
    store.update([](KeptState& state) { state.tables.push_back(exampleTable()); });
}

// One roller as both sides at the point of the example game where word #2 is
// out: Mira joined it and made two rolls; Ansel's secret #1 is not yet opened.
void putExampleGameAtWord2(KeyStore& store)
{
    putExampleKey(store, 2, 3);
    store.update([](KeptState& state) {
        KeptTable kept = exampleTable();
        kept.nextWord = 3;
        kept.nextSecret = 2;
        kept.secrets = {{1, exampleLine(3), exampleLine(8), 0}};
        state.tables.push_back(kept);
    });
}

std::string pledgeLineOf(const std::string& name, const Key& key)
{
    return pledgeLine(name, pledgeOf(name, key));
}

const std::string miraPledgeLine = pledgeLineOf("Mira", exampleKey());

std::optional<QByteArray> bytesOf(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return file.readAll();
}

void writeBytes(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    ASSERT_EQ(file.write(bytes), bytes.size());
}

// An empty file at `path`, last changed `seconds` ago: what a roller killed as
// it made a lock file leaves behind.
void writeEmptyFileAged(const QString& path, int seconds)
{
    writeBytes(path, {});
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite)) << path.toStdString();
    ASSERT_TRUE(file.setFileTime(QDateTime::currentDateTime().addSecs(-seconds), QFileDevice::FileModificationTime));
}

std::string shown(const QString& path)
{
    return QDir::toNativeSeparators(path).toStdString();
}

// The message of what `step` throws, or "" when it throws nothing.
template <class Error>
std::string messageOf(const std::function<void()>& step)
{
    try {
        step();
    } catch (const Error& error) {
        return error.what();
    }
    ADD_FAILURE() << "nothing was thrown";
    return "";
}

std::string bodyOf(const Token& token, const Word& word, const std::string& name, std::uint32_t number,
                   std::string_view notationText)
{
    RollStream stream(token, word, name, number);
    const auto notation = roller::notation::Notation::parse(notationText);
    return roller::notation::recordBody(notation, roller::notation::roll(notation, stream));
}

// The line roll `number` of a kept pledge gives for `notation`, made again.
std::string lineOf(const KeptKey& kept, std::uint32_t number, std::string_view notationText)
{
    const Token token = tokenOf(kept.name, kept.key, number);
    return rollLine(kept.name, number, *kept.word, token, bodyOf(token, *kept.word, kept.name, number, notationText));
}

// The roll line of a kept table's secret roll `number` under word #`wordNumber`.
std::string secretLineOf(const KeptTable& kept, std::uint32_t number, std::uint32_t wordNumber,
                         std::string_view notationText)
{
    const Token token = tokenOf(kept.secretName, kept.secretKey, number);
    const Word word = wordOf(kept.gameMaster, kept.wordKey, wordNumber);
    return rollLine(kept.secretName, number, word, token, bodyOf(token, word, kept.secretName, number, notationText));
}

// What verifyChatLog says of a log, one line each, for a failure's message.
std::string printed(const LogReport& report)
{
    std::string text;
    for (const std::string& line : report.lines)
        text += line + "\n";
    for (const std::string& line : report.summary)
        text += line + "\n";
    return text;
}

std::size_t provenLines(const LogReport& report)
{
    return static_cast<std::size_t>(
        std::count_if(report.lines.begin(), report.lines.end(),
                      [](const std::string& line) { return line.starts_with("proven: "); }));
}

class Folder {
public:
    Folder() { EXPECT_TRUE(dir_.isValid()); }
    QString path() const { return dir_.path(); }
    QString sub(const QString& name) const { return dir_.filePath(name); }

private:
    QTemporaryDir dir_;
};

// --- The second roller: this program in a helper mode --------------------------

std::unique_ptr<QProcess> startHelper(const char* mode, const QString& folder)
{
    auto process = std::make_unique<QProcess>();
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QString::fromLatin1(helperVariable), QString::fromLatin1(mode));
    environment.insert(QString::fromLatin1(folderVariable), folder);
    process->setProcessEnvironment(environment);
    process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process->start(QCoreApplication::applicationFilePath(), {});
    EXPECT_TRUE(process->waitForStarted(30000)) << process->errorString().toStdString();
    return process;
}

// Adds what the helper wrote since the last read to `output`. On Windows its
// standard output is in text mode, and its lines end in CR LF, which may come
// in two reads.
void readOutput(QProcess& process, QByteArray& output)
{
    output += process.readAllStandardOutput();
    output.replace("\r\n", "\n");
}

// Reads the helper's output until it holds `word` on a line of its own.
QByteArray waitFor(QProcess& process, const QByteArray& word, QByteArray output = {})
{
    QDeadlineTimer deadline(60000);
    while (!output.startsWith(word + '\n') && !output.contains('\n' + word + '\n') && !deadline.hasExpired()) {
        if (process.state() == QProcess::NotRunning)
            break;
        process.waitForReadyRead(100);
        readOutput(process, output);
    }
    EXPECT_TRUE(output.startsWith(word + '\n') || output.contains('\n' + word + '\n'))
        << "the helper did not say " << word.toStdString() << "; it said: " << output.toStdString();
    return output;
}

void say(const std::string& text)
{
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

int runHelper(const QByteArray& mode, const QString& folder)
{
    KeyStore store(folder);
    TableSteps steps(store);
    if (mode == "roll-loop") {
        // Rolls 3d6 without end, with a new pledge and table every 20 rolls,
        // and a secret 1d20 after every fourth, saying "<key> <number>" once
        // each roll has returned and "secret <key> <number>" once each secret
        // roll has.
        say("ready");
        QDeadlineTimer deadline(120000);  // in case nobody kills it
        while (!deadline.hasExpired()) {
            const KeptState state = store.load();
            const KeptKey* current = state.current();
            if (current == nullptr || !current->word || current->next > 20)
                steps.join(steps.drawWord("GM", steps.newPledge("Kid")));
            const TableSteps::Rolled rolled = steps.roll("3d6");
            const KeptState after = store.load();
            say(toHex(after.current()->key) + " " + std::to_string(rolled.number));
            if (rolled.number % 4 == 0) {
                const TableSteps::Rolled secret = steps.secretRoll("1d20");
                const KeptState now = store.load();
                say("secret " + toHex(now.table()->secretKey) + " " + std::to_string(secret.number));
            }
        }
        return 3;
    }
    if (mode == "roll-slowly") {
        // A roll that holds the lock for a second and a half, made as the steps make it.
        store.update([](KeptState& state) {
            say("locked");
            QThread::msleep(1500);
            KeptKey* current = state.current();
            const std::uint32_t number = current->next;
            current->lastRoll = lineOf(*current, number, "3d6");
            current->next = number + 1;
            say(current->lastRoll);
        });
        return 0;
    }
    if (mode == "hold-lock") {
        // A roller that hangs while it holds the lock.
        QLockFile lock(QDir(folder).filePath("table-keys.json.lock"));
        if (!lock.lock())
            return 2;
        say("locked");
        QThread::sleep(120);
        return 0;
    }
    std::fprintf(stderr, "unknown helper %s\n", mode.constData());
    return 2;
}

// --- The known answers through the steps ---------------------------------------

// The example game, each side with a roller of its own: every line the steps
// return is the game's line, and the store holds where each side stands.
TEST(TableSteps, TheExampleGameThroughTheSteps)
{
    Folder miraFolder;
    Folder anselFolder;
    KeyStore miraStore(miraFolder.path());
    KeyStore anselStore(anselFolder.path());
    putExampleKey(miraStore, 0);
    putExampleTable(anselStore);
    TableSteps mira(miraStore);
    TableSteps ansel(anselStore);

    const TableSteps::Joined first = mira.join("[20:10] Ansel: " + exampleLine(0) + " good luck");
    EXPECT_EQ(first.gameMaster, "Ansel");
    EXPECT_EQ(first.number, 1u);
    EXPECT_EQ(first.word, word1);
    EXPECT_EQ(first.next, 1u);
    EXPECT_FALSE(first.again);
    const TableSteps::Rolled roll1 = mira.roll("3d6");
    EXPECT_EQ(roll1.line, exampleLine(1));
    EXPECT_EQ(roll1.number, 1u);
    EXPECT_EQ(roll1.rollsLeft, 998u);
    EXPECT_EQ(roll1.outcome.total, 7);
    EXPECT_EQ(roll1.notation.text(), "3d6");
    EXPECT_EQ(roll1.name, "Mira");
    EXPECT_EQ(mira.roll("1d20").line, exampleLine(2));

    const TableSteps::Rolled secret = ansel.secretRoll("1d20");
    EXPECT_EQ(secret.line, exampleLine(3));
    EXPECT_EQ(secret.number, 1u);
    EXPECT_EQ(secret.outcome.total, 16);
    EXPECT_EQ(secret.name, "Ansel-secret");
    EXPECT_EQ(ansel.newWord("Ansel", "[20:01] Mira: " + miraPledgeLine + "\n"), exampleLine(4));

    const TableSteps::Joined second = mira.join(exampleLine(4));
    EXPECT_EQ(second.number, 2u);
    EXPECT_EQ(second.next, 3u);
    EXPECT_EQ(mira.roll("1d100").line, exampleLine(5));
    EXPECT_EQ(mira.roll("4d6dl1").line, miraRoll4);
    EXPECT_EQ(mira.roll("2d20kh1+5").line, miraRoll5);
    EXPECT_EQ(ansel.openSecretRolls(), std::vector<std::string>{exampleLine(8)});

    const KeptState miraState = KeyStore(miraFolder.path()).load();
    ASSERT_NE(miraState.current(), nullptr);
    EXPECT_EQ(miraState.current()->next, 6u);
    EXPECT_EQ(miraState.current()->gameMaster, "Ansel");
    EXPECT_EQ(miraState.current()->word, word2);
    EXPECT_EQ(miraState.current()->wordNumber, 2u);
    EXPECT_EQ(miraState.current()->lastRoll, miraRoll5);
    const KeptState anselState = KeyStore(anselFolder.path()).load();
    ASSERT_NE(anselState.table(), nullptr);
    EXPECT_EQ(anselState.table()->nextWord, 3u);
    EXPECT_EQ(anselState.table()->nextSecret, 2u);
    EXPECT_EQ(anselState.table()->secrets, (std::vector<SecretRoll>{{1, exampleLine(3), exampleLine(8), 1}}));
    // What the window shows again on its next start.
    EXPECT_EQ(roller::tableLineOf(*anselState.table()), exampleLine(4));
    EXPECT_EQ(roller::pledgeLineOf(*miraState.current()), miraPledgeLine);

    // The checker proves the game as the steps played it.
    std::string log;
    for (const std::string& line : {exampleLine(0), exampleLine(1), exampleLine(2), exampleLine(3), exampleLine(4),
                                    exampleLine(5), miraRoll4, miraRoll5, exampleLine(8)})
        log += line + "\n";
    const LogReport report = verifyChatLog(log);
    EXPECT_EQ(report.exitStatus, 0) << printed(report);
    EXPECT_EQ(provenLines(report), 6u) << printed(report);
}

// The last token a pledge serves, and what the window says of the rolls left.
TEST(TableSteps, RollNineHundredAndNinetyNineIsThePledgesLast)
{
    Folder folder;
    KeyStore store(folder.path());
    putExampleKey(store, 1, 950);
    TableSteps steps(store);
    EXPECT_EQ(steps.roll("1d6").rollsLeft, 49u);
    store.update([](KeptState& state) { state.current()->next = 999; });
    const TableSteps::Rolled last = steps.roll("1d20");
    EXPECT_EQ(last.number, 999u);
    EXPECT_EQ(last.rollsLeft, 0u);
    EXPECT_TRUE(last.line.starts_with("brindice roll Mira #999 e1467a2f 75ab7d236373e2dc09cec966296762e4: 1d20 = "))
        << last.line;
    const QByteArray before = *bytesOf(store.filePath());
    EXPECT_NE(
        messageOf<TableError>([&] { steps.roll("1d20"); }).find("has made its 999 rolls, all that a pledge serves"),
        std::string::npos);
    EXPECT_EQ(*bytesOf(store.filePath()), before);
    const KeptState usedUp = store.load();
    EXPECT_EQ(usedUp.current()->rollsLeft(), 0u);
}

// --- A whole game --------------------------------------------------------------

TEST(TableSteps, AWholeGameIsProvenByTheChecker)
{
    Folder mira;
    Folder tor;
    Folder gm;
    KeyStore miraStore(mira.path());
    KeyStore torStore(tor.path());
    KeyStore gmStore(gm.path());
    TableSteps miraSteps(miraStore);
    TableSteps torSteps(torStore);
    TableSteps gmSteps(gmStore);

    std::vector<std::string> chat;
    chat.push_back("[20:01] Mira: " + miraSteps.newPledge("Mira"));
    const std::string firstTable = gmSteps.drawWord("Ansel", chat[0] + "\n[20:01] Tor: hi all\n");
    chat.push_back("[20:10] Ansel: " + firstTable);
    miraSteps.join(chat.back());

    std::size_t rolls = 0;
    const auto roll = [&](TableSteps& steps, const char* who, const char* notation) {
        const TableSteps::Rolled rolled = steps.roll(notation);
        EXPECT_TRUE(rolled.line.starts_with("brindice roll ")) << rolled.line;
        EXPECT_GT(rolled.number, 0u);
        chat.push_back(std::string("[20:15] ") + who + ": " + rolled.line + " yay");
        ++rolls;
    };
    roll(miraSteps, "Mira", "1d20");
    roll(miraSteps, "Mira", "2d20kh1+5");
    const TableSteps::Rolled secret = gmSteps.secretRoll("1d20+2");
    chat.push_back("[20:20] Ansel: " + secret.line);
    // Tor comes late, and the next word takes him in.
    chat.push_back("[21:00] Tor: " + torSteps.newPledge("Tor"));
    chat.push_back("[21:30] Ansel: new scene");
    std::string pasted;
    for (const std::string& line : chat)
        pasted += line + "\n";
    const std::string secondTable = gmSteps.newWord("Ansel", pasted);
    chat.push_back("[21:30] Ansel: " + secondTable);
    miraSteps.join(chat.back());
    torSteps.join(chat.back());
    roll(miraSteps, "Mira", "d%");
    roll(torSteps, "Tor", "10d6!");
    roll(torSteps, "Tor", "1d8 # damage");
    chat.push_back("[22:00] Ansel: " + gmSteps.secretRoll("4d6dl1").line);
    for (const std::string& line : gmSteps.openSecretRolls())
        chat.push_back("[23:10] Ansel: " + line);

    std::string log;
    for (const std::string& line : chat)
        log += line + "\r\n";
    const LogReport report = verifyChatLog(log);
    EXPECT_EQ(provenLines(report), rolls + 2) << printed(report);
    EXPECT_EQ(report.exitStatus, 0) << printed(report);

    // The game master keeps the table, with both secret rolls opened.
    const KeptState gmState = gmStore.load();
    ASSERT_NE(gmState.table(), nullptr);
    EXPECT_EQ(gmState.table()->pledges, readPledges(pasted));
    EXPECT_EQ(gmState.table()->secrets.size(), 2u);
    EXPECT_EQ(gmState.table()->secrets[1].opened, 1u);
}

// --- Each step stored --------------------------------------------------------------

TEST(TableSteps, ANewPledgeIsStoredAndKeepsTheOlderKeys)
{
    Folder folder;
    KeyStore store(folder.sub("data/brindice"));
    TableSteps steps(store);
    const std::string first = steps.newPledge("Mira");
    const KeptState once = KeyStore(store.folder()).load();
    ASSERT_EQ(once.keys.size(), 1u);
    EXPECT_EQ(first, pledgeLineOf("Mira", once.keys[0].key));
    EXPECT_EQ(first.size(), std::string("brindice pledge Mira ").size() + 32);
    EXPECT_EQ(once.current(), &once.keys[0]);
    EXPECT_EQ(once.keys[0].next, 1u);
    EXPECT_TRUE(once.keys[0].gameMaster.empty());

    const std::string second = steps.newPledge("Mira2");
    EXPECT_NE(second, first);
    const KeptState twice = KeyStore(store.folder()).load();
    ASSERT_EQ(twice.keys.size(), 2u);
    EXPECT_EQ(twice.keys[0], once.keys[0]);  // still kept
    EXPECT_EQ(twice.current(), &twice.keys[1]);
    EXPECT_EQ(second, pledgeLineOf("Mira2", twice.keys[1].key));
    EXPECT_FALSE(twice.keys[1].word.has_value());
    EXPECT_EQ(twice.keys[1].next, 1u);
}

TEST(TableSteps, TheLastRollIsKeptForTheNextStart)
{
    Folder folder;
    {
        KeyStore store(folder.path());
        putExampleKey(store, 1);
        TableSteps steps(store);
        steps.roll("3d6");
        steps.roll("1d20");
    }
    const KeptState state = KeyStore(folder.path()).load();
    ASSERT_NE(state.current(), nullptr);
    EXPECT_EQ(state.current()->next, 3u);
    EXPECT_EQ(state.current()->lastRoll, exampleLine(2));
}

TEST(TableSteps, DrawWordStartsATableAndNewWordQuotesThePledgesPastedAnew)
{
    Folder folder;
    KeyStore store(folder.path());
    TableSteps steps(store);
    const std::string tor = pledgeLineOf("Tor", keyFrom(0x60));
    const std::string first = steps.drawWord("Ansel", "[20:01] Mira: " + miraPledgeLine + "\n");
    const KeptState once = store.load();
    ASSERT_NE(once.table(), nullptr);
    const KeptTable& table = *once.table();
    EXPECT_EQ(table.gameMaster, "Ansel");
    EXPECT_EQ(table.pledges, readPledges(miraPledgeLine));
    EXPECT_EQ(table.secretName, "Ansel-secret");
    EXPECT_EQ(table.nextWord, 2u);
    EXPECT_EQ(table.nextSecret, 1u);
    EXPECT_EQ(first,
              tableLine("Ansel", 1, wordOf("Ansel", table.wordKey, 1),
                        {{"Mira", examplePledge}, {"Ansel-secret", pledgeOf("Ansel-secret", table.secretKey)}}));

    // A late player joins with the next word, and the secret rolls are still quoted last.
    const std::string second = steps.newWord("Ansel", miraPledgeLine + "\n" + tor + "\n");
    const KeptState twice = store.load();
    ASSERT_EQ(twice.tables.size(), 1u);
    EXPECT_EQ(twice.table()->nextWord, 3u);
    EXPECT_EQ(twice.table()->wordKey, table.wordKey);
    EXPECT_EQ(twice.table()->pledges, readPledges(miraPledgeLine + "\n" + tor));
    const auto found = findProtocolLine(second);
    ASSERT_TRUE(found.has_value());
    const auto& read = std::get<ReadTable>(found->line);
    EXPECT_EQ(read.gameMaster, "Ansel");
    EXPECT_EQ(read.number, 2u);
    EXPECT_TRUE(follows(Chain::word, "Ansel", read.word, 1, wordOf("Ansel", table.wordKey, 1)));
    ASSERT_EQ(read.pledges.size(), 3u);
    EXPECT_EQ(read.pledges[1].first, "Tor");
    const std::pair<std::string, Pledge> secretQuote("Ansel-secret", pledgeOf("Ansel-secret", table.secretKey));
    EXPECT_EQ(read.pledges[2], secretQuote);

    // Draw word again starts a new table with new keys; the old one is kept.
    const std::string third = steps.drawWord("Ansel", miraPledgeLine);
    const KeptState thrice = store.load();
    ASSERT_EQ(thrice.tables.size(), 2u);
    EXPECT_EQ(thrice.tables[0], twice.tables[0]);
    EXPECT_NE(thrice.tables[1].wordKey, table.wordKey);
    EXPECT_NE(thrice.tables[1].secretKey, table.secretKey);
    EXPECT_TRUE(third.starts_with("brindice table Ansel #1 ")) << third;
}

// A name that the rule cuts: the secret rolls' name still fits it.
TEST(TableSteps, TheSecretRollsNameOfALongNameIsCutToFit)
{
    Folder folder;
    KeyStore store(folder.path());
    TableSteps steps(store);
    const std::string line = steps.drawWord("Abcdefghijklmnopqrstuvwx", miraPledgeLine);
    EXPECT_NE(line.find(" Abcdefghijklmnopq-secret="), std::string::npos) << line;
    const KeptState state = store.load();
    EXPECT_EQ(state.table()->secretName, "Abcdefghijklmnopq-secret");
}

// Secret rolls are made under the word in force, and opened in order, each once.
TEST(TableSteps, SecretRollsAreOpenedInOrderEachOnce)
{
    Folder folder;
    KeyStore store(folder.path());
    putExampleTable(store);
    TableSteps steps(store);
    const TableSteps::Rolled first = steps.secretRoll("1d20");
    EXPECT_EQ(first.line, exampleLine(3));
    steps.newWord("Ansel", miraPledgeLine);
    const TableSteps::Rolled second = steps.secretRoll("3d6");
    EXPECT_TRUE(second.line.starts_with("brindice secret Ansel-secret #2 731d3aa4 ")) << second.line;
    const KeptTable kept = store.load().tables.back();
    ASSERT_EQ(kept.secrets.size(), 2u);
    EXPECT_EQ(kept.secrets[1].line, secretLineOf(kept, 2, 2, "3d6"));
    EXPECT_EQ(kept.secrets[1].secret, second.line);
    // The seal of the secret line is of the roll line kept.
    const auto read = std::get<ReadRoll>(findProtocolLine(kept.secrets[1].line)->line);
    EXPECT_EQ(second.line, secretLine("Ansel-secret", 2, word2, sealOf(read.token, read.body)));

    // A second table, with a secret roll of its own.
    steps.drawWord("Ansel", miraPledgeLine);
    const TableSteps::Rolled third = steps.secretRoll("1d4");
    EXPECT_EQ(third.number, 1u);
    const std::string thirdLine = store.load().tables.back().secrets[0].line;

    EXPECT_EQ(steps.openSecretRolls(), (std::vector<std::string>{exampleLine(8), kept.secrets[1].line, thirdLine}));
    const QByteArray opened = *bytesOf(store.filePath());
    EXPECT_NE(messageOf<LineError>([&] { steps.openSecretRolls(); }).find("every secret roll is open already"),
              std::string::npos);
    EXPECT_EQ(*bytesOf(store.filePath()), opened);
    steps.secretRoll("1d8");
    const std::vector<std::string> later = steps.openSecretRolls();
    ASSERT_EQ(later.size(), 1u);
    EXPECT_TRUE(later[0].starts_with("brindice roll Ansel-secret #2 ")) << later[0];
    const KeptState state = store.load();
    EXPECT_EQ(state.tables[0].secrets[0].opened, 1u);
    EXPECT_EQ(state.tables[0].secrets[1].opened, 1u);
    EXPECT_EQ(state.tables[1].secrets[0].opened, 1u);
    EXPECT_EQ(state.tables[1].secrets[1].opened, 2u);
}

TEST(TableSteps, WithoutAKeyRollsAreUnpledgedAndNothingIsMade)
{
    Folder folder;
    KeyStore store(folder.sub("missing"));
    TableSteps steps(store);
    const TableSteps::Rolled rolled = steps.roll("2d6+1");
    EXPECT_TRUE(rolled.line.starts_with("brindice unpledged: 2d6+1 = ")) << rolled.line;
    EXPECT_EQ(rolled.number, 0u);
    EXPECT_FALSE(QFileInfo::exists(store.folder()));
    EXPECT_EQ(store.load(), KeptState{});
    EXPECT_FALSE(QFileInfo::exists(store.folder()));
}

// A pledge that joined no table yet rolls unpledged, and stores nothing.
TEST(TableSteps, APledgeWithoutAWordRollsUnpledged)
{
    Folder folder;
    KeyStore store(folder.path());
    putExampleKey(store, 0);
    TableSteps steps(store);
    const QByteArray before = *bytesOf(store.filePath());
    EXPECT_TRUE(steps.roll("1d20").line.starts_with("brindice unpledged: 1d20 = "));
    EXPECT_EQ(*bytesOf(store.filePath()), before);
}

// --- Joining -------------------------------------------------------------------------

// Lines of Ansel's chain and of others, quoting Mira's example pledge.
std::string anselTableLine(std::uint32_t number)
{
    return tableLine("Ansel", number, wordOf("Ansel", exampleGameMasterKey(), number), {{"Mira", examplePledge}});
}

std::string forgedTableLine(const std::string& gameMaster, std::uint32_t number)
{
    return tableLine(gameMaster, number, wordOf(gameMaster, keyFrom(0x40), number), {{"Mira", examplePledge}});
}

TEST(TableSteps, JoinTakesALaterWordThatFollowsAndTheSameLineAgain)
{
    Folder folder;
    KeyStore store(folder.path());
    putExampleGameAtWord2(store);
    TableSteps steps(store);

    // The same line again changes nothing.
    const QByteArray before = *bytesOf(store.filePath());
    const TableSteps::Joined again = steps.join(exampleLine(4));
    EXPECT_TRUE(again.again);
    EXPECT_EQ(again.number, 2u);
    EXPECT_EQ(*bytesOf(store.filePath()), before);

    // Word #4 follows from #2 by two hashes: word #3 was drawn, and not posted.
    const TableSteps::Joined later = steps.join("[21:00] Ansel: " + anselTableLine(4));
    EXPECT_FALSE(later.again);
    EXPECT_EQ(later.number, 4u);
    EXPECT_EQ(later.next, 3u);
    const KeptKey kept = store.load().keys.back();
    EXPECT_EQ(kept.wordNumber, 4u);
    EXPECT_EQ(kept.word, wordOf("Ansel", exampleGameMasterKey(), 4));
    EXPECT_EQ(steps.roll("1d100").line, lineOf(kept, 3, "1d100"));
}

// A new pledge may join another game master's table.
TEST(TableSteps, ANewPledgeJoinsAnyGameMastersTable)
{
    Folder folder;
    KeyStore store(folder.path());
    putExampleGameAtWord2(store);
    TableSteps steps(store);
    const std::string pledge = steps.newPledge("Mira");
    const Pledge newPledge = std::get<ReadPledge>(findProtocolLine(pledge)->line).pledge;
    steps.join(tableLine("Bo", 7, wordOf("Bo", keyFrom(0x50), 7), {{"Mira", newPledge}}));
    const KeptState state = store.load();
    EXPECT_EQ(state.current()->gameMaster, "Bo");
    EXPECT_EQ(state.current()->wordNumber, 7u);
    EXPECT_EQ(state.keys[0].gameMaster, "Ansel");  // the old pledge kept as it was
}

// --- Refusals ------------------------------------------------------------------------

TEST(TableSteps, ARollThatCannotBeMadeUsesNoNumber)
{
    Folder folder;
    KeyStore store(folder.path());
    putExampleKey(store, 1);
    TableSteps steps(store);
    const QByteArray before = *bytesOf(store.filePath());
    // A thousand exploding d6 pass the thousand dice a roll may throw.
    EXPECT_FALSE(messageOf<roller::notation::NotationError>([&] { steps.roll("1000d6!"); }).empty());
    EXPECT_EQ(*bytesOf(store.filePath()), before);
    EXPECT_EQ(steps.roll("3d6").line, exampleLine(1));
}

struct Refusal {
    const char* name;
    std::function<void(TableSteps&)> step;
    std::string says;  // a part of the message
};

std::string upperCased(std::string text, std::size_t from)
{
    std::transform(text.begin() + static_cast<std::ptrdiff_t>(from), text.end(),
                   text.begin() + static_cast<std::ptrdiff_t>(from),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return text;
}

class Refused : public ::testing::TestWithParam<Refusal> {};

// Each at the example game's word #2 (Mira joined it, two rolls made; Ansel's
// secret #1 not yet opened): the step is refused with a message, the file is
// as it was, byte for byte, and no number was used.
TEST_P(Refused, WithAMessageAndTheFileUnchanged)
{
    Folder folder;
    KeyStore store(folder.path());
    putExampleGameAtWord2(store);
    TableSteps steps(store);
    const QByteArray before = *bytesOf(store.filePath());
    std::string message;
    try {
        GetParam().step(steps);
        ADD_FAILURE() << "the step was not refused";
    } catch (const std::exception& error) {
        message = error.what();
    }
    EXPECT_NE(message.find(GetParam().says), std::string::npos) << message;
    EXPECT_EQ(*bytesOf(store.filePath()), before);
    EXPECT_EQ(steps.roll("1d100").line, exampleLine(5));
    EXPECT_TRUE(steps.secretRoll("1d20").line.starts_with("brindice secret Ansel-secret #2 731d3aa4 "));
}

INSTANTIATE_TEST_SUITE_P(
    TableSteps, Refused,
    ::testing::Values(
        Refusal{"notation_cut_short", [](TableSteps& s) { s.roll("3d"); }, "column 3"},
        Refusal{"notation_of_text", [](TableSteps& s) { s.roll("fireball"); }, "column 1"},
        Refusal{"too_many_dice_through_explosions", [](TableSteps& s) { s.roll("1000d6!"); }, "1000"},
        Refusal{"secret_notation_cut_short", [](TableSteps& s) { s.secretRoll("2d6+"); }, "column 5"},
        Refusal{"name_with_a_blank", [](TableSteps& s) { s.newPledge("Mi ra"); }, "'Mi ra' is not a table name"},
        Refusal{"name_quoted_as_typed", [](TableSteps& s) { s.newPledge("\xC3\x84nn"); },
                "'\xC3\x84nn' is not a table name"},
        Refusal{"name_too_long", [](TableSteps& s) { s.newPledge(std::string(25, 'a')); }, "1 to 24 characters"},
        Refusal{"empty_name", [](TableSteps& s) { s.newPledge(""); }, "is not a table name"},
        Refusal{"table_of_another_game_master", [](TableSteps& s) { s.join(forgedTableLine("Bo", 3)); },
                "the table line is Bo's, but your pledge joined Ansel's table"},
        Refusal{"table_of_an_older_word", [](TableSteps& s) { s.join(exampleLine(0)); },
                "Ansel's word #1, older than the word #2 (731d3aa4...) you joined"},
        Refusal{"another_word_of_the_same_number", [](TableSteps& s) { s.join(forgedTableLine("Ansel", 2)); },
                "is not the word #2 (731d3aa4...) you joined"},
        Refusal{"word_that_does_not_follow", [](TableSteps& s) { s.join(forgedTableLine("Ansel", 3)); },
                "does not follow from the word #2 (731d3aa4...) you joined: it is not Ansel's next word"},
        Refusal{"word_in_upper_case", [](TableSteps& s) { s.join(upperCased(anselTableLine(3), 24)); },
                "the word (32 lower-case hex digits) was expected at column 25"},
        Refusal{"look_alike_table_line",
                [](TableSteps& s) {
                    s.join("brindice t\xD0\xB0"
                           "ble"
                           + anselTableLine(3).substr(14));
                },
                "it looks like one, but it has U+0430 at column 11"},
        Refusal{"table_line_of_version_1",
                [](TableSteps& s) {
                    s.join("brindice table 00112233445566778899aabbccddeeff "
                           "Mira=a52e9ef4c291a3ee77433a70b87db4bd0b7f05efbea398964ed43b577d963e88");
                },
                "is a table line of version 1, which this roller no longer joins"},
        Refusal{"table_quoting_another_player",
                [](TableSteps& s) {
                    s.join("[21:00] Ansel: "
                           + tableLine("Ansel", 3, wordOf("Ansel", exampleGameMasterKey(), 3),
                                       {{"Tor", pledgeOf("Tor", keyFrom(0x60))}}));
                },
                "does not quote Mira's pledge a224b09f...; it quotes Tor="},
        Refusal{"table_quoting_another_pledge_for_the_name",
                [](TableSteps& s) {
                    s.join(tableLine("Ansel", 3, wordOf("Ansel", exampleGameMasterKey(), 3),
                                     {{"Mira", pledgeOf("Mira", keyFrom(0x60))}}));
                },
                "quotes another pledge for Mira, " + toHex(pledgeOf("Mira", keyFrom(0x60))).substr(0, 8)
                    + "..., not Mira's pledge a224b09f..."},
        Refusal{"chat_without_a_table_line", [](TableSteps& s) { s.join("[20:09] Ansel: is brindice table ready?"); },
                "no table line in '[20:09] Ansel: is brindice table ready?'"},
        Refusal{"pledge_line_for_a_table_line", [](TableSteps& s) { s.join(miraPledgeLine); },
                "not a table line: 'brindice pledge Mira a224b09f"},
        Refusal{"table_line_cut_short", [](TableSteps& s) { s.join("brindice table Ansel #3 731d3aa4ecbe"); },
                "brindice table Ansel #3"},
        Refusal{"pasted_text_without_pledges", [](TableSteps& s) { s.drawWord("Ansel", "[20:01] Mira: hello\n"); },
                "pledge"},
        Refusal{"pledge_of_version_1_pasted",
                [](TableSteps& s) {
                    s.drawWord("Ansel",
                               "brindice pledge Mira a52e9ef4c291a3ee77433a70b87db4bd0b7f05efbea398964ed43b577d963e88");
                },
                "brindice pledge Mira"},
        Refusal{"game_master_name_with_a_blank", [](TableSteps& s) { s.drawWord("An sel", miraPledgeLine); },
                "'An sel' is not a table name"},
        Refusal{"pledge_under_the_secret_rolls_name",
                [](TableSteps& s) { s.drawWord("Ansel", pledgeLineOf("Ansel-secret", keyFrom(0x60))); },
                "hold one for Ansel-secret, the name your secret rolls go under"},
        Refusal{"new_word_under_another_name", [](TableSteps& s) { s.newWord("Bo", miraPledgeLine); },
                "New word goes on with Ansel's table, but the name is 'Bo'"},
        Refusal{"new_word_without_pledges", [](TableSteps& s) { s.newWord("Ansel", ""); }, "pledge"},
        Refusal{"new_word_with_a_pledge_under_the_secret_rolls_name",
                [](TableSteps& s) {
                    s.newWord("Ansel", miraPledgeLine + "\n" + pledgeLineOf("Ansel-secret", keyFrom(0x60)));
                },
                "the name your secret rolls go under"},
        Refusal{"reveal_without_a_key_of_version_1", [](TableSteps& s) { s.revealV1(); },
                "there is no key of version 1 to reveal"}),
    testnames::byName);

// The game master's steps before any table, and a chain used up.
TEST(TableSteps, NoWordSecretRollOrOpeningWithoutATable)
{
    Folder folder;
    KeyStore store(folder.path());
    putExampleKey(store, 1);
    TableSteps steps(store);
    const QByteArray before = *bytesOf(store.filePath());
    EXPECT_NE(messageOf<LineError>([&] {
                  steps.newWord("Ansel", miraPledgeLine);
              }).find("there is no table to draw a new word for"),
              std::string::npos);
    EXPECT_NE(messageOf<LineError>([&] { steps.secretRoll("1d20"); }).find("choose Draw word first"),
              std::string::npos);
    EXPECT_NE(messageOf<LineError>([&] { steps.openSecretRolls(); }).find("there is no secret roll to open"),
              std::string::npos);
    EXPECT_EQ(*bytesOf(store.filePath()), before);

    putExampleTable(store);
    store.update([](KeptState& state) {
        state.table()->nextWord = 1000;
        state.table()->nextSecret = 1000;
    });
    const QByteArray usedUp = *bytesOf(store.filePath());
    EXPECT_NE(messageOf<TableError>([&] { steps.newWord("Ansel", miraPledgeLine); }).find("has given its 999 words"),
              std::string::npos);
    EXPECT_NE(messageOf<TableError>([&] { steps.secretRoll("1d20"); }).find("have made their 999 rolls"),
              std::string::npos);
    EXPECT_EQ(*bytesOf(store.filePath()), usedUp);
}

TEST(KeyStore, AChangeThatThrowsOrBreaksTheRulesLeavesTheFile)
{
    Folder folder;
    KeyStore store(folder.path());
    putExampleGameAtWord2(store);
    const QByteArray before = *bytesOf(store.filePath());
    EXPECT_THROW(store.update([](KeptState& state) {
        state.keys.clear();
        throw std::runtime_error("changed my mind");
    }),
                 std::runtime_error);
    EXPECT_THROW(store.update([](KeptState& state) { state.keys[0].name = "Mi ra"; }), TableError);
    EXPECT_THROW(store.update([](KeptState& state) { state.tables[0].secretName = ""; }), TableError);
    EXPECT_EQ(*bytesOf(store.filePath()), before);
}

// The keys stay where they are when the roller's executable is renamed, which
// renames the application.
TEST(KeyStore, TheDefaultFolderIsBrindiceInTheUsersDataFolderWhateverTheProgramIsCalled)
{
    const QString name = QCoreApplication::applicationName();
    const QString folder = KeyStore::defaultFolder();
    QCoreApplication::setApplicationName(QStringLiteral("Dice"));
    const QString renamed = KeyStore::defaultFolder();
    const QString dataFolder = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    QCoreApplication::setApplicationName(name);
    EXPECT_EQ(renamed, folder);
    EXPECT_EQ(QFileInfo(folder).fileName(), QStringLiteral("brindice"));
    EXPECT_EQ(QFileInfo(folder).dir(), QFileInfo(dataFolder).dir());
}

TEST(KeyStore, EveryFieldReadsBack)
{
    Folder folder;
    KeyStore store(folder.path());
    KeptState state;
    KeptKey old;
    old.name = "Old-key_1";
    old.key = exampleKey();
    old.next = 1000;
    old.gameMaster = "Ansel";
    old.word = word1;
    old.wordNumber = 999;
    old.lastRoll = "brindice roll Old-key_1 #999 e1467a2f 75ab7d236373e2dc09cec966296762e4: 1d20 = 1 [\xc3\xa9p\xc3\xa9"
                   "e]";
    KeptKey fresh;
    fresh.name = "Mira";
    fresh.key = keyFrom(0x05);
    state.keys = {old, fresh};
    KeptTable first = exampleTable();
    first.nextWord = 1000;
    first.nextSecret = 3;
    first.secrets = {{1, "brindice secret Ansel-secret #1 ...", "brindice roll Ansel-secret #1 ...", 2},
                     {2, "brindice secret Ansel-secret #2 ...", "brindice roll Ansel-secret #2 ...", 0}};
    KeptTable second = exampleTable();
    second.gameMaster = "Bo";
    second.secretName = "Bo-secret";
    second.pledges.clear();
    state.tables = {first, second};
    KeptV1Key v1;
    v1.name = "Mira";
    v1.key = v1::exampleKey();
    v1.word = *wordFromHex(v1::exampleWordHex);
    v1.rolls = 18446744073709551615u;  // past 2^53: kept as text
    v1.lastRoll = "brindice roll Mira #18446744073709551615 00112233: 1d20 = 1";
    v1.revealed = true;
    v1.reveal = "brindice reveal Mira ...";
    KeptV1Key unrevealed;
    unrevealed.name = "Tor";
    unrevealed.key = v1::exampleKey();
    unrevealed.key[31] = 0xff;
    state.v1Keys = {v1, unrevealed};
    EXPECT_EQ(store.update([&](KeptState& kept) { kept = state; }), state);
    EXPECT_EQ(KeyStore(folder.path()).load(), state);
    const KeptState loaded = store.load();
    ASSERT_NE(loaded.current(), nullptr);
    EXPECT_EQ(loaded.current()->name, "Mira");
    ASSERT_NE(loaded.table(), nullptr);
    EXPECT_EQ(loaded.table()->gameMaster, "Bo");
    // With pledges of version 2 made, the v1 keys are kept but no more shown.
    EXPECT_EQ(loaded.v1Key(), nullptr);
}

// --- Version 1 carried over ------------------------------------------------------------

// A store as the roller of version 1 wrote it: Mira's v1 example key at the
// v1 example table with two rolls made, an older key revealed, and the table.
const QByteArray version1File =
    "{\n"
    "    \"keys\": [\n"
    "        {\n"
    "            \"key\": \"ff0102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f\",\n"
    "            \"lastRoll\": \"\",\n"
    "            \"name\": \"Mira\",\n"
    "            \"revealed\": true,\n"
    "            \"rolls\": \"0\"\n"
    "        },\n"
    "        {\n"
    "            \"key\": \"000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f\",\n"
    "            \"lastRoll\": \"brindice roll Mira #2 00112233: 1d20 = 13\",\n"
    "            \"name\": \"Mira\",\n"
    "            \"revealed\": false,\n"
    "            \"rolls\": \"2\",\n"
    "            \"word\": \"00112233445566778899aabbccddeeff\"\n"
    "        }\n"
    "    ],\n"
    "    \"table\": {\n"
    "        \"pledges\": [\n"
    "            {\n"
    "                \"name\": \"Mira\",\n"
    "                \"pledge\": \"a52e9ef4c291a3ee77433a70b87db4bd0b7f05efbea398964ed43b577d963e88\"\n"
    "            }\n"
    "        ],\n"
    "        \"word\": \"00112233445566778899aabbccddeeff\"\n"
    "    },\n"
    "    \"version\": 1\n"
    "}\n";

const std::string exampleV1Reveal =
    "brindice reveal Mira 000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f 2 rolls";

TEST(KeyStore, AStoreOfVersion1IsReadWithEveryKey)
{
    Folder folder;
    KeyStore store(folder.path());
    writeBytes(store.filePath(), version1File);
    const KeptState state = store.load();
    ASSERT_EQ(state.v1Keys.size(), 2u);
    EXPECT_TRUE(state.keys.empty());
    EXPECT_TRUE(state.tables.empty());
    EXPECT_EQ(state.v1Keys[0].key[0], 0xff);
    EXPECT_TRUE(state.v1Keys[0].revealed);
    const KeptV1Key& kept = state.v1Keys[1];
    EXPECT_EQ(kept.name, "Mira");
    EXPECT_EQ(kept.key, v1::exampleKey());
    EXPECT_EQ(kept.word, wordFromHex(v1::exampleWordHex));
    EXPECT_EQ(kept.rolls, 2u);
    EXPECT_EQ(kept.lastRoll, "brindice roll Mira #2 00112233: 1d20 = 13");
    EXPECT_FALSE(kept.revealed);
    EXPECT_EQ(state.v1Key(), &state.v1Keys[1]);
    // Read only: the file stays as version 1 wrote it.
    EXPECT_EQ(bytesOf(store.filePath()), version1File);
}

// Its key still reveals, and its reveal line is kept; the file of version 1 is
// kept beside the new one.
TEST(TableSteps, AKeyOfVersion1IsRevealedAndItsRevealLineKept)
{
    Folder folder;
    KeyStore store(folder.path());
    writeBytes(store.filePath(), version1File);
    TableSteps steps(store);

    // Its rolls are not checked yet: no new pledge, and no roll at a table.
    EXPECT_NE(messageOf<TableError>([&] {
                  steps.newPledge("Mira");
              }).find("your key of version 1 for Mira has made 2 rolls and is not revealed: reveal it first"),
              std::string::npos);
    EXPECT_TRUE(steps.roll("1d20").line.starts_with("brindice unpledged: "));
    EXPECT_EQ(bytesOf(store.filePath()), version1File);
    EXPECT_FALSE(QFileInfo::exists(store.filePath() + ".v1"));

    EXPECT_EQ(steps.revealV1(), exampleV1Reveal);
    EXPECT_EQ(bytesOf(store.filePath() + ".v1"), version1File);
    const KeptState revealed = KeyStore(folder.path()).load();
    ASSERT_EQ(revealed.v1Keys.size(), 2u);
    EXPECT_TRUE(revealed.v1Keys[1].revealed);
    EXPECT_EQ(revealed.v1Keys[1].reveal, exampleV1Reveal);
    EXPECT_EQ(revealed.v1Keys[0].key[0], 0xff);
    // A roller that ended before the line was pasted shows it again, as many times as asked.
    ASSERT_NE(revealed.v1Key(), nullptr);
    EXPECT_EQ(revealed.v1Key()->revealLine(), exampleV1Reveal);
    EXPECT_EQ(TableSteps(store).revealV1(), exampleV1Reveal);

    // The checker of version 1 proves the rolls that key made.
    const LogReport report = verifyChatLog("brindice table 00112233445566778899aabbccddeeff "
                                           "Mira=a52e9ef4c291a3ee77433a70b87db4bd0b7f05efbea398964ed43b577d963e88\n"
                                           "brindice roll Mira #1 00112233: 3d6 = 5 + 6 + 4 = 15\n"
                                           "brindice roll Mira #2 00112233: 1d20 = 13\n"
                                           + exampleV1Reveal + "\n");
    EXPECT_EQ(report.exitStatus, 0) << printed(report);

    // A new pledge: the reveal line is no more shown, and every key is kept.
    steps.newPledge("Mira");
    const KeptState renewed = store.load();
    EXPECT_EQ(renewed.v1Key(), nullptr);
    EXPECT_EQ(renewed.v1Keys, revealed.v1Keys);
    EXPECT_EQ(renewed.keys.size(), 1u);
    EXPECT_EQ(bytesOf(store.filePath() + ".v1"), version1File);
    EXPECT_FALSE(QFileInfo::exists(store.filePath() + ".v1-2"));
}

// A key that version 1 revealed, whose line a kill lost: its line is made again.
TEST(TableSteps, AKeyRevealedByVersion1GivesItsRevealLineAgain)
{
    Folder folder;
    KeyStore store(folder.path());
    QByteArray file = version1File;
    file.replace("\"revealed\": false", "\"revealed\": true");
    writeBytes(store.filePath(), file);
    TableSteps steps(store);
    EXPECT_EQ(store.load().v1Keys.back().revealLine(), exampleV1Reveal);
    EXPECT_EQ(steps.revealV1(), exampleV1Reveal);
    // A revealed key is no hold on a new pledge.
    EXPECT_TRUE(steps.newPledge("Mira").starts_with("brindice pledge Mira "));
}

// The file of version 1 is kept once, never over another that holds other bytes.
TEST(KeyStore, TheFileOfVersion1IsKeptNeverOverAnother)
{
    Folder folder;
    KeyStore store(folder.path());
    // Kept already, as when a roller was killed between keeping it and writing version 2.
    writeBytes(store.filePath(), version1File);
    writeBytes(store.filePath() + ".v1", version1File);
    writeBytes(store.filePath() + ".v1-2", "something else");
    TableSteps(store).revealV1();
    EXPECT_EQ(bytesOf(store.filePath() + ".v1"), version1File);
    EXPECT_EQ(bytesOf(store.filePath() + ".v1-2"), QByteArray("something else"));
    EXPECT_FALSE(QFileInfo::exists(store.filePath() + ".v1-3"));

    // Another file of version 1 with other bytes, after the first was carried over.
    QByteArray other = version1File;
    other.replace("\"rolls\": \"2\"", "\"rolls\": \"3\"");
    writeBytes(store.filePath(), other);
    TableSteps(store).revealV1();
    EXPECT_EQ(bytesOf(store.filePath() + ".v1-3"), other);
    EXPECT_EQ(store.load().v1Keys[1].rolls, 3u);
}

// --- Two rollers at once ---------------------------------------------------------------

TEST(KeyStore, TwoStoresOnOneFolderEachReadTheOthersRolls)
{
    Folder folder;
    KeyStore first(folder.path());
    KeyStore second(folder.path());
    putExampleKey(first, 1);
    TableSteps a(first);
    TableSteps b(second);
    EXPECT_EQ(a.roll("3d6").line, exampleLine(1));
    EXPECT_EQ(b.roll("1d20").line, exampleLine(2));
    EXPECT_EQ(a.roll("1d20").number, 3u);
    EXPECT_EQ(b.roll("1d20").number, 4u);
    // A new pledge made by one is the other's next pledge too.
    b.newPledge("Tor");
    EXPECT_EQ(a.roll("1d20").number, 0u);
}

TEST(KeyStore, TwoRollersAtOnceNeverRepeatANumber)
{
#ifdef _WIN32
    // Two rollers are two processes, which ARollerInAnotherProcessIsWaitedFor
    // tests here as well. Two threads of one process taking turns at the lock
    // hung in about one run of two under Wine, and a std::thread crashed in Qt's
    // per-thread clean-up; the program itself never rolls from two threads.
    GTEST_SKIP() << "two threads at the lock hang at times under Wine; two processes are tested";
#endif
    Folder folder;
    {
        KeyStore store(folder.path());
        putExampleKey(store, 1);
    }
    constexpr std::uint32_t each = 40;
    std::vector<TableSteps::Rolled> rolled[2];
    std::string failures[2];
    // Qt's threads, not std::thread: Qt frees what it keeps per thread (the
    // regular expressions' JIT stacks of QDir's name filters among it) when a
    // thread of its own ends; under Wine a std::thread crashed there on exit.
    std::unique_ptr<QThread> threads[2];
    for (int t = 0; t < 2; ++t) {
        threads[t].reset(QThread::create([&, t] {
            try {
                KeyStore store(folder.path());
                TableSteps steps(store);
                for (std::uint32_t i = 0; i < each; ++i) {
                    rolled[t].push_back(steps.roll(t == 0 ? "1d20" : "2d6"));
                    QThread::msleep(1);
                }
            } catch (const std::exception& error) {
                failures[t] = error.what();
            }
        }));
        threads[t]->start();
    }
    for (auto& thread : threads)
        thread->wait();
    ASSERT_EQ(failures[0], "");
    ASSERT_EQ(failures[1], "");

    std::vector<std::pair<std::uint32_t, std::string>> lines;
    for (int t = 0; t < 2; ++t) {
        for (const TableSteps::Rolled& roll : rolled[t])
            lines.emplace_back(roll.number, roll.line);
    }
    std::sort(lines.begin(), lines.end());
    ASSERT_EQ(lines.size(), 2 * each);
    const KeptState state = KeyStore(folder.path()).load();
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const auto number = static_cast<std::uint32_t>(i + 1);
        EXPECT_EQ(lines[i].first, number);
        const char* notation = lines[i].second.find(": 1d20 = ") != std::string::npos ? "1d20" : "2d6";
        EXPECT_EQ(lines[i].second, lineOf(*state.current(), number, notation));
    }
    EXPECT_EQ(state.current()->next, 2 * each + 1);
    EXPECT_EQ(state.current()->lastRoll, lines.back().second);

    // And every roll is proven.
    std::string log = exampleLine(0) + "\n";
    for (const auto& [number, line] : lines)
        log += line + "\n";
    const LogReport report = verifyChatLog(log);
    EXPECT_EQ(provenLines(report), 2 * each) << printed(report);
    EXPECT_EQ(report.exitStatus, 0) << printed(report);
}

TEST(KeyStore, ARollerInAnotherProcessIsWaitedFor)
{
    Folder folder;
    KeyStore store(folder.path());
    putExampleKey(store, 1);
    TableSteps steps(store);
    const auto other = startHelper("roll-slowly", folder.path());
    const QByteArray said = waitFor(*other, "locked");
    QElapsedTimer waited;
    waited.start();
    const TableSteps::Rolled rolled = steps.roll("1d20");
    EXPECT_GE(waited.elapsed(), 1000) << "the roll did not wait for the other roller";
    ASSERT_TRUE(other->waitForFinished(30000));
    EXPECT_EQ(other->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(other->exitCode(), 0);
    QByteArray output = said;
    readOutput(*other, output);
    EXPECT_TRUE(output.contains(QByteArray::fromStdString(exampleLine(1) + "\n"))) << output.toStdString();
    // Read anew after the other's turn: the next number, and nothing clobbered.
    EXPECT_EQ(rolled.line, exampleLine(2));
    const KeptState state = store.load();
    EXPECT_EQ(state.current()->next, 3u);
    EXPECT_EQ(state.current()->lastRoll, rolled.line);
}

TEST(KeyStore, ALockHeldTooLongIsAClearErrorAndADeadHoldersLockIsTaken)
{
    Folder folder;
    KeyStore store(folder.path());
    putExampleKey(store, 1);
    TableSteps steps(store);
    const QByteArray before = *bytesOf(store.filePath());
    const auto other = startHelper("hold-lock", folder.path());
    waitFor(*other, "locked");
    QElapsedTimer waited;
    waited.start();
    const std::string message = messageOf<KeyStoreError>([&] { steps.roll("1d20"); });
    EXPECT_GE(waited.elapsed(), 4500);
    EXPECT_NE(message.find(shown(store.filePath() + ".lock")), std::string::npos) << message;
    EXPECT_NE(message.find("another roller (process " + std::to_string(other->processId())), std::string::npos)
        << message;
    EXPECT_NE(message.find("for more than 5 seconds"), std::string::npos) << message;
    EXPECT_EQ(*bytesOf(store.filePath()), before);

    other->kill();
    ASSERT_TRUE(other->waitForFinished(30000));
    // As if a roller had been killed while it removed a stale lock: QLockFile's
    // own lock for that, left empty 10 seconds ago, which QLockFile alone would
    // wait for until its stale time (30 seconds).
    const QString removalLock = store.filePath() + ".lock.rmlock";
    writeEmptyFileAged(removalLock, 10);
    waited.restart();
    EXPECT_EQ(steps.roll("3d6").line, exampleLine(1));
    EXPECT_LT(waited.elapsed(), 3000) << "the dead roller's lock was not taken at once";
}

// A roller killed while it made the lock file leaves it empty: taken once it
// is too old to be a live roller's, well before QLockFile's stale time.
TEST(KeyStore, ALockFileLeftEmptyIsTaken)
{
    Folder folder;
    KeyStore store(folder.path());
    putExampleKey(store, 1);
    TableSteps steps(store);
    const QString lock = store.filePath() + ".lock";

    writeBytes(lock, {});
    QElapsedTimer waited;
    waited.start();
    EXPECT_EQ(steps.roll("3d6").line, exampleLine(1));
    EXPECT_GE(waited.elapsed(), 1500) << "an empty lock file just made was taken at once";
    EXPECT_LT(waited.elapsed(), 4500);

    // Ten seconds old: QLockFile alone would wait until its stale time (30 seconds).
    writeEmptyFileAged(lock, 10);
    waited.restart();
    EXPECT_EQ(steps.roll("1d20").line, exampleLine(2));
    EXPECT_LT(waited.elapsed(), 1000);
    EXPECT_FALSE(QFileInfo::exists(lock));
}

// The new file of a write cut short is removed at the next write, unread.
TEST(KeyStore, TheNewFileOfAWriteCutShortIsRemoved)
{
    Folder folder;
    KeyStore store(folder.path());
    putExampleKey(store, 1);
    const QStringList leftOvers{folder.sub(".table-keys.json.Ab3xYz"), folder.sub("table-keys.json.4242.new"),
                                folder.sub(".table-keys.json.v1.Cd4wXy"), folder.sub(".table-keys.json.v1-2.Ef5vWx"),
                                folder.sub("table-keys.json.v1.4242.new")};
    for (const QString& leftOver : leftOvers)
        writeBytes(leftOver, "{\"version\": 2, \"keys\": [");
    TableSteps steps(store);
    EXPECT_EQ(steps.roll("3d6").number, 1u);
    for (const QString& leftOver : leftOvers)
        EXPECT_FALSE(QFileInfo::exists(leftOver)) << leftOver.toStdString();
    const KeptState kept = store.load();
    EXPECT_EQ(kept.current()->next, 2u);
}

// --- Killed at any moment ---------------------------------------------------------------

TEST(KeyStore, ARollerKilledAtAnyMomentLosesNoKeyAndNoRoll)
{
#ifdef _WIN32
    GTEST_SKIP() << "QProcess::kill() is TerminateProcess there, and the posix runs already cover the store's "
                    "writes being cut short; WriteFileAtomically's own tests cover its Windows calls";
#else
    Folder folder;
    KeyStore store(folder.path());
    std::mt19937 moments(20270101);
    KeptState before;
    std::set<std::string> handedOut;  // "<key> <number>" and "secret <key> <number>", each once
    for (int round = 0; round < 12; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        const auto roller = startHelper("roll-loop", folder.path());
        QByteArray output = waitFor(*roller, "ready");
        QDeadlineTimer moment(static_cast<qint64>(moments() % 150));
        while (!moment.hasExpired()) {
            roller->waitForReadyRead(static_cast<int>(std::max<qint64>(1, moment.remainingTime())));
            readOutput(*roller, output);
        }
        roller->kill();  // SIGKILL
        ASSERT_TRUE(roller->waitForFinished(30000));
        readOutput(*roller, output);
        EXPECT_EQ(roller->exitStatus(), QProcess::CrashExit) << "the roller stopped before it was killed";

        KeptState after;
        ASSERT_NO_THROW(after = store.load());
        // No key lost, and no count gone back.
        ASSERT_GE(after.keys.size(), before.keys.size());
        for (std::size_t i = 0; i < before.keys.size(); ++i) {
            EXPECT_EQ(after.keys[i].key, before.keys[i].key);
            EXPECT_GE(after.keys[i].next, before.keys[i].next);
        }
        ASSERT_GE(after.tables.size(), before.tables.size());
        for (std::size_t i = 0; i < before.tables.size(); ++i) {
            EXPECT_EQ(after.tables[i].wordKey, before.tables[i].wordKey);
            EXPECT_EQ(after.tables[i].secretKey, before.tables[i].secretKey);
            EXPECT_GE(after.tables[i].nextSecret, before.tables[i].nextSecret);
            ASSERT_GE(after.tables[i].secrets.size(), before.tables[i].secrets.size());
            EXPECT_TRUE(std::equal(before.tables[i].secrets.begin(), before.tables[i].secrets.end(),
                                   after.tables[i].secrets.begin()));
        }
        // Each pledge's last roll is the line of its number; each secret roll is kept with its line.
        for (const KeptKey& kept : after.keys) {
            if (kept.next == 1)
                EXPECT_EQ(kept.lastRoll, "");
            else
                EXPECT_EQ(kept.lastRoll, lineOf(kept, kept.next - 1, "3d6"));
        }
        for (const KeptTable& kept : after.tables) {
            ASSERT_EQ(kept.secrets.size(), kept.nextSecret - 1);
            for (std::uint32_t i = 0; i < kept.secrets.size(); ++i) {
                EXPECT_EQ(kept.secrets[i].roll, i + 1);
                EXPECT_EQ(kept.secrets[i].line, secretLineOf(kept, i + 1, 1, "1d20"));
                const auto read = std::get<ReadRoll>(findProtocolLine(kept.secrets[i].line)->line);
                EXPECT_EQ(kept.secrets[i].secret,
                          secretLine(kept.secretName, i + 1, wordOf(kept.gameMaster, kept.wordKey, 1),
                                     sealOf(read.token, read.body)));
            }
        }
        // Every roll the roller returned is stored, and none was returned twice.
        for (const QByteArray& line : output.split('\n')) {
            const QList<QByteArray> parts = line.split(' ');
            const bool secret = parts.size() == 3 && parts[0] == "secret";
            if (parts.size() != 2 && !secret)
                continue;
            const std::string key = parts[secret ? 1 : 0].toStdString();
            const std::uint32_t number = parts[secret ? 2 : 1].toUInt();
            EXPECT_TRUE(handedOut.insert(line.toStdString()).second) << "handed out twice: " << line.toStdString();
            if (secret) {
                const auto kept = std::find_if(after.tables.begin(), after.tables.end(),
                                               [&](const KeptTable& t) { return toHex(t.secretKey) == key; });
                ASSERT_NE(kept, after.tables.end()) << "a secret key is lost: " << line.toStdString();
                EXPECT_LT(number, kept->nextSecret) << "a secret roll returned is not stored: " << line.toStdString();
            } else {
                const auto kept = std::find_if(after.keys.begin(), after.keys.end(),
                                               [&](const KeptKey& k) { return toHex(k.key) == key; });
                ASSERT_NE(kept, after.keys.end()) << "a key the roller rolled with is lost: " << line.toStdString();
                EXPECT_LT(number, kept->next) << "a roll returned is not stored: " << line.toStdString();
            }
        }
        before = after;
    }
    EXPECT_FALSE(handedOut.empty()) << "the roller never rolled before it was killed";
    // The next write removes what the kills left.
    TableSteps(store).newPledge("Kid");
    const QStringList leftOver = QDir(folder.path()).entryList({".table-keys.json.*"}, QDir::Files | QDir::Hidden);
    EXPECT_TRUE(leftOver.isEmpty()) << leftOver.join(' ').toStdString();
    const QStringList damaged = QDir(folder.path()).entryList({"*.damaged*"}, QDir::Files | QDir::Hidden);
    EXPECT_TRUE(damaged.isEmpty()) << damaged.join(' ').toStdString();
#endif
}

// --- Damaged files ---------------------------------------------------------------------------

// A store file as a roller writes it, for the damaged cases to break: Mira
// with a roll at Ansel's table, a secret roll, and a key of version 1.
QByteArray goodFile()
{
    QTemporaryDir dir;
    KeyStore store(dir.path());
    putExampleKey(store, 1);
    putExampleTable(store);
    store.update([](KeptState& state) {
        KeptV1Key v1;
        v1.name = "Mira";
        v1.key = v1::exampleKey();
        state.v1Keys.push_back(v1);
    });
    TableSteps steps(store);
    steps.roll("3d6");
    steps.secretRoll("1d20");
    return *bytesOf(store.filePath());
}

QByteArray replaced(QByteArray bytes, const char* what, const char* with)
{
    EXPECT_TRUE(bytes.contains(what)) << what;
    return bytes.replace(what, with);
}

struct DamagedFile {
    const char* name;
    std::function<QByteArray()> bytes;
    std::string why;  // a part of the message
};

class Damaged : public ::testing::TestWithParam<DamagedFile> {};

TEST_P(Damaged, IsMovedAsideNeverOverAnEarlierOneAndTheNextLoadIsFresh)
{
    Folder folder;
    KeyStore store(folder.path());
    const QString path = store.filePath();
    const QByteArray bytes = GetParam().bytes();
    const QByteArray second = bytes + "\n";  // another damaged file, of other bytes

    // The first is moved aside by a load, and named in the error.
    writeBytes(path, bytes);
    std::string message = messageOf<KeyStoreError>([&] { store.load(); });
    EXPECT_NE(message.find("the table keys " + shown(path) + " could not be read"), std::string::npos) << message;
    EXPECT_NE(message.find(GetParam().why), std::string::npos) << message;
    EXPECT_NE(message.find("kept as " + shown(path + ".damaged") + ","), std::string::npos) << message;
    EXPECT_FALSE(QFileInfo::exists(path));
    EXPECT_EQ(bytesOf(path + ".damaged"), bytes);
    EXPECT_EQ(store.load(), KeptState{});

    // The second by an update, whose change is not made; the first is kept.
    writeBytes(path, second);
    bool changed = false;
    message = messageOf<KeyStoreError>([&] { store.update([&](KeptState&) { changed = true; }); });
    EXPECT_FALSE(changed);
    EXPECT_NE(message.find("kept as " + shown(path + ".damaged-2") + ","), std::string::npos) << message;
    EXPECT_EQ(bytesOf(path + ".damaged"), bytes);
    EXPECT_EQ(bytesOf(path + ".damaged-2"), second);
    EXPECT_FALSE(QFileInfo::exists(path));

    // A third, by a step; then the store starts afresh.
    writeBytes(path, bytes);
    TableSteps steps(store);
    message = messageOf<KeyStoreError>([&] { steps.newPledge("Mira"); });
    EXPECT_NE(message.find("kept as " + shown(path + ".damaged-3") + ","), std::string::npos) << message;
    EXPECT_EQ(bytesOf(path + ".damaged"), bytes);
    EXPECT_EQ(bytesOf(path + ".damaged-2"), second);
    EXPECT_EQ(bytesOf(path + ".damaged-3"), bytes);
    steps.newPledge("Mira");
    EXPECT_EQ(store.load().keys.size(), 1u);
    EXPECT_FALSE(QFileInfo::exists(path + ".v1"));
}

INSTANTIATE_TEST_SUITE_P(
    KeyStore, Damaged,
    ::testing::Values(
        DamagedFile{"truncated_json",
                    [] {
                        const QByteArray good = goodFile();
                        return good.left(good.size() / 2);
                    },
                    "it is not JSON"},
        DamagedFile{"empty_file", [] { return QByteArray(); }, "it is not JSON"},
        DamagedFile{"binary_bytes", [] { return QByteArray("\x00\x01\xff\xfe", 4); }, "it is not JSON"},
        DamagedFile{"json_list", [] { return QByteArray("[1, 2, 3]\n"); }, "it is not a JSON object"},
        DamagedFile{"later_version", [] { return replaced(goodFile(), "\"version\": 2", "\"version\": 3"); },
                    "it is of version 3, and this roller reads versions 1 and 2"},
        DamagedFile{"no_version", [] { return replaced(goodFile(), "\"version\": 2", "\"versions\": 2"); },
                    "it has no \"version\""},
        DamagedFile{"no_tables", [] { return replaced(goodFile(), "\"tables\"", "\"table\""); },
                    "the file has no list \"tables\""},
        DamagedFile{"key_of_30_hex_digits",
                    [] {
                        return replaced(goodFile(), "\"key\": \"000102030405060708090a0b0c0d0e0f\"",
                                        "\"key\": \"000102030405060708090a0b0c0d0e\"");
                    },
                    "key 1's \"key\" is not 32 lower-case hex digits"},
        DamagedFile{"word_in_upper_case",
                    [] {
                        return replaced(goodFile(), "\"word\": \"e1467a2f1aafbfef95e0194b206b0c90\"",
                                        "\"word\": \"E1467A2F1AAFBFEF95E0194B206B0C90\"");
                    },
                    "key 1's \"word\" is not 32 lower-case hex digits"},
        DamagedFile{"next_past_the_chain", [] { return replaced(goodFile(), "\"next\": 2", "\"next\": 1001"); },
                    "key 1's \"next\" is not a whole number from 1 to 1000"},
        DamagedFile{"next_as_text", [] { return replaced(goodFile(), "\"next\": 2", "\"next\": \"2\""); },
                    "key 1 has no number \"next\""},
        DamagedFile{"next_not_whole", [] { return replaced(goodFile(), "\"next\": 2", "\"next\": 2.5"); },
                    "key 1's \"next\" is not a whole number"},
        DamagedFile{"word_without_its_game_master",
                    [] { return replaced(goodFile(), "\"gameMaster\": \"Ansel\"", "\"master\": \"Ansel\""); },
                    "key 1 has some of \"gameMaster\", \"word\" and \"wordNumber\" but not all three"},
        DamagedFile{"name_against_the_rule",
                    [] { return replaced(goodFile(), "\"name\": \"Mira\"", "\"name\": \"Mi ra\""); },
                    "key 1's \"name\" is not a table name"},
        DamagedFile{"next_word_below_2", [] { return replaced(goodFile(), "\"nextWord\": 2", "\"nextWord\": 1"); },
                    "table 1's \"nextWord\" is not a whole number from 2 to 1000"},
        DamagedFile{
            "secret_roll_without_its_secret_line",
            [] { return replaced(goodFile(), "\"secret\": \"brindice secret", "\"secrets\": \"brindice secret"); },
            "table 1's secret roll 1 has no text \"secret\""},
        DamagedFile{"secret_roll_without_its_line",
                    [] { return replaced(goodFile(), "\"line\": \"brindice roll", "\"lines\": \"brindice roll"); },
                    "table 1's secret roll 1 has no text \"line\""},
        DamagedFile{"v1_key_of_62_hex_digits",
                    [] {
                        return replaced(goodFile(),
                                        "\"key\": \"000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f\"",
                                        "\"key\": \"000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e\"");
                    },
                    "v1 key 1's \"key\" is not 64 lower-case hex digits"},
        DamagedFile{"version_1_with_rolls_as_a_number",
                    [] { return replaced(version1File, "\"rolls\": \"2\"", "\"rolls\": 2"); },
                    "key 2 has no text \"rolls\""},
        DamagedFile{"version_1_with_a_pledge_of_version_2",
                    [] {
                        return replaced(version1File,
                                        "a52e9ef4c291a3ee77433a70b87db4bd0b7f05efbea398964ed43b577d963e88",
                                        "a224b09ff9b9bc0909e4b713dfe17f11");
                    },
                    "the table's pledge 1's \"pledge\" is not 64 lower-case hex digits"}),
    testnames::byName);

// A file that cannot be opened is not damaged: it stays where it is.
TEST(KeyStore, AFileThatCannotBeOpenedIsLeftWhereItIs)
{
    Folder folder;
    KeyStore store(folder.path());
    // A folder in the file's place cannot be opened as a file, on every system and as any user.
    ASSERT_TRUE(QDir(folder.path()).mkdir(KeyStore::fileName));
    std::string message = messageOf<KeyStoreError>([&] { store.load(); });
    EXPECT_NE(message.find("could not read the table keys " + shown(store.filePath())), std::string::npos) << message;
    message = messageOf<KeyStoreError>([&] { TableSteps(store).newPledge("Mira"); });
    EXPECT_NE(message.find("could not read the table keys " + shown(store.filePath())), std::string::npos) << message;
    EXPECT_TRUE(QFileInfo(store.filePath()).isDir());
    EXPECT_FALSE(QFileInfo::exists(store.filePath() + ".damaged"));
}

TEST(KeyStore, AFileWithoutReadPermissionIsLeftWhereItIs)
{
#ifdef _WIN32
    GTEST_SKIP() << "the test takes the read permission away, which is a posix mode";
#else
    if (::geteuid() == 0)
        GTEST_SKIP() << "root reads a file of mode 0000 all the same";
    Folder folder;
    KeyStore store(folder.path());
    putExampleKey(store, 1);
    ASSERT_EQ(::chmod(QFile::encodeName(store.filePath()).constData(), 0), 0);
    const std::string message = messageOf<KeyStoreError>([&] { store.load(); });
    EXPECT_NE(message.find("could not read the table keys " + shown(store.filePath())), std::string::npos) << message;
    EXPECT_TRUE(QFileInfo::exists(store.filePath()));
    EXPECT_FALSE(QFileInfo::exists(store.filePath() + ".damaged"));
    ::chmod(QFile::encodeName(store.filePath()).constData(), 0600);
#endif
}

// --- Permissions ----------------------------------------------------------------------------

#ifndef _WIN32
unsigned modeOf(const QString& path)
{
    struct stat status {};
    EXPECT_EQ(::stat(QFile::encodeName(path).constData(), &status), 0) << path.toStdString();
    return status.st_mode & 07777;
}
#endif

TEST(KeyStore, TheFileAndTheFolderItMakesAreTheUsersAlone)
{
#ifdef _WIN32
    GTEST_SKIP() << "on Windows the file takes the folder's permissions, which in the user's profile are the user's";
#else
    Folder folder;
    KeyStore store(folder.sub("share/brindice"));
    TableSteps(store).newPledge("Mira");
    EXPECT_EQ(modeOf(store.filePath()), 0600u);
    EXPECT_EQ(modeOf(store.folder()), 0700u);
    // Still so after another change.
    TableSteps(store).newPledge("Mira");
    EXPECT_EQ(modeOf(store.filePath()), 0600u);
    // The kept file of version 1 too.
    writeBytes(store.filePath(), version1File);
    ASSERT_EQ(::chmod(QFile::encodeName(store.filePath()).constData(), 0644), 0);
    TableSteps(store).revealV1();
    EXPECT_EQ(modeOf(store.filePath() + ".v1"), 0600u);
    EXPECT_EQ(modeOf(store.filePath()), 0600u);
#endif
}

// A folder made by hand or by another program, with the usual 0755, is made
// the user's alone as soon as the store uses it: by a load, and by a change.
TEST(KeyStore, AFolderThereAlreadyIsMadeTheUsersAlone)
{
#ifdef _WIN32
    GTEST_SKIP() << "on Windows the folder keeps the permissions of the user's profile";
#else
    Folder folder;
    ASSERT_EQ(::chmod(QFile::encodeName(folder.path()).constData(), 0755), 0);
    KeyStore store(folder.sub("brindice"));
    ASSERT_TRUE(QDir().mkpath(store.folder()));
    ASSERT_EQ(::chmod(QFile::encodeName(store.folder()).constData(), 0755), 0);
    EXPECT_EQ(store.load(), KeptState{});
    EXPECT_EQ(modeOf(store.folder()), 0700u);

    ASSERT_EQ(::chmod(QFile::encodeName(store.folder()).constData(), 0755), 0);
    TableSteps(store).newPledge("Mira");
    EXPECT_EQ(modeOf(store.folder()), 0700u);
    EXPECT_EQ(modeOf(store.filePath()), 0600u);
    // The folder it stands in is not the store's to change.
    EXPECT_EQ(modeOf(folder.path()), 0755u);
#endif
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    if (const QByteArray mode = qgetenv(helperVariable); !mode.isEmpty())
        return runHelper(mode, QString::fromLocal8Bit(qgetenv(folderVariable)));
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
