// The Table window, driven as players and a game master would: pledges, the
// table line joined, rolls of dice notation, rolls in secret and their
// opening, the reveal of a key of version 1, the check of a chat log, and a
// roller that resumes after it was closed or killed. What the window makes is
// checked against the protocol's known answers, by the real checker
// (brindice-check --verify) and by the log's own check, never against the
// window's own labels alone.
#include "dice.h"
#include "dice2.h"
#include "roll_log.h"
#include "table_example.h"
#include "table_keys.h"
#include "table_lines.h"
#include "table_log.h"
#include "table_window.h"

#include "accessibility.h"
#include "frame_testing.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QLockFile>
#include <QMenu>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>

#include <memory>
#include <string>
#include <vector>

namespace {

using frame::testing::app;
using roller::Form1;
using roller::Form2;
using roller::KeptKey;
using roller::KeptState;
using roller::KeptTable;
using roller::KeyStore;
using roller::RollLog;
using roller::TableWindow;
using roller::TTable;
using namespace roller::table;

QString qs(const std::string& text)
{
    return QString::fromStdString(text);
}

// Line `i` (from 0) of the example game.
QString exampleLine(std::size_t i)
{
    QStringList lines = QString::fromLatin1(exampleGame).split(QLatin1Char('\n'));
    return lines.at(static_cast<qsizetype>(i));
}

// The example game's lines of Mira's #4 and #5 as the roller writes them, with
// the throws that the game names.
const QString miraRoll4 = QStringLiteral("brindice roll Mira #4 731d3aa4 dd728f3bcecb62e89a86c00304380722: "
                                         "4d6dl1 = [2, 4, 5, 1 dropped] = 11");
const QString miraRoll5 = QStringLiteral("brindice roll Mira #5 731d3aa4 6390e4008a800cf586277460418123e9: "
                                         "2d20kh1+5 = [6, 2 dropped] + 5 = 11");
const QString miraPledgeLine = QStringLiteral("brindice pledge Mira a224b09ff9b9bc0909e4b713dfe17f11");

// A store holding Mira's example key, joined at Ansel's word #`word` (0: not
// joined), with `next` as its next roll.
void keepExampleKey(const QString& folder, std::uint32_t word = 1, std::uint32_t next = 1)
{
    KeyStore(folder).update([&](KeptState& state) {
        KeptKey key;
        key.name = "Mira";
        key.key = exampleKey();
        key.next = next;
        if (word != 0) {
            key.gameMaster = "Ansel";
            key.word = wordOf("Ansel", exampleGameMasterKey(), word);
            key.wordNumber = word;
        }
        state.keys.push_back(key);
    });
}

// A store holding Ansel's example table at word #1, quoting Mira, before any secret roll.
void keepExampleTable(const QString& folder)
{
    KeyStore(folder).update([](KeptState& state) {
        KeptTable table;
        table.gameMaster = "Ansel";
        table.wordKey = exampleGameMasterKey();
        table.nextWord = 2;
        table.pledges = {{"Mira", *linkFromHex(examplePledgeHex)}};
        table.secretName = "Ansel-secret";
        table.secretKey = exampleSecretKey();
        state.tables.push_back(table);
    });
}

// A table line of someone else's chain, quoting Mira's example pledge.
QString foreignTableLine(const std::string& gameMaster, std::uint32_t number)
{
    return qs(tableLine(gameMaster, number, wordOf(gameMaster, keyFrom(0x40), number),
                        {{"Mira", *linkFromHex(examplePledgeHex)}}));
}

QString anselTableLine(std::uint32_t number)
{
    return qs(tableLine("Ansel", number, wordOf("Ansel", exampleGameMasterKey(), number),
                        {{"Mira", *linkFromHex(examplePledgeHex)}}));
}

// A store as the roller of version 1 left it: Mira's v1 example key at the v1
// example table, with two rolls made and no reveal.
const QByteArray version1File = "{\"version\": 1, \"keys\": [{\"name\": \"Mira\", "
                                "\"key\": \"000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f\", "
                                "\"word\": \"00112233445566778899aabbccddeeff\", \"rolls\": \"2\", "
                                "\"lastRoll\": \"brindice roll Mira #2 00112233: 1d20 = 13\", \"revealed\": false}]}\n";
const QString exampleV1Reveal =
    QStringLiteral("brindice reveal Mira 000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f 2 rolls");

QByteArray fileBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(no file)");
}

void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    ASSERT_EQ(file.write(bytes), bytes.size());
}

struct Checked {
    int exitCode = -1;
    QString out;
};

// What brindice-check --verify says of a chat log given on its standard input.
Checked checkerSays(const QString& log)
{
    QProcess checker;
    checker.start(QString::fromUtf8(BRINDICE_CHECK_PATH), {QStringLiteral("--verify")});
    checker.write(log.toUtf8());
    checker.closeWriteChannel();
    if (!checker.waitForFinished(60'000) || checker.exitStatus() != QProcess::NormalExit) {
        ADD_FAILURE() << "brindice-check did not finish (" << checker.errorString().toStdString()
                      << "): " << checker.readAllStandardError().toStdString();
        return {};
    }
    QString out = QString::fromUtf8(checker.readAllStandardOutput());
    out.remove(QLatin1Char('\r'));
    return {checker.exitCode(), out};
}

// What the log's own check says, as the window shows it: the lines, then the summary.
QString reportText(const LogReport& report)
{
    QStringList lines;
    for (const std::string& line : report.lines)
        lines << qs(line);
    for (const std::string& line : report.summary)
        lines << qs(line);
    return lines.join(QLatin1Char('\n'));
}

class TableWindowTest : public frame::testing::WindowTest {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(folder.isValid());
        createForms();
        QGuiApplication::clipboard()->clear();
        frame::setAnnouncer([this](QWidget*, const QString& text) { announced << text; });
    }

    void TearDown() override
    {
        frame::setAnnouncer({});
        frame::testing::WindowTest::TearDown();
    }

    void createForms()
    {
        app().CreateForm(Form1);
        app().CreateForm(Form2);
        app().CreateForm(RollLog);
        app().CreateForm(TableWindow);
        TableWindow->setStoreFolder(folder.path());
    }

    // A new run of the program, on the same data folder.
    void restart()
    {
        closeAll();
        app().releaseForms();
        createForms();
    }

    QString storeFile() const { return QDir(folder.path()).filePath(QLatin1String(KeyStore::fileName)); }

    // Opens the Table window as the user does, with Ctrl+T in the main window.
    TTable* openTable()
    {
        Form1->show();
        EXPECT_TRUE(QTest::qWaitForWindowActive(Form1));
        QTest::keyClick(Form1, Qt::Key_T, Qt::ControlModifier);
        EXPECT_TRUE(QTest::qWaitForWindowActive(TableWindow));
        TableWindow->setRollLog(Form1->rollLog());
        return TableWindow;
    }

    // The game master's side, as Alt+G shows it.
    TTable* openMasterSide()
    {
        TTable* window = openTable();
        QTest::keyClick(window, Qt::Key_G, Qt::AltModifier);
        EXPECT_EQ(window->sides->currentWidget(), window->masterPage);
        return window;
    }

    static void type(QLineEdit* box, const QString& text)
    {
        box->setFocus();
        box->clear();
        QTest::keyClicks(box, text);
    }

    // Rolls a notation as the user does: typed, then Enter.
    static QString rollWith(TTable* window, const QString& notation)
    {
        type(window->notationBox, notation);
        QTest::keyClick(window->notationBox, Qt::Key_Return);
        return window->rollLine->text();
    }

    static QString rollInSecret(TTable* window, const QString& notation)
    {
        type(window->secretNotationBox, notation);
        QTest::keyClick(window->secretNotationBox, Qt::Key_Return);
        return window->secretLines->toPlainText();
    }

    void closeAll()
    {
        for (QWidget* window : QApplication::topLevelWidgets())
            window->hide();
    }

    QTemporaryDir folder;
    QStringList announced;
};

