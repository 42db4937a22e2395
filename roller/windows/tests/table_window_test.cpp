// The Table window, driven as players and a game master would: pledges, the
// table line, rolls of dice notation, the reveal, the check of a chat log, and
// a roller that resumes after it was closed or killed. What the window makes
// is checked by the real checker (brindice-check --verify) and by the
// engine's own check, never against the window's own labels alone.
#include "dice.h"
#include "dice2.h"
#include "roll_log.h"
#include "table_example.h"
#include "table_keys.h"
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
using roller::KeyStore;
using roller::RollLog;
using roller::TableWindow;
using roller::TTable;

QString qs(const std::string& text)
{
    return QString::fromStdString(text);
}

using roller::table::exampleKey;
using roller::table::exampleWordHex;

// A store holding Mira's example key, at the table of the example word.
void keepExampleKey(const QString& folder, std::uint64_t rolls = 0)
{
    KeyStore store(folder);
    store.update([rolls](roller::KeptState& state) {
        KeptKey key;
        key.name = "Mira";
        key.key = exampleKey();
        key.word = roller::table::wordFromHex(exampleWordHex);
        key.rolls = rolls;
        state.keys.push_back(key);
    });
}

QByteArray fileBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(no file)");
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

class TableWindowTest : public frame::testing::WindowTest {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(folder.isValid());
        app().CreateForm(Form1);
        app().CreateForm(Form2);
        app().CreateForm(RollLog);
        app().CreateForm(TableWindow);
        TableWindow->setStoreFolder(folder.path());
        QGuiApplication::clipboard()->clear();
        frame::setAnnouncer([this](QWidget*, const QString& text) { announced << text; });
    }

    void TearDown() override
    {
        frame::setAnnouncer({});
        frame::testing::WindowTest::TearDown();
    }

    QString storeFile() const { return QDir(folder.path()).filePath(QLatin1String(KeyStore::fileName)); }

    // Opens the Table window as the user does, with Ctrl+T in the main window.
    TTable* openTable()
    {
        Form1->show();
        EXPECT_TRUE(QTest::qWaitForWindowActive(Form1));
        QTest::keyClick(Form1, Qt::Key_T, Qt::ControlModifier);
        EXPECT_TRUE(QTest::qWaitForWindowActive(TableWindow));
        return TableWindow;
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

// --- The player's steps --------------------------------------------------------------

TEST_F(TableWindowTest, KnownRollsAtTheExampleTableAreShownCopiedLoggedAndSpoken)
{
    keepExampleKey(folder.path());
    TTable* window = openTable();
    window->setRollLog(Form1->rollLog());
    EXPECT_EQ(window->nameBox->text(), QStringLiteral("Mira"));
    EXPECT_EQ(window->pledgeLine->text(),
              QStringLiteral("brindice pledge Mira a52e9ef4c291a3ee77433a70b87db4bd0b7f05efbea398964ed43b577d963e88"));

    const QString first = rollWith(window, QStringLiteral("3d6"));
    EXPECT_EQ(first, QStringLiteral("brindice roll Mira #1 00112233: 3d6 = 5 + 6 + 4 = 15"));
    EXPECT_EQ(QGuiApplication::clipboard()->text(), first);
    EXPECT_EQ(Form1->rollLog()->record(0), first);
    ASSERT_FALSE(announced.isEmpty());
    EXPECT_EQ(announced.last(), QStringLiteral("Roll 1 at the table, 3d6, total 15, copied"));

    EXPECT_EQ(rollWith(window, QStringLiteral("1d20")), QStringLiteral("brindice roll Mira #2 00112233: 1d20 = 13"));
    EXPECT_EQ(rollWith(window, QStringLiteral("4d6dl1")),
              QStringLiteral("brindice roll Mira #3 00112233: 4d6dl1 = [2, 1 dropped, 5, 6] = 13"));
    // Blanks and capitals as players type them; the record writes the canonical text.
    EXPECT_EQ(rollWith(window, QStringLiteral("2D20KH1 + 5")),
              QStringLiteral("brindice roll Mira #4 00112233: 2d20kh1+5 = [18 dropped, 20] + 5 = 25"));
    EXPECT_EQ(Form1->rollLog()->rowCount(), 4);
    // The roll log speaks it as the window did.
    EXPECT_EQ(Form1->rollLog()->data(Form1->rollLog()->index(0, 0), Qt::AccessibleTextRole).toString(),
              QStringLiteral("Roll 4 at the table, 2d20kh1+5, total 25"));
    // The focus stays in the notation box for the next roll.
    EXPECT_TRUE(window->notationBox->hasFocus());
    closeAll();
}

// Each refusal says why, aloud too, and leaves the store as it was.
struct Refusal {
    const char* name;
    const char* player;    // typed into the name box before New pledge; null: no pledge step
    const char* notation;  // typed and rolled; null: no roll
    const char* table;     // pasted and joined; null: no join
    const char* says;      // a part of the message
};

const Refusal refusals[] = {
    {"NameWithABlank", "Mi ra", nullptr, nullptr, "Mi ra"},
    {"EmptyName", "", nullptr, nullptr, "1 to 24"},
    {"NameOfTwentyFiveCharacters", "abcdefghijklmnopqrstuvwxy", nullptr, nullptr, "1 to 24"},
    {"NotationCutShort", nullptr, "1d20+", nullptr, "A number or a die was expected at column 6."},
    {"NoDiceOfZero", nullptr, "0d6", nullptr, "column"},
    {"ExplosionThatNeverEnds", nullptr, "1d6!>=1", nullptr, "column"},
    {"TooManyDice", nullptr, "1001d6", nullptr, "column"},
    {"TableOfAnotherPlayer", nullptr, nullptr,
     "brindice table 00112233445566778899aabbccddeeff "
     "Tam=a52e9ef4c291a3ee77433a70b87db4bd0b7f05efbea398964ed43b577d963e88",
     "Mira"},
    {"ChatWithoutATable", nullptr, nullptr, "here is the table, everyone", "table"},
};

class TableWindowRefusal : public TableWindowTest, public ::testing::WithParamInterface<Refusal> {};

TEST_P(TableWindowRefusal, SaysWhyAndChangesNothing)
{
    const Refusal& refusal = GetParam();
    keepExampleKey(folder.path(), 2);
    const QByteArray before = fileBytes(storeFile());
    TTable* window = openTable();
    const QString shownRoll = window->rollLine->text();
    announced.clear();
    if (refusal.player) {
        // A key that has made no rolls may be pledged anew; the name rule still holds.
        KeyStore(folder.path()).update([](roller::KeptState& state) { state.keys.back().rolls = 0; });
        const QByteArray fresh = fileBytes(storeFile());
        type(window->nameBox, QString::fromUtf8(refusal.player));
        QTest::mouseClick(window->newPledge, Qt::LeftButton);
        EXPECT_EQ(fileBytes(storeFile()), fresh);
    }
    if (refusal.notation) {
        EXPECT_EQ(rollWith(window, QString::fromUtf8(refusal.notation)), shownRoll);
        EXPECT_EQ(fileBytes(storeFile()), before);
    }
    if (refusal.table) {
        type(window->tableBox, QString::fromUtf8(refusal.table));
        QTest::mouseClick(window->joinTable, Qt::LeftButton);
        EXPECT_EQ(fileBytes(storeFile()), before);
    }
    EXPECT_TRUE(window->playerMessage->text().contains(QString::fromUtf8(refusal.says)))
        << window->playerMessage->text().toStdString();
    ASSERT_FALSE(announced.isEmpty());
    EXPECT_EQ(announced.last(), window->playerMessage->text());
    closeAll();
}

INSTANTIATE_TEST_SUITE_P(Steps, TableWindowRefusal, ::testing::ValuesIn(refusals),
                         [](const ::testing::TestParamInfo<Refusal>& info) { return std::string(info.param.name); });

TEST_F(TableWindowTest, ANotationRefusedPutsTheCursorAtItsColumn)
{
    TTable* window = openTable();
    rollWith(window, QStringLiteral("1d20+"));
    EXPECT_TRUE(window->notationBox->hasFocus());
    EXPECT_EQ(window->notationBox->cursorPosition(), 5);
    closeAll();
}

TEST_F(TableWindowTest, AKeyWithRollsIsRevealedBeforeANewPledge)
{
    keepExampleKey(folder.path(), 3);
    const QByteArray before = fileBytes(storeFile());
    TTable* window = openTable();
    type(window->nameBox, QStringLiteral("Tam"));
    QTest::mouseClick(window->newPledge, Qt::LeftButton);
    EXPECT_TRUE(window->playerMessage->text().contains(QStringLiteral("reveal it first")))
        << window->playerMessage->text().toStdString();
    EXPECT_EQ(fileBytes(storeFile()), before);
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
    const roller::KeptState kept = KeyStore(folder).load();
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
    // Open again on a key kept at the example table.
    window->hide();
    keepExampleKey(folder.path());
    window->setStoreFolder(folder.path());
    window->showTable();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    log << QStringLiteral("brindice table 00112233445566778899aabbccddeeff "
                          "Mira=a52e9ef4c291a3ee77433a70b87db4bd0b7f05efbea398964ed43b577d963e88");
    for (const QString& notation : notations) {
        const QString line = rollWith(window, notation);
        EXPECT_TRUE(line.startsWith(QStringLiteral("brindice roll Mira #")))
            << notation.toStdString() << ": " << window->playerMessage->text().toStdString();
        log << line;
    }
    QTest::mouseClick(window->revealKey, Qt::LeftButton);
    log << window->rollLine->text();
    const roller::table::LogReport report = roller::table::verifyChatLog(log.join(QLatin1Char('\n')).toStdString());
    EXPECT_EQ(report.exitStatus, 0) << log.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(report.counts.proven, static_cast<std::size_t>(notations.size()));
    closeAll();
}

// --- A whole game ----------------------------------------------------------------------

// Three players, each with a roller of their own, and a game master, over two
// words: every line they paste is what their windows copied.
TEST_F(TableWindowTest, AGameOfThreePlayersOverTwoWordsIsProvenByTheCheckerAndByCheckChatLog)
{
    std::vector<QTemporaryDir> homes(4);
    std::vector<std::unique_ptr<TTable>> players;
    const QStringList names{QStringLiteral("Mira"), QStringLiteral("Tam_2"), QStringLiteral("ash-k")};
    QStringList chat;
    for (int i = 0; i < 3; ++i) {
        auto window = std::make_unique<TTable>();
        window->setStoreFolder(homes[static_cast<std::size_t>(i)].path());
        window->showTable();
        type(window->nameBox, names[i]);
        QTest::mouseClick(window->newPledge, Qt::LeftButton);
        QTest::mouseClick(window->copyPledge, Qt::LeftButton);
        chat << names[i] + QStringLiteral(": ") + QGuiApplication::clipboard()->text();
        players.push_back(std::move(window));
    }
    TTable* master = openTable();
    master->setStoreFolder(homes[3].path());
    master->sides->setCurrentIndex(1);
    master->pledgesBox->setPlainText(chat.join(QLatin1Char('\n')));
    QTest::mouseClick(master->drawWord, Qt::LeftButton);
    const QString firstTable = master->masterTableLine->text();
    ASSERT_TRUE(firstTable.startsWith(QStringLiteral("brindice table ")))
        << master->masterMessage->text().toStdString();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), firstTable);
    chat << QStringLiteral("GM: ") + firstTable;

    const QStringList scene1{QStringLiteral("1d20+5"), QStringLiteral("4d6dl1"), QStringLiteral("2d6+1d8+3")};
    const QStringList scene2{QStringLiteral("2d20kh1"), QStringLiteral("10d6!"), QStringLiteral("4dF")};
    auto playScene = [&](const QString& table, const QStringList& notations) {
        for (auto& window : players) {
            type(window->tableBox, table);
            QTest::keyClick(window->tableBox, Qt::Key_Return);
            EXPECT_TRUE(window->playerMessage->text().contains(QStringLiteral("You are at the table")))
                << window->playerMessage->text().toStdString();
        }
        for (const QString& notation : notations)
            for (auto& window : players) {
                rollWith(window.get(), notation);
                chat << QStringLiteral("(roll) ") + QGuiApplication::clipboard()->text();
                chat << QStringLiteral("nice one");
            }
    };
    playScene(firstTable, scene1);
    QTest::mouseClick(master->newWord, Qt::LeftButton);
    const QString secondTable = master->masterTableLine->text();
    ASSERT_NE(secondTable, firstTable);
    chat << QStringLiteral("GM: new scene ") + secondTable;
    playScene(secondTable, scene2);
    for (auto& window : players) {
        QTest::mouseClick(window->revealKey, Qt::LeftButton);
        ASSERT_TRUE(window->rollLine->text().startsWith(QStringLiteral("brindice reveal ")));
        EXPECT_TRUE(window->rollLine->text().endsWith(QStringLiteral(" 6 rolls")));
        chat << QGuiApplication::clipboard()->text();
    }
    const QString log = chat.join(QLatin1Char('\n')) + QLatin1Char('\n');

    const Checked checked = checkerSays(log);
    EXPECT_EQ(checked.exitCode, 0) << checked.out.toStdString();
    EXPECT_EQ(checked.out.count(QStringLiteral("proven: ")), 18) << checked.out.toStdString();

    master->chatLogBox->setPlainText(log);
    QTest::mouseClick(master->checkLog, Qt::LeftButton);
    const roller::table::LogReport report = roller::table::verifyChatLog(log.toStdString());
    EXPECT_EQ(report.exitStatus, 0);
    EXPECT_EQ(report.counts.proven, 18u);
    // The window shows the checker's lines, then its summary, and says the summary.
    QString shown;
    for (const std::string& line : report.lines)
        shown += qs(line) + QLatin1Char('\n');
    for (const std::string& line : report.summary)
        shown += qs(line) + QLatin1Char('\n');
    shown.chop(1);
    EXPECT_EQ(master->verdicts->toPlainText(), shown);
    EXPECT_EQ(checked.out.trimmed(), shown.trimmed());
    ASSERT_FALSE(report.summary.empty());
    EXPECT_TRUE(announced.last().startsWith(qs(report.summary.front()))) << announced.last().toStdString();

    // After the reveal the key is spent: there is no pledge to copy, and the next roll is unpledged.
    EXPECT_TRUE(players[0]->pledgeLine->text().isEmpty());
    EXPECT_TRUE(rollWith(players[0].get(), QStringLiteral("1d6")).startsWith(QStringLiteral("brindice unpledged: ")));
    EXPECT_FALSE(players[0]->playerMessage->text().contains(QStringLiteral("table line first")))
        << players[0]->playerMessage->text().toStdString();
    for (auto& window : players)
        window->hide();
    closeAll();
}

