// The Table window's store and steps (table_keys.h), each in a folder of its
// own: the protocol's known answers through the steps, a whole game checked by
// verifyChatLog, refusals that leave the file as it was, two rollers at once
// (threads, and processes under the lock), a roller killed at any moment,
// damaged files moved aside, and the file's permissions.
//
// The program re-runs itself as a second roller: with BRINDICE_TABLE_KEYS_HELPER
// set it runs the helper it names (see runHelper) on the folder in
// BRINDICE_TABLE_KEYS_FOLDER instead of the tests.
#include "dice_notation.h"
#include "param_names.h"
#include "table.h"
#include "table_example.h"
#include "table_keys.h"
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
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace {

using roller::KeptKey;
using roller::KeptState;
using roller::KeptTable;
using roller::KeyStore;
using roller::KeyStoreError;
using roller::TableSteps;
using namespace roller::table;

constexpr const char* helperVariable = "BRINDICE_TABLE_KEYS_HELPER";
constexpr const char* folderVariable = "BRINDICE_TABLE_KEYS_FOLDER";

const Word exampleWord = *wordFromHex(exampleWordHex);
const std::string examplePledge = "a52e9ef4c291a3ee77433a70b87db4bd0b7f05efbea398964ed43b577d963e88";
const std::string exampleTableLine = "brindice table 00112233445566778899aabbccddeeff Mira=" + examplePledge;

// Mira's key of the known answers as the current key, with or without the word.
void putExampleKey(KeyStore& store, bool withWord)
{
    store.update([&](KeptState& state) {
        KeptKey kept;
        kept.name = "Mira";
        kept.key = exampleKey();
        if (withWord)
            kept.word = exampleWord;
        state.keys.push_back(kept);
    });
}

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

// The line roll `number` of a kept key gives for `notation`, made again.
std::string lineOf(const KeptKey& kept, std::uint64_t number, std::string_view notationText)
{
    RollStream stream(kept.key, *kept.word, kept.name, number);
    const auto notation = roller::notation::Notation::parse(notationText);
    return rollLine(kept.name, number, *kept.word,
                    roller::notation::recordBody(notation, roller::notation::roll(notation, stream)));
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
        // saying "<key> <number>" once each roll has returned.
        say("ready");
        QDeadlineTimer deadline(120000);  // in case nobody kills it
        while (!deadline.hasExpired()) {
            const KeptState state = store.load();
            const KeptKey* current = state.current();
            if (current == nullptr || !current->word || current->rolls >= 20) {
                const std::string pledge = steps.newPledge("Kid");
                steps.takeTable(steps.drawWord(pledge));
            }
            const TableSteps::Rolled rolled = steps.roll("3d6");
            const KeptState after = store.load();
            say(toHex(after.current()->key) + " " + std::to_string(rolled.number));
        }
        return 3;
    }
    if (mode == "roll-slowly") {
        // A roll that holds the lock for a second and a half, made as the steps make it.
        store.update([](KeptState& state) {
            say("locked");
            QThread::msleep(1500);
            KeptKey* current = state.current();
            const std::uint64_t number = current->rolls + 1;
            current->lastRoll = lineOf(*current, number, "3d6");
            current->rolls = number;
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

TEST(TableSteps, KnownAnswersThroughTheSteps)
{
    Folder folder;
    KeyStore store(folder.path());
    putExampleKey(store, true);
    TableSteps steps(store);

    const TableSteps::Rolled first = steps.roll("3d6");
    EXPECT_EQ(first.line, "brindice roll Mira #1 00112233: 3d6 = 5 + 6 + 4 = 15");
    EXPECT_EQ(first.number, 1u);
    EXPECT_EQ(first.outcome.total, 15);
    EXPECT_EQ(first.notation.text(), "3d6");
    const TableSteps::Rolled second = steps.roll("1d20");
    EXPECT_EQ(second.line, "brindice roll Mira #2 00112233: 1d20 = 13");
    EXPECT_EQ(second.number, 2u);

    const KeptState state = KeyStore(folder.path()).load();
    ASSERT_NE(state.current(), nullptr);
    EXPECT_EQ(state.current()->rolls, 2u);
    EXPECT_EQ(state.current()->lastRoll, second.line);
    EXPECT_EQ(toHex(pledgeOf("Mira", state.current()->key)), examplePledge);
    EXPECT_EQ(steps.reveal(),
              "brindice reveal Mira 000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f 2 rolls");
}

// The pledge of the known answers is what takeTable checks the quote against.
TEST(TableSteps, TheKnownPledgeTakesTheKnownTableLine)
{
    Folder folder;
    KeyStore store(folder.path());
    putExampleKey(store, false);
    TableSteps steps(store);
    steps.takeTable("[20:10] GM: " + exampleTableLine + " good luck");
    const KeptState state = store.load();
    EXPECT_EQ(state.current()->word, exampleWord);
    EXPECT_EQ(steps.roll("3d6").line, "brindice roll Mira #1 00112233: 3d6 = 5 + 6 + 4 = 15");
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
    const std::string miraPledge = miraSteps.newPledge("Mira");
    const std::string torPledge = torSteps.newPledge("Tor");
    chat.push_back("[20:01] Mira: " + miraPledge);
    chat.push_back("[20:02] Tor: " + torPledge);
    const std::string firstTable = gmSteps.drawWord(chat[0] + "\n[20:01] Tor: hi all\n" + chat[1] + "\n");
    chat.push_back("[20:10] GM: " + firstTable);
    miraSteps.takeTable(chat.back());
    torSteps.takeTable(chat.back());

    std::size_t rolls = 0;
    const auto roll = [&](TableSteps& steps, const char* who, const char* notation) {
        const TableSteps::Rolled rolled = steps.roll(notation);
        EXPECT_TRUE(rolled.line.starts_with("brindice roll ")) << rolled.line;
        EXPECT_GT(rolled.number, 0u);
        chat.push_back(std::string("[20:15] ") + who + ": " + rolled.line + " yay");
        ++rolls;
    };
    roll(miraSteps, "Mira", "1d20");
    roll(torSteps, "Tor", "3d6");
    roll(miraSteps, "Mira", "2d20kh1+5");
    roll(torSteps, "Tor", "4d6dl1");
    chat.push_back("[21:30] GM: new scene");
    const std::string secondTable = gmSteps.newWord();
    EXPECT_NE(secondTable, firstTable);
    chat.push_back("[21:30] GM: " + secondTable);
    miraSteps.takeTable(chat.back());
    torSteps.takeTable(chat.back());
    roll(miraSteps, "Mira", "d%");
    roll(torSteps, "Tor", "10d6!");
    roll(torSteps, "Tor", "1d8 # damage");
    const std::string miraReveal = miraSteps.reveal();
    const std::string torReveal = torSteps.reveal();
    EXPECT_TRUE(miraReveal.ends_with(" 3 rolls")) << miraReveal;
    EXPECT_TRUE(torReveal.ends_with(" 4 rolls")) << torReveal;
    chat.push_back("[23:10] Mira: " + miraReveal);
    chat.push_back("[23:11] Tor: " + torReveal);

    std::string log;
    for (const std::string& line : chat)
        log += line + "\r\n";
    const LogReport report = verifyChatLog(log);
    std::string printed;
    for (const std::string& line : report.lines)
        printed += line + "\n";
    EXPECT_EQ(report.counts.proven, rolls) << printed;
    EXPECT_EQ(report.counts.notMatching, 0u) << printed;
    EXPECT_EQ(report.counts.awaiting, 0u) << printed;
    EXPECT_EQ(report.counts.findings, 0u) << printed;
    EXPECT_EQ(report.counts.unreadable, 0u) << printed;
    EXPECT_EQ(report.exitStatus, 0) << printed;

    // The game master keeps the table; the players their spent keys.
    const KeptState gmState = gmStore.load();
    ASSERT_TRUE(gmState.table.has_value());
    EXPECT_EQ(tableLine(gmState.table->word, gmState.table->pledges), secondTable);
    EXPECT_EQ(miraStore.load().keys.size(), 1u);
    EXPECT_TRUE(miraStore.load().keys[0].revealed);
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
    EXPECT_EQ(first, pledgeLine("Mira", pledgeOf("Mira", once.keys[0].key)));
    EXPECT_EQ(once.current(), &once.keys[0]);

    const std::string second = steps.newPledge("Mira2");
    EXPECT_NE(second, first);
    const KeptState twice = KeyStore(store.folder()).load();
    ASSERT_EQ(twice.keys.size(), 2u);
    EXPECT_EQ(twice.keys[0], once.keys[0]);  // not revealed, and still kept
    EXPECT_EQ(twice.current(), &twice.keys[1]);
    EXPECT_EQ(second, pledgeLine("Mira2", pledgeOf("Mira2", twice.keys[1].key)));
    EXPECT_FALSE(twice.keys[1].word.has_value());
    EXPECT_EQ(twice.keys[1].rolls, 0u);
}

TEST(TableSteps, TheLastRollIsKeptForTheNextStart)
{
    Folder folder;
    {
        KeyStore store(folder.path());
        putExampleKey(store, true);
        TableSteps steps(store);
        steps.roll("3d6");
        steps.roll("1d20");
    }
    const KeptState state = KeyStore(folder.path()).load();
    ASSERT_NE(state.current(), nullptr);
    EXPECT_EQ(state.current()->rolls, 2u);
    EXPECT_EQ(state.current()->lastRoll, "brindice roll Mira #2 00112233: 1d20 = 13");
}

TEST(TableSteps, TheGameMastersTableIsKeptAndANewWordKeepsItsPledges)
{
    Folder folder;
    KeyStore store(folder.path());
    TableSteps steps(store);
    const std::string pasted = "[20:01] Mira: " + pledgeLine("Mira", pledgeOf("Mira", exampleKey()))
        + "\n[20:02] Tor: brindice pledge Tor 9271f3a60fdda1c38e9b4a03ee2ad856d149a41c5bd18df022eb9c39636ac179\n";
    const std::string first = steps.drawWord(pasted);
    const KeptState once = store.load();
    ASSERT_TRUE(once.table.has_value());
    EXPECT_EQ(once.table->pledges, readPledges(pasted));
    EXPECT_EQ(tableLine(once.table->word, once.table->pledges), first);

    const std::string second = steps.newWord();
    const KeptState twice = store.load();
    ASSERT_TRUE(twice.table.has_value());
    EXPECT_EQ(twice.table->pledges, once.table->pledges);
    EXPECT_NE(twice.table->word, once.table->word);
    EXPECT_EQ(tableLine(twice.table->word, twice.table->pledges), second);
    const auto found = findProtocolLine(second);
    ASSERT_TRUE(found.has_value());
    EXPECT_EQ(std::get<ReadTable>(found->line).word, twice.table->word);
}

TEST(TableSteps, RevealSpendsTheKeyUntilANewPledge)
{
    Folder folder;
    KeyStore store(folder.path());
    putExampleKey(store, true);
    TableSteps steps(store);
    steps.roll("3d6");
    EXPECT_EQ(steps.reveal(),
              "brindice reveal Mira 000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f 1 rolls");
    const KeptState spent = store.load();
    EXPECT_EQ(spent.current(), nullptr);
    ASSERT_EQ(spent.keys.size(), 1u);
    EXPECT_TRUE(spent.keys[0].revealed);

    const QByteArray before = *bytesOf(store.filePath());
    for (int i = 0; i < 3; ++i) {
        const TableSteps::Rolled rolled = steps.roll("1d20");
        EXPECT_TRUE(rolled.line.starts_with("brindice unpledged: 1d20 = ")) << rolled.line;
        EXPECT_EQ(rolled.number, 0u);
    }
    EXPECT_EQ(*bytesOf(store.filePath()), before);
    EXPECT_NE(messageOf<LineError>([&] { steps.reveal(); }).find("no key to reveal"), std::string::npos);
    EXPECT_NE(messageOf<LineError>([&] { steps.takeTable(exampleTableLine); }).find("make a new pledge"),
              std::string::npos);
    EXPECT_EQ(*bytesOf(store.filePath()), before);

    steps.newPledge("Mira");
    const KeptState renewed = store.load();
    ASSERT_EQ(renewed.keys.size(), 2u);
    EXPECT_EQ(renewed.keys[0], spent.keys[0]);
    // Unpledged until the new key takes a table line.
    EXPECT_TRUE(steps.roll("1d20").line.starts_with("brindice unpledged: "));
    TableSteps gm(store);
    steps.takeTable(gm.drawWord(pledgeLine("Mira", pledgeOf("Mira", renewed.keys[1].key))));
    const TableSteps::Rolled rolled = steps.roll("1d20");
    EXPECT_TRUE(rolled.line.starts_with("brindice roll Mira #1 ")) << rolled.line;
    EXPECT_EQ(rolled.number, 1u);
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

// A key that took no table line yet rolls unpledged, and stores nothing.
TEST(TableSteps, AKeyWithoutAWordRollsUnpledged)
{
    Folder folder;
    KeyStore store(folder.path());
    putExampleKey(store, false);
    TableSteps steps(store);
    const QByteArray before = *bytesOf(store.filePath());
    EXPECT_TRUE(steps.roll("1d20").line.starts_with("brindice unpledged: 1d20 = "));
    EXPECT_EQ(*bytesOf(store.filePath()), before);
}

// --- Refusals ------------------------------------------------------------------------

TEST(TableSteps, ARollThatCannotBeMadeUsesNoNumber)
{
    Folder folder;
    KeyStore store(folder.path());
    putExampleKey(store, true);
    TableSteps steps(store);
    const QByteArray before = *bytesOf(store.filePath());
    // Roll #1's first d2 is a 1: a division by the 0 it throws.
    EXPECT_NE(messageOf<roller::notation::NotationError>([&] { steps.roll("1/(1d2-1)"); }).find('0'),
              std::string::npos);
    // A thousand exploding d6 pass the thousand dice a roll may throw.
    EXPECT_FALSE(messageOf<roller::notation::NotationError>([&] { steps.roll("1000d6!"); }).empty());
    EXPECT_EQ(*bytesOf(store.filePath()), before);
    EXPECT_EQ(steps.roll("3d6").line, "brindice roll Mira #1 00112233: 3d6 = 5 + 6 + 4 = 15");
}

struct Refusal {
    const char* name;
    std::function<void(TableSteps&)> step;
    std::string says;  // a part of the message
};

std::string torPledgeHex()
{
    Key tor = exampleKey();
    tor[0] = 0xff;
    return toHex(pledgeOf("Tor", tor));
}

std::string otherMiraPledgeHex()
{
    Key other = exampleKey();
    other[31] = 0xff;
    return toHex(pledgeOf("Mira", other));
}

class Refused : public ::testing::TestWithParam<Refusal> {};

// Each with Mira's key at the table, two rolls made: the step is refused with
// a message, and the file is as it was, byte for byte.
TEST_P(Refused, WithAMessageAndTheFileUnchanged)
{
    Folder folder;
    KeyStore store(folder.path());
    putExampleKey(store, true);
    TableSteps steps(store);
    steps.roll("3d6");
    steps.roll("1d20");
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
    // No number was used.
    const std::string third = lineOf(store.load().keys[0], 3, "1d100");
    EXPECT_EQ(steps.roll("1d100").line, third);
}

INSTANTIATE_TEST_SUITE_P(
    TableSteps, Refused,
    ::testing::Values(
        Refusal{"notation_cut_short", [](TableSteps& s) { s.roll("3d"); }, "column 3"},
        Refusal{"notation_of_text", [](TableSteps& s) { s.roll("fireball"); }, "column 1"},
        Refusal{"too_many_dice_through_explosions", [](TableSteps& s) { s.roll("1000d6!"); }, "1000"},
        Refusal{"name_with_a_blank", [](TableSteps& s) { s.newPledge("Mi ra"); }, "'Mi ra' is not a table name"},
        Refusal{"name_too_long", [](TableSteps& s) { s.newPledge(std::string(25, 'a')); }, "1 to 24 characters"},
        Refusal{"empty_name", [](TableSteps& s) { s.newPledge(""); }, "is not a table name"},
        Refusal{"table_quoting_another_player",
                [](TableSteps& s) {
                    s.takeTable("[20:10] GM: brindice table ffeeddccbbaa99887766554433221100 Tor=" + torPledgeHex());
                },
                "does not quote Mira's pledge a52e9ef4...; it quotes Tor=" + torPledgeHex().substr(0, 8) + "..."},
        Refusal{"table_quoting_another_pledge_for_the_name",
                [](TableSteps& s) {
                    s.takeTable("brindice table ffeeddccbbaa99887766554433221100 Tor=" + torPledgeHex()
                                + " Mira=" + otherMiraPledgeHex());
                },
                "quotes another pledge for Mira, " + otherMiraPledgeHex().substr(0, 8)
                    + "..., not Mira's pledge a52e9ef4..."},
        Refusal{"table_line_without_quotes",
                [](TableSteps& s) { s.takeTable("brindice table ffeeddccbbaa99887766554433221100 thanks"); },
                "a quote NAME=PLEDGE was expected"},
        Refusal{"chat_without_a_table_line", [](TableSteps& s) { s.takeTable("[20:09] GM: is brindice table ready?"); },
                "no table line in '[20:09] GM: is brindice table ready?'"},
        Refusal{"pledge_line_for_a_table_line",
                [](TableSteps& s) { s.takeTable("brindice pledge Mira " + examplePledge); },
                "not a table line: 'brindice pledge Mira a52e9ef4"},
        Refusal{"table_line_cut_short",
                [](TableSteps& s) { s.takeTable("brindice table 00112233445566778899aabbccddee"); }, "brindice table"},
        Refusal{"pasted_text_without_pledges", [](TableSteps& s) { s.drawWord("[20:01] Mira: hello\n"); }, "pledge"}),
    testnames::byName);

TEST(TableSteps, NoWordWithoutATable)
{
    Folder folder;
    KeyStore store(folder.path());
    putExampleKey(store, true);
    TableSteps steps(store);
    const QByteArray before = *bytesOf(store.filePath());
    EXPECT_NE(messageOf<LineError>([&] { steps.newWord(); }).find("no table to draw a new word for"),
              std::string::npos);
    EXPECT_EQ(*bytesOf(store.filePath()), before);
}

TEST(KeyStore, AChangeThatThrowsOrBreaksTheRulesLeavesTheFile)
{
    Folder folder;
    KeyStore store(folder.path());
    putExampleKey(store, true);
    const QByteArray before = *bytesOf(store.filePath());
    EXPECT_THROW(store.update([](KeptState& state) {
        state.keys.clear();
        throw std::runtime_error("changed my mind");
    }),
                 std::runtime_error);
    EXPECT_THROW(store.update([](KeptState& state) { state.keys[0].name = "Mi ra"; }), TableError);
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
    KeptKey spent;
    spent.name = "Old-key_1";
    spent.key = exampleKey();
    spent.word = exampleWord;
    spent.rolls = 18446744073709551615u;  // past 2^53: kept as text
    spent.lastRoll = "brindice roll Old-key_1 #18446744073709551615 00112233: 1d20 = 1 [\xc3\xa9p\xc3\xa9"
                     "e]";
    spent.revealed = true;
    KeptKey fresh;
    fresh.name = "Mira";
    fresh.key = exampleKey();
    fresh.key[5] = 0xab;
    state.keys = {spent, fresh};
    state.table =
        KeptTable{{{"Mira", *pledgeFromHex(examplePledge)}, {"Tor", *pledgeFromHex(torPledgeHex())}}, exampleWord};
    EXPECT_EQ(store.update([&](KeptState& kept) { kept = state; }), state);
    EXPECT_EQ(KeyStore(folder.path()).load(), state);
    const KeptState loaded = store.load();
    ASSERT_NE(loaded.current(), nullptr);
    EXPECT_EQ(loaded.current()->name, "Mira");
}

// --- Two rollers at once ---------------------------------------------------------------

TEST(KeyStore, TwoStoresOnOneFolderEachReadTheOthersRolls)
{
    Folder folder;
    KeyStore first(folder.path());
    KeyStore second(folder.path());
    putExampleKey(first, true);
    TableSteps a(first);
    TableSteps b(second);
    EXPECT_EQ(a.roll("3d6").line, "brindice roll Mira #1 00112233: 3d6 = 5 + 6 + 4 = 15");
    EXPECT_EQ(b.roll("1d20").line, "brindice roll Mira #2 00112233: 1d20 = 13");
    EXPECT_EQ(a.roll("1d20").number, 3u);
    EXPECT_EQ(b.roll("1d20").number, 4u);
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
        putExampleKey(store, true);
    }
    constexpr std::uint64_t each = 40;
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
                for (std::uint64_t i = 0; i < each; ++i) {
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

    std::vector<std::pair<std::uint64_t, std::string>> lines;
    for (const auto& list : rolled) {
        for (const TableSteps::Rolled& roll : list)
            lines.emplace_back(roll.number, roll.line);
    }
    std::sort(lines.begin(), lines.end());
    ASSERT_EQ(lines.size(), 2 * each);
    for (std::size_t i = 0; i < lines.size(); ++i)
        EXPECT_EQ(lines[i].first, i + 1);
    const KeptState state = KeyStore(folder.path()).load();
    EXPECT_EQ(state.current()->rolls, 2 * each);
    EXPECT_EQ(state.current()->lastRoll, lines.back().second);

    // And every roll is proven.
    std::string log = "brindice pledge Mira " + examplePledge + "\n" + exampleTableLine + "\n";
    for (const auto& [number, line] : lines)
        log += line + "\n";
    KeyStore store(folder.path());
    log += TableSteps(store).reveal() + "\n";
    const LogReport report = verifyChatLog(log);
    EXPECT_EQ(report.counts.proven, 2 * each);
    EXPECT_EQ(report.exitStatus, 0);
}

TEST(KeyStore, ARollerInAnotherProcessIsWaitedFor)
{
    Folder folder;
    KeyStore store(folder.path());
    putExampleKey(store, true);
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
    EXPECT_TRUE(output.contains("brindice roll Mira #1 00112233: 3d6 = 5 + 6 + 4 = 15\n")) << output.toStdString();
    // Read anew after the other's turn: the next number, and nothing clobbered.
    EXPECT_EQ(rolled.line, "brindice roll Mira #2 00112233: 1d20 = 13");
    const KeptState state = store.load();
    EXPECT_EQ(state.current()->rolls, 2u);
    EXPECT_EQ(state.current()->lastRoll, rolled.line);
}

TEST(KeyStore, ALockHeldTooLongIsAClearErrorAndADeadHoldersLockIsTaken)
{
    Folder folder;
    KeyStore store(folder.path());
    putExampleKey(store, true);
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
    EXPECT_EQ(steps.roll("3d6").line, "brindice roll Mira #1 00112233: 3d6 = 5 + 6 + 4 = 15");
    EXPECT_LT(waited.elapsed(), 3000) << "the dead roller's lock was not taken at once";
}

// A roller killed while it made the lock file leaves it empty: taken once it
// is too old to be a live roller's, well before QLockFile's stale time.
TEST(KeyStore, ALockFileLeftEmptyIsTaken)
{
    Folder folder;
    KeyStore store(folder.path());
    putExampleKey(store, true);
    TableSteps steps(store);
    const QString lock = store.filePath() + ".lock";

    writeBytes(lock, {});
    QElapsedTimer waited;
    waited.start();
    EXPECT_EQ(steps.roll("3d6").line, "brindice roll Mira #1 00112233: 3d6 = 5 + 6 + 4 = 15");
    EXPECT_GE(waited.elapsed(), 1500) << "an empty lock file just made was taken at once";
    EXPECT_LT(waited.elapsed(), 4500);

    // Ten seconds old: QLockFile alone would wait until its stale time (30 seconds).
    writeEmptyFileAged(lock, 10);
    waited.restart();
    EXPECT_EQ(steps.roll("1d20").line, "brindice roll Mira #2 00112233: 1d20 = 13");
    EXPECT_LT(waited.elapsed(), 1000);
    EXPECT_FALSE(QFileInfo::exists(lock));
}

// The new file of a write cut short is removed at the next write, unread.
TEST(KeyStore, TheNewFileOfAWriteCutShortIsRemoved)
{
    Folder folder;
    KeyStore store(folder.path());
    putExampleKey(store, true);
    const QString posixLeftOver = folder.sub(".table-keys.json.Ab3xYz");
    const QString windowsLeftOver = folder.sub("table-keys.json.4242.new");
    writeBytes(posixLeftOver, "{\"version\": 1, \"keys\": [");
    writeBytes(windowsLeftOver, "{\"version\": 1, \"keys\": [");
    TableSteps steps(store);
    EXPECT_EQ(steps.roll("3d6").number, 1u);
    EXPECT_FALSE(QFileInfo::exists(posixLeftOver));
    EXPECT_FALSE(QFileInfo::exists(windowsLeftOver));
    const KeptState kept = store.load();
    EXPECT_EQ(kept.current()->rolls, 1u);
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
    std::uint64_t reported = 0;
    for (int round = 0; round < 12; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        const auto roller = startHelper("roll-loop", folder.path());
        QByteArray output = waitFor(*roller, "ready");
        QDeadlineTimer moment(static_cast<qint64>(moments() % 120));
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
            EXPECT_EQ(after.keys[i].name, before.keys[i].name);
            EXPECT_EQ(after.keys[i].key, before.keys[i].key);
            EXPECT_GE(after.keys[i].rolls, before.keys[i].rolls);
        }
        // Each key's last roll is the line of its number.
        for (const KeptKey& kept : after.keys) {
            if (kept.rolls == 0) {
                EXPECT_EQ(kept.lastRoll, "");
                continue;
            }
            ASSERT_TRUE(kept.word.has_value());
            EXPECT_EQ(kept.lastRoll, lineOf(kept, kept.rolls, "3d6"));
        }
        // Every roll the roller returned is stored.
        for (const QByteArray& line : output.split('\n')) {
            const QList<QByteArray> parts = line.split(' ');
            if (parts.size() != 2)
                continue;
            const auto kept = std::find_if(after.keys.begin(), after.keys.end(),
                                           [&](const KeptKey& k) { return toHex(k.key) == parts[0].toStdString(); });
            ASSERT_NE(kept, after.keys.end()) << "a key the roller rolled with is lost: " << line.toStdString();
            EXPECT_GE(kept->rolls, parts[1].toULongLong()) << "a roll returned is not stored: " << line.toStdString();
            ++reported;
        }
        before = after;
    }
    EXPECT_GT(reported, 0u) << "the roller never rolled before it was killed";
    // The next write removes what the kills left.
    TableSteps(store).newPledge("Kid");
    const QStringList leftOver = QDir(folder.path()).entryList({".table-keys.json.*"}, QDir::Files | QDir::Hidden);
    EXPECT_TRUE(leftOver.isEmpty()) << leftOver.join(' ').toStdString();
    const QStringList damaged = QDir(folder.path()).entryList({"*.damaged*"}, QDir::Files | QDir::Hidden);
    EXPECT_TRUE(damaged.isEmpty()) << damaged.join(' ').toStdString();
#endif
}

// --- Damaged files ---------------------------------------------------------------------------

// A store file as a roller writes it, for the damaged cases to break.
QByteArray goodFile()
{
    QTemporaryDir dir;
    KeyStore store(dir.path());
    putExampleKey(store, true);
    TableSteps(store).roll("3d6");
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
        DamagedFile{"wrong_version", [] { return replaced(goodFile(), "\"version\": 1", "\"version\": 2"); },
                    "it is of version 2, and this roller reads version 1"},
        DamagedFile{"no_version", [] { return replaced(goodFile(), "\"version\": 1", "\"versions\": 1"); },
                    "it has no \"version\""},
        DamagedFile{"key_of_62_hex_digits",
                    [] {
                        return replaced(goodFile(),
                                        "\"key\": \"000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f\"",
                                        "\"key\": \"000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e\"");
                    },
                    "key 1's \"key\" is not 64 lower-case hex digits"},
        DamagedFile{"word_in_upper_case",
                    [] {
                        return replaced(goodFile(), "\"word\": \"00112233445566778899aabbccddeeff\"",
                                        "\"word\": \"00112233445566778899AABBCCDDEEFF\"");
                    },
                    "key 1's \"word\" is not 32 lower-case hex digits"},
        DamagedFile{"rolls_as_a_number", [] { return replaced(goodFile(), "\"rolls\": \"1\"", "\"rolls\": 1"); },
                    "key 1 has no text \"rolls\""},
        DamagedFile{"rolls_past_64_bits",
                    [] { return replaced(goodFile(), "\"rolls\": \"1\"", "\"rolls\": \"18446744073709551616\""); },
                    "key 1's \"rolls\" is not a count"},
        DamagedFile{"name_against_the_rule",
                    [] { return replaced(goodFile(), "\"name\": \"Mira\"", "\"name\": \"Mi ra\""); },
                    "key 1's \"name\" is not a table name"}),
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
    putExampleKey(store, true);
    ASSERT_EQ(::chmod(QFile::encodeName(store.filePath()).constData(), 0), 0);
    const std::string message = messageOf<KeyStoreError>([&] { store.load(); });
    EXPECT_NE(message.find("could not read the table keys " + shown(store.filePath())), std::string::npos) << message;
    EXPECT_TRUE(QFileInfo::exists(store.filePath()));
    EXPECT_FALSE(QFileInfo::exists(store.filePath() + ".damaged"));
    ::chmod(QFile::encodeName(store.filePath()).constData(), 0600);
#endif
}

// --- Permissions ----------------------------------------------------------------------------

TEST(KeyStore, TheFileAndTheFolderItMakesAreTheUsersAlone)
{
#ifdef _WIN32
    GTEST_SKIP() << "on Windows the file takes the folder's permissions, which in the user's profile are the user's";
#else
    Folder folder;
    KeyStore store(folder.sub("share/brindice"));
    TableSteps(store).newPledge("Mira");
    struct stat file {};
    struct stat made {};
    ASSERT_EQ(::stat(QFile::encodeName(store.filePath()).constData(), &file), 0);
    ASSERT_EQ(::stat(QFile::encodeName(store.folder()).constData(), &made), 0);
    EXPECT_EQ(file.st_mode & 07777, 0600u);
    EXPECT_EQ(made.st_mode & 07777, 0700u);
    // Still so after another change.
    TableSteps(store).newPledge("Mira");
    ASSERT_EQ(::stat(QFile::encodeName(store.filePath()).constData(), &file), 0);
    EXPECT_EQ(file.st_mode & 07777, 0600u);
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