// --- Opening it -------------------------------------------------------------------

TEST_F(TableWindowTest, CtrlTInTheMainWindowOpensItNotModal)
{
    TTable* window = openTable();
    ASSERT_TRUE(window->isVisible());
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Table"));
    EXPECT_FALSE(window->isModal());
    // The main window still takes input while it is open.
    EXPECT_TRUE(Form1->isEnabled());
    EXPECT_TRUE(Form1->six_side->isEnabled());
    // Without a key of version 1 there is nothing to reveal.
    EXPECT_FALSE(window->revealKey->isVisible());
    EXPECT_TRUE(frame::testing::clippedControls(window).isEmpty())
        << frame::testing::clippedControls(window).join(QLatin1Char(' ')).toStdString();
    window->sides->setCurrentIndex(1);
    EXPECT_TRUE(frame::testing::clippedControls(window).isEmpty())
        << frame::testing::clippedControls(window).join(QLatin1Char(' ')).toStdString();
    closeAll();
}

TEST_F(TableWindowTest, TheRowsContextMenuOpensIt)
{
    Form1->show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(Form1));
    QMenu* menu = Form1->showRowMenu(Form1->twenty_side, Form1->twenty_side->mapToGlobal(QPoint(0, 0)), true);
    ASSERT_NE(menu, nullptr);
    QAction* table = nullptr;
    for (QAction* action : menu->actions())
        if (action->text() == QLatin1String("&Table"))
            table = action;
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_T));
    table->trigger();
    menu->hide();
    EXPECT_TRUE(frame::testing::waitFor([] { return TableWindow->isVisible(); }));
    closeAll();
}

TEST_F(TableWindowTest, MnemonicsOfEachSideAreDistinct)
{
    TTable* window = openTable();
    for (QWidget* page : {window->playerPage, window->masterPage}) {
        QStringList keys{QStringLiteral("c")};  // Close, beside both sides
        keys << window->sides->tabText(0).mid(window->sides->tabText(0).indexOf(QLatin1Char('&')) + 1, 1).toLower();
        keys << window->sides->tabText(1).mid(window->sides->tabText(1).indexOf(QLatin1Char('&')) + 1, 1).toLower();
        for (QWidget* control : page->findChildren<QWidget*>()) {
            QString text;
            if (auto* button = qobject_cast<QPushButton*>(control))
                text = button->text();
            else if (auto* label = qobject_cast<QLabel*>(control); label && label->buddy())
                text = label->text();
            const qsizetype amp = text.indexOf(QLatin1Char('&'));
            if (amp < 0)
                continue;
            const QString key = text.mid(amp + 1, 1).toLower();
            EXPECT_FALSE(keys.contains(key)) << text.toStdString() << " repeats Alt+" << key.toStdString();
            keys << key;
        }
    }
    closeAll();
}

// A screen reader names every box: by its label (without a colon, which speech
// says as a word) or by a name of its own.
TEST_F(TableWindowTest, EveryBoxHasANameThatSpeechKeeps)
{
    TTable* window = openTable();
    QStringList labelled;
    for (QLabel* label : window->findChildren<QLabel*>()) {
        if (!label->buddy())
            continue;
        EXPECT_FALSE(label->text().contains(QLatin1Char(':'))) << label->text().toStdString();
        labelled << label->buddy()->objectName();
    }
    for (QWidget* box : window->findChildren<QWidget*>()) {
        if (!qobject_cast<QLineEdit*>(box) && !qobject_cast<QPlainTextEdit*>(box))
            continue;
        if (box->objectName().startsWith(QLatin1String("qt_")) || box->objectName().isEmpty())
            continue;
        EXPECT_TRUE(labelled.contains(box->objectName()) || !box->accessibleName().isEmpty())
            << box->objectName().toStdString() << " has no name";
        EXPECT_FALSE(box->accessibleName().contains(QLatin1Char(':'))) << box->accessibleName().toStdString();
    }
    EXPECT_EQ(window->secretLines->accessibleName(), QStringLiteral("Secret lines"));
    EXPECT_EQ(window->masterTableLine->accessibleName(), QStringLiteral("The table line"));
    closeAll();
}

// --- The player's steps --------------------------------------------------------------

TEST_F(TableWindowTest, TheExampleGamesRollsAreShownCopiedLoggedAndSpoken)
{
    keepExampleKey(folder.path());
    TTable* window = openTable();
    EXPECT_EQ(window->nameBox->text(), QStringLiteral("Mira"));
    EXPECT_EQ(window->pledgeLine->text(), miraPledgeLine);

    const QString first = rollWith(window, QStringLiteral("3d6"));
    EXPECT_EQ(first, exampleLine(1));
    EXPECT_EQ(QGuiApplication::clipboard()->text(), first);
    EXPECT_EQ(Form1->rollLog()->record(0), first);
    ASSERT_FALSE(announced.isEmpty());
    EXPECT_EQ(announced.last(), QStringLiteral("Roll 1 at the table, 3d6, total 7, copied"));
    EXPECT_EQ(window->playerMessage->text(), QStringLiteral("Roll #1 copied and added to the roll log."));
    EXPECT_EQ(rollWith(window, QStringLiteral("1d20")), exampleLine(2));

    // The next word, from the chat line that holds it.
    type(window->tableBox, QStringLiteral("[21:30] Ansel: new scene ") + exampleLine(4));
    QTest::keyClick(window->tableBox, Qt::Key_Return);
    EXPECT_EQ(window->playerMessage->text(),
              QStringLiteral("You are at Ansel's table, word #2, 731d3aa4. Roll #3 is next."));
    EXPECT_EQ(announced.last(), window->playerMessage->text());
    EXPECT_EQ(rollWith(window, QStringLiteral("1d100")), exampleLine(5));
    EXPECT_EQ(rollWith(window, QStringLiteral("4d6dl1")), miraRoll4);
    // Blanks and capitals as players type them; the record writes the canonical text.
    EXPECT_EQ(rollWith(window, QStringLiteral("2D20KH1 + 5")), miraRoll5);
    EXPECT_EQ(Form1->rollLog()->rowCount(), 5);
    // The roll log speaks it as the window did.
    EXPECT_EQ(Form1->rollLog()->data(Form1->rollLog()->index(0, 0), Qt::AccessibleTextRole).toString(),
              QStringLiteral("Roll 5 at the table, 2d20kh1+5, total 11"));
    // The focus stays in the notation box for the next roll.
    EXPECT_TRUE(window->notationBox->hasFocus());

    // The same table line again changes nothing, and says so.
    const QByteArray before = fileBytes(storeFile());
    type(window->tableBox, exampleLine(4));
    QTest::mouseClick(window->joinTable, Qt::LeftButton);
    EXPECT_EQ(window->playerMessage->text(),
              QStringLiteral("You are at Ansel's table, word #2, 731d3aa4 already. Roll #6 is next."));
    EXPECT_EQ(fileBytes(storeFile()), before);
    closeAll();
}