TEST_F(TableWindowTest, CheckChatLogFindsAForgedTotal)
{
    keepExampleKey(folder.path());
    TTable* window = openTable();
    const QString roll = rollWith(window, QStringLiteral("1d20"));
    QTest::mouseClick(window->revealKey, Qt::LeftButton);
    const QString reveal = window->rollLine->text();
    // The same roll with another total that a d20 can give.
    const int total = roll.section(QStringLiteral(" = "), -1).toInt();
    const QString forged =
        roll.section(QStringLiteral(" = "), 0, -2) + QStringLiteral(" = ") + QString::number(total % 20 + 1);
    window->sides->setCurrentIndex(1);
    window->chatLogBox->setPlainText(
        QStringLiteral("brindice table 00112233445566778899aabbccddeeff "
                       "Mira=a52e9ef4c291a3ee77433a70b87db4bd0b7f05efbea398964ed43b577d963e88\n")
        + forged + QLatin1Char('\n') + reveal);
    QTest::mouseClick(window->checkLog, Qt::LeftButton);
    EXPECT_TRUE(window->verdicts->toPlainText().startsWith(QStringLiteral("does not match: ") + forged
                                                           + QStringLiteral("; the key gives: ") + roll))
        << window->verdicts->toPlainText().toStdString();
    closeAll();
}