TEST_F(TableWindowTest, ANewPledgeIsShownAndCopiedAndJoinsATable)
{
    TTable* window = openTable();
    EXPECT_TRUE(window->nameBox->hasFocus());
    type(window->nameBox, QStringLiteral("Tam_2"));
    QTest::mouseClick(window->newPledge, Qt::LeftButton);
    const QString pledge = window->pledgeLine->text();
    ASSERT_TRUE(pledge.startsWith(QStringLiteral("brindice pledge Tam_2 ")))
        << window->playerMessage->text().toStdString();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), pledge);
    EXPECT_EQ(announced.last(), window->playerMessage->text());
    // Copy copies it again, after something else was copied.
    QGuiApplication::clipboard()->clear();
    QTest::mouseClick(window->copyPledge, Qt::LeftButton);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), pledge);
    EXPECT_EQ(announced.last(), QStringLiteral("Pledge line copied"));
    const auto read = std::get<ReadPledge>(findProtocolLine(pledge.toStdString())->line);
    EXPECT_EQ(read.pledge, pledgeOf("Tam_2", KeyStore(folder.path()).load().keys.back().key));

    // Before a table line it rolls unpledged, and asks for one.
    EXPECT_TRUE(rollWith(window, QStringLiteral("1d6")).startsWith(QStringLiteral("brindice unpledged: 1d6 = ")));
    EXPECT_TRUE(window->playerMessage->text().contains(QStringLiteral("paste the game master's table line first")))
        << window->playerMessage->text().toStdString();
    const QString table = qs(tableLine("Bo", 1, wordOf("Bo", keyFrom(0x50), 1), {{"Tam_2", read.pledge}}));
    type(window->tableBox, table);
    QTest::mouseClick(window->joinTable, Qt::LeftButton);
    EXPECT_TRUE(window->playerMessage->text().startsWith(QStringLiteral("You are at Bo's table, word #1, ")))
        << window->playerMessage->text().toStdString();
    const QString line = rollWith(window, QStringLiteral("1d20"));
    EXPECT_TRUE(line.startsWith(QStringLiteral("brindice roll Tam_2 #1 "))) << line.toStdString();
    const LogReport report =
        verifyChatLog((pledge + QLatin1Char('\n') + table + QLatin1Char('\n') + line).toStdString());
    EXPECT_EQ(report.exitStatus, 0) << reportText(report).toStdString();
    closeAll();
}

// Each refusal says why, aloud too, and leaves the store as it was.
struct Refusal {
    const char* name;
    const char* player;    // typed into the name box before New pledge; null: no pledge step
    const char* notation;  // typed and rolled; null: no roll
    QString (*table)();    // pasted and joined; null: no join
    const char* says;      // a part of the message
};

const Refusal refusals[] = {
    {"NameWithABlank", "Mi ra", nullptr, nullptr, "'Mi ra' is not a table name"},
    {"NameQuotedAsTyped", "\xC3\x84nn", nullptr, nullptr, "'\xC3\x84nn' is not a table name"},
    {"EmptyName", "", nullptr, nullptr, "1 to 24"},
    {"NameOfTwentyFiveCharacters", "abcdefghijklmnopqrstuvwxy", nullptr, nullptr, "1 to 24"},
    {"NotationCutShort", nullptr, "1d20+", nullptr, "A number or a die was expected at column 6."},
    {"NoDiceOfZero", nullptr, "0d6", nullptr, "column"},
    {"ExplosionThatNeverEnds", nullptr, "1d6!>=1", nullptr, "column"},
    {"TooManyDice", nullptr, "1001d6", nullptr, "column"},
    {"TableOfAnotherGameMaster", nullptr, nullptr, [] { return foreignTableLine("Bo", 3); },
     "The table line is Bo's, but your pledge joined Ansel's table"},
    {"WordThatDoesNotFollow", nullptr, nullptr, [] { return foreignTableLine("Ansel", 3); },
     "does not follow from the word #2 (731d3aa4...) you joined"},
    {"OlderWord", nullptr, nullptr, [] { return exampleLine(0); }, "older than the word #2 (731d3aa4...)"},
    {"WordInUpperCase", nullptr, nullptr,
     [] {
         const QString line = anselTableLine(3);
         return line.left(24) + line.mid(24, 32).toUpper() + line.mid(56);
     },
     "the word (32 lower-case hex digits) was expected at column 25"},
    {"TableOfAnotherPlayer", nullptr, nullptr,
     [] {
         return qs(tableLine("Ansel", 3, wordOf("Ansel", exampleGameMasterKey(), 3),
                             {{"Tam", pledgeOf("Tam", keyFrom(0x60))}}));
     },
     "does not quote Mira's pledge a224b09f..."},
    {"ChatWithoutATable", nullptr, nullptr, [] { return QStringLiteral("here is the table, everyone"); },
     "No table line in 'here is the table, everyone'"},
    {"TableLineOfVersion1", nullptr, nullptr,
     [] {
         return QStringLiteral("brindice table 00112233445566778899aabbccddeeff "
                               "Mira=a52e9ef4c291a3ee77433a70b87db4bd0b7f05efbea398964ed43b577d963e88");
     },
     "is a table line of version 1, which this roller no longer joins"},
};

class TableWindowRefusal : public TableWindowTest, public ::testing::WithParamInterface<Refusal> {};

// At the example game's word #2, two rolls made.
TEST_P(TableWindowRefusal, SaysWhyAndChangesNothing)
{
    const Refusal& refusal = GetParam();
    keepExampleKey(folder.path(), 2, 3);
    const QByteArray before = fileBytes(storeFile());
    TTable* window = openTable();
    const QString shownRoll = window->rollLine->text();
    announced.clear();
    if (refusal.player) {
        type(window->nameBox, QString::fromUtf8(refusal.player));
        QTest::mouseClick(window->newPledge, Qt::LeftButton);
    }
    if (refusal.notation) {
        EXPECT_EQ(rollWith(window, QString::fromUtf8(refusal.notation)), shownRoll);
    }
    if (refusal.table) {
        type(window->tableBox, refusal.table());
        QTest::mouseClick(window->joinTable, Qt::LeftButton);
    }
    EXPECT_EQ(fileBytes(storeFile()), before);
    EXPECT_TRUE(window->playerMessage->text().contains(QString::fromUtf8(refusal.says)))
        << window->playerMessage->text().toStdString();
    ASSERT_FALSE(announced.isEmpty());
    EXPECT_EQ(announced.last(), window->playerMessage->text());
    // No number was used.
    EXPECT_EQ(rollWith(window, QStringLiteral("1d100")), exampleLine(5));
    closeAll();
}

INSTANTIATE_TEST_SUITE_P(Steps, TableWindowRefusal, ::testing::ValuesIn(refusals),
                         [](const ::testing::TestParamInfo<Refusal>& info) { return std::string(info.param.name); });

TEST_F(TableWindowTest, ANotationRefusedPutsTheCursorAtItsColumn)
{
    keepExampleTable(folder.path());
    TTable* window = openTable();
    rollWith(window, QStringLiteral("1d20+"));
    EXPECT_TRUE(window->notationBox->hasFocus());
    EXPECT_EQ(window->notationBox->cursorPosition(), 5);
    window->sides->setCurrentIndex(1);
    rollInSecret(window, QStringLiteral("3d6*"));
    EXPECT_TRUE(window->secretNotationBox->hasFocus());
    EXPECT_EQ(window->secretNotationBox->cursorPosition(), 4);
    EXPECT_TRUE(window->masterMessage->text().contains(QStringLiteral("column 5")))
        << window->masterMessage->text().toStdString();
    closeAll();
}

// Fewer than 50 rolls left are counted aloud, and after roll 999 a new pledge is asked for.
TEST_F(TableWindowTest, TheRollsLeftToAPledgeAreSaidAndTheLastAsksForANewPledge)
{
    keepExampleKey(folder.path(), 1, 949);
    TTable* window = openTable();
    rollWith(window, QStringLiteral("1d20"));
    EXPECT_EQ(window->playerMessage->text(), QStringLiteral("Roll #949 copied and added to the roll log."));
    rollWith(window, QStringLiteral("1d20"));
    EXPECT_EQ(window->playerMessage->text(),
              QStringLiteral("Roll #950 copied and added to the roll log. 49 rolls are left on this pledge."));
    EXPECT_TRUE(announced.last().endsWith(QStringLiteral(", total ")
                                          + window->rollLine->text().section(QStringLiteral(" = "), -1)
                                          + QStringLiteral(", 49 rolls left on this pledge, copied")))
        << announced.last().toStdString();

    KeyStore(folder.path()).update([](KeptState& state) { state.current()->next = 998; });
    rollWith(window, QStringLiteral("1d20"));
    EXPECT_TRUE(window->playerMessage->text().endsWith(QStringLiteral(" 1 roll is left on this pledge.")))
        << window->playerMessage->text().toStdString();
    const QString last = rollWith(window, QStringLiteral("1d20"));
    EXPECT_TRUE(last.startsWith(QStringLiteral("brindice roll Mira #999 e1467a2f 75ab7d236373e2dc09cec966296762e4: ")))
        << last.toStdString();
    EXPECT_TRUE(window->playerMessage->text().endsWith(
        QStringLiteral("That was the pledge's last roll: make a new pledge for the next.")))
        << window->playerMessage->text().toStdString();
    EXPECT_TRUE(announced.last().endsWith(QStringLiteral(", the pledge's last roll, make a new pledge, copied")))
        << announced.last().toStdString();

    // No roll past it; nothing stored.
    const QByteArray before = fileBytes(storeFile());
    EXPECT_EQ(rollWith(window, QStringLiteral("1d20")), last);
    EXPECT_TRUE(window->playerMessage->text().contains(QStringLiteral("has made its 999 rolls")))
        << window->playerMessage->text().toStdString();
    EXPECT_EQ(announced.last(), window->playerMessage->text());
    EXPECT_EQ(fileBytes(storeFile()), before);

    // And on the next start.
    restart();
    window = openTable();
    EXPECT_TRUE(window->playerMessage->text().endsWith(
        QStringLiteral("It has made all its rolls: make a new pledge for the next.")))
        << window->playerMessage->text().toStdString();
    closeAll();
}

TEST_F(TableWindowTest, WithoutATableItRollsUnpledgedAndTheCheckerHasNothingToCheck)
{
    TTable* window = openTable();
    const QString line = rollWith(window, QStringLiteral("1d20+5"));
    ASSERT_TRUE(line.startsWith(QStringLiteral("brindice unpledged: 1d20+5 = "))) << line.toStdString();
    EXPECT_TRUE(announced.last().startsWith(QStringLiteral("Unpledged roll, 1d20+5, total ")))
        << announced.last().toStdString();
    const int total = line.section(QStringLiteral(" = "), -1).toInt();
    EXPECT_GE(total, 6);
    EXPECT_LE(total, 25);
    const Checked checked = checkerSays(line + QLatin1Char('\n'));
    EXPECT_EQ(checked.exitCode, 0) << checked.out.toStdString();
    EXPECT_TRUE(checked.out.startsWith(QStringLiteral("nothing to check: ") + line)) << checked.out.toStdString();
    // Nothing is kept for a roll that no key made.
    EXPECT_FALSE(QFile::exists(storeFile()));
    closeAll();
}

// Without a folder set, the keys go to the user's data folder (the test
// location of it, so that a user's own keys are never touched).
TEST_F(TableWindowTest, KeysAreKeptInTheUsersDataFolder)
{
    // CTest runs this program's scaled runs side by side, and that folder is one for all of
    // them: they take turns at it, or one removes it while another looks.
    QLockFile turn(QDir::temp().filePath(QStringLiteral("brindice-users-data-folder-test.lock")));
    ASSERT_TRUE(turn.tryLock(120000));
    QStandardPaths::setTestModeEnabled(true);
    const QString folder = KeyStore::defaultFolder();
    QDir(folder).removeRecursively();
    {
        TTable window;
        EXPECT_EQ(window.storeFolder(), folder);
        window.showTable();
        type(window.nameBox, QStringLiteral("Mira"));
        QTest::mouseClick(window.newPledge, Qt::LeftButton);
        EXPECT_TRUE(window.pledgeLine->text().startsWith(QStringLiteral("brindice pledge Mira ")))
            << window.playerMessage->text().toStdString();
        window.hide();
    }
    const KeptState kept = KeyStore(folder).load();
    ASSERT_EQ(kept.keys.size(), 1u);
    EXPECT_EQ(kept.keys[0].name, "Mira");
    EXPECT_TRUE(QFile::exists(QDir(folder).filePath(QLatin1String(KeyStore::fileName))));
    QDir(folder).removeRecursively();
    QStandardPaths::setTestModeEnabled(false);
}