TEST_F(TableWindowTest, ADamagedStoreIsKeptAsideAndTheWindowSaysWhere)
{
    QFile file(storeFile());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("{\"version\": 1, \"keys\": [{\"name\": \"Mira\", \"key\": \"00");
    file.close();
    TTable* window = openTable();
    const QString aside = storeFile() + QStringLiteral(".damaged");
    EXPECT_TRUE(window->playerMessage->text().contains(QDir::toNativeSeparators(aside))
                || window->playerMessage->text().contains(aside))
        << window->playerMessage->text().toStdString();
    EXPECT_EQ(announced.last(), window->playerMessage->text());
    EXPECT_EQ(fileBytes(aside), QByteArray("{\"version\": 1, \"keys\": [{\"name\": \"Mira\", \"key\": \"00"));
    // The next step starts a new store; the damaged one stays as it was.
    type(window->nameBox, QStringLiteral("Mira"));
    QTest::mouseClick(window->newPledge, Qt::LeftButton);
    EXPECT_TRUE(window->pledgeLine->text().startsWith(QStringLiteral("brindice pledge Mira ")));
    EXPECT_EQ(fileBytes(aside), QByteArray("{\"version\": 1, \"keys\": [{\"name\": \"Mira\", \"key\": \"00"));
    closeAll();
}