// Every kind of term and modifier that players write rolls in the window, at
// the table and without one, and the table's lines are proven.
TEST_F(TableWindowTest, EveryKindOfNotationRollsAtTheTableAndWithoutOne)
{
    const QStringList notations{
        QStringLiteral("1d20+5"),          QStringLiteral("d%"),      QStringLiteral("4dF"),
        QStringLiteral("(2d6+3)*2"),       QStringLiteral("-1d4/2"),  QStringLiteral("10d6!"),
        QStringLiteral("3d6!>=5"),         QStringLiteral("5d6!!"),   QStringLiteral("4d6ro1"),
        QStringLiteral("4d6rr<=2"),        QStringLiteral("2d20r1"),  QStringLiteral("4d6dl1"),
        QStringLiteral("4d6kh3"),          QStringLiteral("2d20kl1"), QStringLiteral("4d6dh1"),
        QStringLiteral("2d20k1"),          QStringLiteral("8d10>=7"), QStringLiteral("8d10>=7f1"),
        QStringLiteral("6d6<=2"),          QStringLiteral("5d6=6"),   QStringLiteral("2d6[fire]+1d8[cold]"),
        QStringLiteral("1d20+7 # attack"),
    };
    TTable* window = openTable();
    QStringList log;
    for (const QString& notation : notations) {
        const QString line = rollWith(window, notation);
        EXPECT_TRUE(line.startsWith(QStringLiteral("brindice unpledged: ")))
            << notation.toStdString() << ": " << window->playerMessage->text().toStdString();
    }
    // Open again on a key kept at the example table; the secret rolls too.
    window->hide();
    keepExampleKey(folder.path());
    keepExampleTable(folder.path());
    window->setStoreFolder(folder.path());
    window->showTable();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    log << exampleLine(0);
    for (const QString& notation : notations) {
        const QString line = rollWith(window, notation);
        EXPECT_TRUE(line.startsWith(QStringLiteral("brindice roll Mira #")))
            << notation.toStdString() << ": " << window->playerMessage->text().toStdString();
        log << line;
    }
    window->sides->setCurrentIndex(1);
    for (const QString& notation : notations) {
        const QString line = rollInSecret(window, notation);
        EXPECT_TRUE(line.startsWith(QStringLiteral("brindice secret Ansel-secret #")))
            << notation.toStdString() << ": " << window->masterMessage->text().toStdString();
        log << line;
    }
    QTest::mouseClick(window->openSecret, Qt::LeftButton);
    log << window->secretLines->toPlainText().split(QLatin1Char('\n'));
    const LogReport report = verifyChatLog(log.join(QLatin1Char('\n')).toStdString());
    EXPECT_EQ(report.exitStatus, 0) << reportText(report).toStdString();
    EXPECT_EQ(reportText(report).count(QStringLiteral("proven: ")), 2 * notations.size())
        << reportText(report).toStdString();
    closeAll();
}

// --- The game master's steps -----------------------------------------------------------

// The example game from the game master's side: the table kept, a secret roll,
// the next word and the opening, each shown, copied, logged and spoken.
TEST_F(TableWindowTest, TheGameMastersSideThroughTheExampleGame)
{
    keepExampleTable(folder.path());
    TTable* window = openMasterSide();
    EXPECT_EQ(window->masterNameBox->text(), QStringLiteral("Ansel"));
    EXPECT_EQ(window->masterTableLine->text(), exampleLine(0));
    EXPECT_EQ(window->pledgesBox->toPlainText(), miraPledgeLine);

    EXPECT_EQ(rollInSecret(window, QStringLiteral("1d20")), exampleLine(3));
    EXPECT_EQ(QGuiApplication::clipboard()->text(), exampleLine(3));
    EXPECT_EQ(Form1->rollLog()->record(0), exampleLine(3));
    EXPECT_EQ(announced.last(), QStringLiteral("Secret roll 1, 1d20, total 16, the secret line copied"));
    EXPECT_TRUE(window->masterMessage->text().startsWith(
        QStringLiteral("Secret roll #1 gives 1d20 = 16, which the players do not see.")))
        << window->masterMessage->text().toStdString();
    EXPECT_TRUE(window->secretNotationBox->hasFocus());

    QTest::mouseClick(window->newWord, Qt::LeftButton);
    EXPECT_EQ(window->masterTableLine->text(), exampleLine(4));
    EXPECT_EQ(QGuiApplication::clipboard()->text(), exampleLine(4));
    EXPECT_EQ(window->masterMessage->text(),
              QStringLiteral("Word #2 is drawn, and its table line copied: paste it into the chat."));
    EXPECT_EQ(announced.last(), window->masterMessage->text());

    QTest::mouseClick(window->openSecret, Qt::LeftButton);
    EXPECT_EQ(window->secretLines->toPlainText(), exampleLine(8));
    EXPECT_EQ(QGuiApplication::clipboard()->text(), exampleLine(8));
    EXPECT_EQ(Form1->rollLog()->record(0), exampleLine(8));
    EXPECT_EQ(Form1->rollLog()->data(Form1->rollLog()->index(0, 0), Qt::AccessibleTextRole).toString(),
              QStringLiteral("Secret roll 1 opened, 1d20, total 16"));
    EXPECT_EQ(announced.last(), QStringLiteral("1 secret roll opened, and its roll line copied for the chat."));

    // Nothing more to open: said, and nothing stored.
    const QByteArray opened = fileBytes(storeFile());
    QTest::mouseClick(window->openSecret, Qt::LeftButton);
    EXPECT_TRUE(window->masterMessage->text().startsWith(QStringLiteral("Every secret roll is open already")))
        << window->masterMessage->text().toStdString();
    EXPECT_EQ(announced.last(), window->masterMessage->text());
    EXPECT_EQ(fileBytes(storeFile()), opened);

    // A new run shows the lines opened last, in case they never reached the chat.
    restart();
    window = openMasterSide();
    EXPECT_EQ(window->secretLines->toPlainText(), exampleLine(8));
    EXPECT_EQ(window->masterTableLine->text(), exampleLine(4));
    EXPECT_TRUE(window->masterMessage->text().contains(QStringLiteral("at word #2")))
        << window->masterMessage->text().toStdString();
    closeAll();
}

TEST_F(TableWindowTest, DrawWordStartsATableThatQuotesTheSecretRollsName)
{
    TTable* window = openMasterSide();
    type(window->masterNameBox, QStringLiteral("Ansel"));
    window->pledgesBox->setPlainText(QStringLiteral("[20:01] Mira: ") + miraPledgeLine + QStringLiteral("\nhi\n"));
    QTest::mouseClick(window->drawWord, Qt::LeftButton);
    const QString line = window->masterTableLine->text();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), line);
    EXPECT_EQ(announced.last(),
              QStringLiteral("Word #1 of a new table is drawn, and its table line copied: paste it "
                             "into the chat."));
    const KeptState kept = KeyStore(folder.path()).load();
    ASSERT_EQ(kept.tables.size(), 1u);
    EXPECT_EQ(line,
              qs(tableLine("Ansel", 1, wordOf("Ansel", kept.tables[0].wordKey, 1),
                           {{"Mira", *linkFromHex(examplePledgeHex)},
                            {"Ansel-secret", pledgeOf("Ansel-secret", kept.tables[0].secretKey)}})));
    closeAll();
}

struct MasterRefusal {
    const char* name;
    const char* gameMaster;  // in the name box
    const char* pledges;     // in the pledges box; null: the kept ones
    void (*step)(TTable*);
    const char* says;
};

void clickDrawWord(TTable* window)
{
    QTest::mouseClick(window->drawWord, Qt::LeftButton);
}

void clickNewWord(TTable* window)
{
    QTest::mouseClick(window->newWord, Qt::LeftButton);
}

void clickOpen(TTable* window)
{
    QTest::mouseClick(window->openSecret, Qt::LeftButton);
}

const MasterRefusal masterRefusals[] = {
    {"DrawWordWithoutPledges", "Ansel", "hello, all", clickDrawWord, "pledge"},
    {"DrawWordUnderANameWithABlank", "An sel", nullptr, clickDrawWord, "'An sel' is not a table name"},
    {"DrawWordUnderANameQuotedAsTyped", "\xC3\x84nsel", nullptr, clickDrawWord, "'\xC3\x84nsel' is not a table name"},
    {"PledgeUnderTheSecretRollsName", "Ansel", "brindice pledge Ansel-secret a224b09ff9b9bc0909e4b713dfe17f11",
     clickDrawWord, "the name your secret rolls go under"},
    {"NewWordUnderAnotherName", "Bo", nullptr, clickNewWord,
     "New word goes on with Ansel's table, but the name is 'Bo'"},
    {"NewWordWithAPledgeOfVersion1", "Ansel",
     "brindice pledge Tam a52e9ef4c291a3ee77433a70b87db4bd0b7f05efbea398964ed43b577d963e88", clickNewWord,
     "brindice pledge Tam"},
    {"SecretNotationOfText", "Ansel", nullptr,
     [](TTable* window) {
         window->secretNotationBox->setText(QStringLiteral("fireball"));
         QTest::mouseClick(window->secretRoll, Qt::LeftButton);
     },
     "column 1"},
    {"OpenWithoutSecretRolls", "Ansel", nullptr, clickOpen, "There is no secret roll to open"},
};

class TableWindowMasterRefusal : public TableWindowTest, public ::testing::WithParamInterface<MasterRefusal> {};

TEST_P(TableWindowMasterRefusal, SaysWhyBesideTheStepAndChangesNothing)
{
    const MasterRefusal& refusal = GetParam();
    keepExampleTable(folder.path());
    const QByteArray before = fileBytes(storeFile());
    TTable* window = openMasterSide();
    const QString shownTable = window->masterTableLine->text();
    type(window->masterNameBox, QString::fromUtf8(refusal.gameMaster));
    if (refusal.pledges)
        window->pledgesBox->setPlainText(QString::fromUtf8(refusal.pledges));
    announced.clear();
    refusal.step(window);
    EXPECT_EQ(fileBytes(storeFile()), before);
    EXPECT_EQ(window->masterTableLine->text(), shownTable);
    EXPECT_TRUE(window->masterMessage->text().contains(QString::fromUtf8(refusal.says)))
        << window->masterMessage->text().toStdString();
    ASSERT_FALSE(announced.isEmpty());
    EXPECT_EQ(announced.last(), window->masterMessage->text());
    // No number was used.
    type(window->masterNameBox, QStringLiteral("Ansel"));
    EXPECT_EQ(rollInSecret(window, QStringLiteral("1d20")), exampleLine(3));
    closeAll();
}

INSTANTIATE_TEST_SUITE_P(Steps, TableWindowMasterRefusal, ::testing::ValuesIn(masterRefusals),
                         [](const ::testing::TestParamInfo<MasterRefusal>& info) {
                             return std::string(info.param.name);
                         });

// --- A whole game ----------------------------------------------------------------------

// Three players, each with a roller of their own, and a game master, over two
// words with a secret roll: every line pasted is what a window copied, and a
// late player joins with the second word.
TEST_F(TableWindowTest, AGameOfThreePlayersAndAGameMasterWithASecretRollIsProven)
{
    std::vector<QTemporaryDir> homes(3);
    std::vector<std::unique_ptr<TTable>> players;
    const QStringList names{QStringLiteral("Mira"), QStringLiteral("Tam_2"), QStringLiteral("ash-k")};
    QStringList chat;
    for (std::size_t i = 0; i < 3; ++i) {
        auto window = std::make_unique<TTable>();
        window->setStoreFolder(homes[i].path());
        window->showTable();
        type(window->nameBox, names[static_cast<qsizetype>(i)]);
        QTest::mouseClick(window->newPledge, Qt::LeftButton);
        QTest::mouseClick(window->copyPledge, Qt::LeftButton);
        if (i < 2)
            chat << names[static_cast<qsizetype>(i)] + QStringLiteral(": ") + QGuiApplication::clipboard()->text();
        players.push_back(std::move(window));
    }
    const QString latePledge = players[2]->pledgeLine->text();
    TTable* master = openMasterSide();
    type(master->masterNameBox, QStringLiteral("Ansel"));
    master->pledgesBox->setPlainText(chat.join(QLatin1Char('\n')));
    QTest::mouseClick(master->drawWord, Qt::LeftButton);
    const QString firstTable = master->masterTableLine->text();
    ASSERT_TRUE(firstTable.startsWith(QStringLiteral("brindice table Ansel #1 ")))
        << master->masterMessage->text().toStdString();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), firstTable);
    chat << QStringLiteral("Ansel: ") + firstTable;

    int rolls = 0;
    auto playScene = [&](const QString& table, const QStringList& notations, std::size_t seated) {
        for (std::size_t i = 0; i < seated; ++i) {
            type(players[i]->tableBox, QStringLiteral("Ansel: ") + table);
            QTest::keyClick(players[i]->tableBox, Qt::Key_Return);
            EXPECT_TRUE(players[i]->playerMessage->text().startsWith(QStringLiteral("You are at Ansel's table")))
                << players[i]->playerMessage->text().toStdString();
        }
        for (const QString& notation : notations)
            for (std::size_t i = 0; i < seated; ++i) {
                rollWith(players[i].get(), notation);
                chat << QStringLiteral("(roll) ") + QGuiApplication::clipboard()->text();
                chat << QStringLiteral("nice one");
                ++rolls;
            }
    };
    playScene(firstTable, {QStringLiteral("1d20+5"), QStringLiteral("4d6dl1"), QStringLiteral("2d6+1d8+3")}, 2);
    // A hidden trap: rolled in secret, the secret line posted.
    rollInSecret(master, QStringLiteral("1d20+2"));
    chat << QStringLiteral("Ansel: ") + QGuiApplication::clipboard()->text();
    // The late player's pledge is pasted too, and the next word quotes it.
    master->pledgesBox->setPlainText(chat.join(QLatin1Char('\n')) + QStringLiteral("\nash-k: ") + latePledge);
    chat << QStringLiteral("ash-k: ") + latePledge;
    QTest::mouseClick(master->newWord, Qt::LeftButton);
    const QString secondTable = master->masterTableLine->text();
    ASSERT_TRUE(secondTable.startsWith(QStringLiteral("brindice table Ansel #2 ")))
        << master->masterMessage->text().toStdString();
    EXPECT_TRUE(secondTable.contains(QStringLiteral(" ash-k="))) << secondTable.toStdString();
    chat << QStringLiteral("Ansel: new scene ") + secondTable;
    playScene(secondTable, {QStringLiteral("2d20kh1"), QStringLiteral("10d6!"), QStringLiteral("4dF")}, 3);
    QTest::mouseClick(master->openSecret, Qt::LeftButton);
    chat << QStringLiteral("Ansel: the trap was ") + QGuiApplication::clipboard()->text();
    const QString log = chat.join(QLatin1Char('\n')) + QLatin1Char('\n');

    const Checked checked = checkerSays(log);
    EXPECT_EQ(checked.exitCode, 0) << checked.out.toStdString();
    EXPECT_EQ(checked.out.count(QStringLiteral("proven: ")), rolls + 1) << checked.out.toStdString();
    EXPECT_TRUE(checked.out.contains(QStringLiteral("(rolled in secret: "))) << checked.out.toStdString();

    master->chatLogBox->setPlainText(log);
    QTest::mouseClick(master->checkLog, Qt::LeftButton);
    const LogReport report = verifyChatLog(log.toStdString());
    EXPECT_EQ(report.exitStatus, 0);
    // The window shows the checker's lines, then its summary, and says the summary.
    EXPECT_EQ(master->verdicts->toPlainText(), reportText(report));
    EXPECT_EQ(checked.out.trimmed(), reportText(report).trimmed());
    ASSERT_FALSE(report.summary.empty());
    EXPECT_TRUE(announced.last().startsWith(qs(report.summary.front()))) << announced.last().toStdString();
    for (auto& window : players)
        window->hide();
    closeAll();
}