// --- Resuming ----------------------------------------------------------------------------

TEST_F(TableWindowTest, AClosedRollerResumesWithItsKeyWordAndNextNumber)
{
    keepExampleKey(folder.path());
    TTable* window = openTable();
    rollWith(window, QStringLiteral("3d6"));
    rollWith(window, QStringLiteral("1d20"));
    closeAll();
    app().releaseForms();

    // A new run of the program, on the same data folder.
    app().CreateForm(Form1);
    app().CreateForm(TableWindow);
    TableWindow->setStoreFolder(folder.path());
    window = openTable();
    EXPECT_EQ(window->nameBox->text(), QStringLiteral("Mira"));
    EXPECT_EQ(window->rollLine->text(), QStringLiteral("brindice roll Mira #2 00112233: 1d20 = 13"));
    EXPECT_TRUE(window->playerMessage->text().contains(QStringLiteral("Roll #3 is next")))
        << window->playerMessage->text().toStdString();
    EXPECT_TRUE(window->notationBox->hasFocus());
    EXPECT_EQ(rollWith(window, QStringLiteral("4d6dl1")),
              QStringLiteral("brindice roll Mira #3 00112233: 4d6dl1 = [2, 1 dropped, 5, 6] = 13"));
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
    EXPECT_TRUE(said.contains(QStringLiteral("shown: brindice roll Mira #1 00112233: 3d6 = 5 + 6 + 4 = 15")))
        << said.toStdString();
    EXPECT_FALSE(said.contains(QStringLiteral("#2"))) << said.toStdString();
    EXPECT_TRUE(child.exitStatus() == QProcess::CrashExit || child.exitCode() == 9) << said.toStdString();

    TTable* window = openTable();
    EXPECT_EQ(window->rollLine->text(), QStringLiteral("brindice roll Mira #2 00112233: 1d20 = 13"));
    const QString third = rollWith(window, QStringLiteral("4d6dl1"));
    EXPECT_EQ(third, QStringLiteral("brindice roll Mira #3 00112233: 4d6dl1 = [2, 1 dropped, 5, 6] = 13"));
    QTest::mouseClick(window->revealKey, Qt::LeftButton);
    const QString log = QStringLiteral("brindice table 00112233445566778899aabbccddeeff "
                                       "Mira=a52e9ef4c291a3ee77433a70b87db4bd0b7f05efbea398964ed43b577d963e88\n"
                                       "brindice roll Mira #1 00112233: 3d6 = 5 + 6 + 4 = 15\n"
                                       "brindice roll Mira #2 00112233: 1d20 = 13\n")
        + third + QLatin1Char('\n') + QGuiApplication::clipboard()->text() + QLatin1Char('\n');
    const roller::table::LogReport report = roller::table::verifyChatLog(log.toStdString());
    EXPECT_EQ(report.exitStatus, 0) << log.toStdString();
    EXPECT_EQ(report.counts.proven, 3u);
    closeAll();
}

}  // namespace