// The example game of the protocol, pasted: proven by "Check chat log" and by brindice-check alike.
TEST_F(TableWindowTest, CheckChatLogProvesTheExampleGame)
{
    TTable* window = openMasterSide();
    window->chatLogBox->setPlainText(QString::fromLatin1(exampleGame));
    QTest::mouseClick(window->checkLog, Qt::LeftButton);
    const QString shown = window->verdicts->toPlainText();
    EXPECT_EQ(shown.count(QStringLiteral("proven: ")), 6) << shown.toStdString();
    const Checked checked = checkerSays(QString::fromLatin1(exampleGame));
    EXPECT_EQ(checked.exitCode, 0) << checked.out.toStdString();
    EXPECT_EQ(checked.out.trimmed(), shown.trimmed());
    closeAll();
}

TEST_F(TableWindowTest, CheckChatLogFindsAForgedTotal)
{
    keepExampleKey(folder.path());
    TTable* window = openTable();
    rollWith(window, QStringLiteral("3d6"));
    const QString roll = rollWith(window, QStringLiteral("1d20"));
    ASSERT_EQ(roll, exampleLine(2));
    // The same roll with another total that a d20 can give.
    const QString forged = roll.section(QStringLiteral(" = "), 0, -2) + QStringLiteral(" = 19");
    window->sides->setCurrentIndex(1);
    window->chatLogBox->setPlainText(exampleLine(0) + QLatin1Char('\n') + exampleLine(1) + QLatin1Char('\n') + forged);
    QTest::mouseClick(window->checkLog, Qt::LeftButton);
    const QString shown = window->verdicts->toPlainText();
    EXPECT_TRUE(shown.contains(QStringLiteral("does not match: ") + forged + QStringLiteral("; the roll gives: ")))
        << shown.toStdString();
    EXPECT_TRUE(shown.contains(QStringLiteral("1d20 = 20"))) << shown.toStdString();
    closeAll();
}

TEST_F(TableWindowTest, ADamagedStoreIsKeptAsideAndTheWindowSaysWhere)
{
    const QByteArray damaged("{\"version\": 2, \"keys\": [{\"name\": \"Mira\", \"key\": \"00");
    writeFile(storeFile(), damaged);
    TTable* window = openTable();
    const QString aside = storeFile() + QStringLiteral(".damaged");
    EXPECT_TRUE(window->playerMessage->text().contains(QDir::toNativeSeparators(aside))
                || window->playerMessage->text().contains(aside))
        << window->playerMessage->text().toStdString();
    EXPECT_EQ(announced.last(), window->playerMessage->text());
    EXPECT_EQ(fileBytes(aside), damaged);
    // The next step starts a new store; the damaged one stays as it was.
    type(window->nameBox, QStringLiteral("Mira"));
    QTest::mouseClick(window->newPledge, Qt::LeftButton);
    EXPECT_TRUE(window->pledgeLine->text().startsWith(QStringLiteral("brindice pledge Mira ")));
    EXPECT_EQ(fileBytes(aside), damaged);
    closeAll();
}

// --- A key of version 1 ------------------------------------------------------------------

// A key that the roller of version 1 left is revealed from the window, and its
// reveal line is shown again, on every start, until a new pledge is made.
TEST_F(TableWindowTest, AKeyOfVersion1IsRevealedAndItsLineShownAgainUntilANewPledge)
{
    writeFile(storeFile(), version1File);
    TTable* window = openTable();
    EXPECT_TRUE(window->revealKey->isVisible());
    EXPECT_EQ(window->nameBox->text(), QStringLiteral("Mira"));
    EXPECT_TRUE(window->pledgeLine->text().isEmpty());
    EXPECT_TRUE(window->playerMessage->text().startsWith(
        QStringLiteral("Your key of version 1 for Mira is kept, with 2 rolls. Reveal it")))
        << window->playerMessage->text().toStdString();

    // No roll at a table and no new pledge with it, until it is revealed.
    EXPECT_TRUE(rollWith(window, QStringLiteral("1d20")).startsWith(QStringLiteral("brindice unpledged: ")));
    type(window->nameBox, QStringLiteral("Mira"));
    QTest::mouseClick(window->newPledge, Qt::LeftButton);
    EXPECT_TRUE(window->playerMessage->text().contains(QStringLiteral("reveal it first")))
        << window->playerMessage->text().toStdString();
    EXPECT_EQ(fileBytes(storeFile()), version1File);

    QTest::mouseClick(window->revealKey, Qt::LeftButton);
    EXPECT_EQ(window->rollLine->text(), exampleV1Reveal);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), exampleV1Reveal);
    EXPECT_EQ(announced.last(), window->playerMessage->text());
    EXPECT_EQ(fileBytes(storeFile() + QStringLiteral(".v1")), version1File);

    // The roller ends before the line is pasted: the next start shows it, and Reveal key gives it again.
    restart();
    window = openTable();
    EXPECT_EQ(window->rollLine->text(), exampleV1Reveal);
    EXPECT_TRUE(window->revealKey->isVisible());
    EXPECT_TRUE(window->playerMessage->text().startsWith(QStringLiteral("Your key of version 1 for Mira is revealed")))
        << window->playerMessage->text().toStdString();
    QGuiApplication::clipboard()->clear();
    QTest::mouseClick(window->revealKey, Qt::LeftButton);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), exampleV1Reveal);
    EXPECT_FALSE(window->playerMessage->text().contains(QStringLiteral("handed out already")));

    // The rolls of that key are proven by its reveal.
    const Checked checked =
        checkerSays(QStringLiteral("brindice table 00112233445566778899aabbccddeeff "
                                   "Mira=a52e9ef4c291a3ee77433a70b87db4bd0b7f05efbea398964ed43b577d963e88\n"
                                   "brindice roll Mira #1 00112233: 3d6 = 5 + 6 + 4 = 15\n"
                                   "brindice roll Mira #2 00112233: 1d20 = 13\n")
                    + exampleV1Reveal + QLatin1Char('\n'));
    EXPECT_EQ(checked.exitCode, 0) << checked.out.toStdString();

    // A new pledge replaces it: no reveal shown or offered any more.
    type(window->nameBox, QStringLiteral("Mira"));
    QTest::mouseClick(window->newPledge, Qt::LeftButton);
    EXPECT_TRUE(window->pledgeLine->text().startsWith(QStringLiteral("brindice pledge Mira ")))
        << window->playerMessage->text().toStdString();
    EXPECT_FALSE(window->revealKey->isVisible());
    restart();
    window = openTable();
    EXPECT_FALSE(window->revealKey->isVisible());
    EXPECT_TRUE(window->rollLine->text().isEmpty()) << window->rollLine->text().toStdString();
    EXPECT_TRUE(window->pledgeLine->text().startsWith(QStringLiteral("brindice pledge Mira ")));
    closeAll();
}

// --- Resuming ----------------------------------------------------------------------------

TEST_F(TableWindowTest, AClosedRollerResumesWithItsKeyWordAndNextNumber)
{
    keepExampleKey(folder.path());
    TTable* window = openTable();
    rollWith(window, QStringLiteral("3d6"));
    rollWith(window, QStringLiteral("1d20"));
    restart();
    window = openTable();
    EXPECT_EQ(window->nameBox->text(), QStringLiteral("Mira"));
    EXPECT_EQ(window->rollLine->text(), exampleLine(2));
    EXPECT_EQ(window->playerMessage->text(),
              QStringLiteral("Your pledge for Mira is kept, at Ansel's table, word #1, e1467a2f. Roll #2 was the "
                             "last, shown above. Roll #3 is next."));
    EXPECT_TRUE(window->notationBox->hasFocus());
    // After the next word, the rolls go on from #3.
    type(window->tableBox, exampleLine(4));
    QTest::keyClick(window->tableBox, Qt::Key_Return);
    EXPECT_EQ(rollWith(window, QStringLiteral("1d100")), exampleLine(5));
    closeAll();
}

// The roller is killed after a roll is stored and before it is shown: the
// next start shows that roll, and the numbers go on without a gap or a repeat.
TEST_F(TableWindowTest, ARollerKilledBetweenTheStoreAndTheDisplayLosesNoRoll)
{
    keepExampleKey(folder.path());
    QProcess child;
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QString::fromUtf8(BRINDICE_TABLE_CHILD_PATH),
                {folder.path(), QStringLiteral("3d6"), QStringLiteral("1d20")});
    ASSERT_TRUE(child.waitForFinished(60'000)) << child.errorString().toStdString();
    const QString said = QString::fromUtf8(child.readAll());
    // It showed its first roll, and died before it could show the second.
    EXPECT_TRUE(said.contains(QStringLiteral("shown: ") + exampleLine(1))) << said.toStdString();
    EXPECT_FALSE(said.contains(QStringLiteral("#2"))) << said.toStdString();
    EXPECT_TRUE(child.exitStatus() == QProcess::CrashExit || child.exitCode() == 9) << said.toStdString();

    TTable* window = openTable();
    EXPECT_EQ(window->rollLine->text(), exampleLine(2));
    type(window->tableBox, exampleLine(4));
    QTest::keyClick(window->tableBox, Qt::Key_Return);
    const QString third = rollWith(window, QStringLiteral("1d100"));
    EXPECT_EQ(third, exampleLine(5));
    const QString log = exampleLine(0) + QLatin1Char('\n') + exampleLine(1) + QLatin1Char('\n') + exampleLine(2)
        + QLatin1Char('\n') + exampleLine(4) + QLatin1Char('\n') + third + QLatin1Char('\n');
    const LogReport report = verifyChatLog(log.toStdString());
    EXPECT_EQ(report.exitStatus, 0) << reportText(report).toStdString();
    EXPECT_EQ(reportText(report).count(QStringLiteral("proven: ")), 3) << reportText(report).toStdString();
    closeAll();
}

// The game master's roller is killed after a secret roll is stored and before
// its secret line is shown: the next start shows that line, and the roll opens.
TEST_F(TableWindowTest, AGameMasterKilledBetweenASecretRollsStoreAndItsDisplayLosesNoLine)
{
    keepExampleTable(folder.path());
    QProcess child;
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QString::fromUtf8(BRINDICE_TABLE_CHILD_PATH), {folder.path(), QStringLiteral("secret 1d20")});
    ASSERT_TRUE(child.waitForFinished(60'000)) << child.errorString().toStdString();
    const QString said = QString::fromUtf8(child.readAll());
    EXPECT_FALSE(said.contains(QStringLiteral("shown: "))) << said.toStdString();
    EXPECT_TRUE(child.exitStatus() == QProcess::CrashExit || child.exitCode() == 9) << said.toStdString();

    TTable* window = openMasterSide();
    EXPECT_EQ(window->secretLines->toPlainText(), exampleLine(3));
    EXPECT_TRUE(window->masterMessage->text().contains(QStringLiteral("The secret line of secret roll #1 is shown")))
        << window->masterMessage->text().toStdString();
    EXPECT_TRUE(window->masterMessage->text().contains(QStringLiteral("1 secret roll is not yet opened.")))
        << window->masterMessage->text().toStdString();
    QTest::mouseClick(window->openSecret, Qt::LeftButton);
    EXPECT_EQ(window->secretLines->toPlainText(), exampleLine(8));
    closeAll();
}

}  // namespace
