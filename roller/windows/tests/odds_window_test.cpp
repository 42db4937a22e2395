// The Odds window, driven as a user would: opened from the main window's
// shortcut and row menus and from the Table window's shortcut and buttons,
// the notation typed and its known answers shown and said, the target, the
// refusals with their column, the chart and the table as assistive
// technology meets them, and the odds worked out off the event thread, with
// answers that come too late dropped.
#include "dice.h"
#include "dice2.h"
#include "odds_chart.h"
#include "odds_window.h"
#include "roll_log.h"
#include "table_window.h"

#include "accessibility.h"
#include "frame_testing.h"

#include <QAccessible>
#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QFont>
#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <ostream>
#include <string>
#include <thread>
#include <tuple>
#include <utility>
#include <vector>

namespace {

using frame::testing::app;
using roller::Form1;
using roller::Form2;
using roller::OddsChart;
using roller::OddsTableModel;
using roller::OddsWindow;
using roller::RollLog;
using roller::TableWindow;
using roller::TOdds;
namespace notation = roller::notation;

class OddsWindowTest : public frame::testing::WindowTest {
protected:
    void SetUp() override
    {
        app().CreateForm(Form1);
        app().CreateForm(Form2);
        app().CreateForm(RollLog);
        app().CreateForm(TableWindow);
        app().CreateForm(OddsWindow);
        TableWindow->setStoreFolder(folder.path());
        frame::setAnnouncer([this](QWidget* context, const QString& text) {
            if (context && context->window() == OddsWindow)
                announced << text;
        });
    }

    void TearDown() override
    {
        frame::setAnnouncer({});
        frame::testing::WindowTest::TearDown();
    }

    void showMainWindow()
    {
        Form1->show();
        ASSERT_TRUE(QTest::qWaitForWindowActive(Form1));
    }

    // Ctrl+D in the main window, as the keyboard sends it.
    TOdds* openOdds()
    {
        showMainWindow();
        QTest::keyClick(Form1->windowHandle(), Qt::Key_D, Qt::ControlModifier);
        EXPECT_TRUE(QTest::qWaitForWindowActive(OddsWindow));
        return OddsWindow;
    }

    // Types into a box as the keyboard does, after selecting what it holds. A
    // character of two UTF-16 units goes in one key event, as a keyboard sends it.
    static void type(QLineEdit* box, const QString& text)
    {
        box->setFocus();
        box->selectAll();
        if (text.isEmpty())
            QTest::keyClick(box, Qt::Key_Backspace);
        for (qsizetype i = 0; i < text.size(); ++i) {
            if (text.at(i).isHighSurrogate() && i + 1 < text.size()) {
                QTest::sendKeyEvent(QTest::Click, box, Qt::Key_unknown, text.mid(i, 2), Qt::NoModifier);
                ++i;
            } else {
                QTest::keyClicks(box, text.mid(i, 1));
            }
        }
    }

    // Waits until the window shows the odds of `typed`, by its canonical text.
    static bool settled(const QString& typed)
    {
        const std::string canonical = notation::Notation::parse(typed.toStdString()).text();
        return frame::testing::waitFor([&] {
            const roller::ShownOdds* shown = OddsWindow->shown();
            return shown && shown->notation == canonical;
        });
    }

    // The next thing the window said that the test has not heard yet, waiting for it.
    QString nextSaid()
    {
        if (!frame::testing::waitFor([&] { return announced.size() > heard; }))
            return QStringLiteral("(nothing said)");
        return announced.at(heard++);
    }

    QString cell(std::int64_t total, int column) const
    {
        const auto* model = static_cast<const OddsTableModel*>(OddsWindow->totals->model());
        const int row = model->rowOf(total);
        return row < 0 ? QString() : model->index(row, column).data().toString();
    }

    void closeAll()
    {
        for (QWidget* window : QApplication::topLevelWidgets())
            window->hide();
    }

    QTemporaryDir folder;
    QStringList announced;
    qsizetype heard = 0;  // of `announced`
};

// --- Opening it ---------------------------------------------------------------------

TEST_F(OddsWindowTest, CtrlDOpensItNotModalWithItsControlsInTabOrder)
{
    EXPECT_FALSE(OddsWindow->isVisible());
    TOdds* window = openOdds();
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Odds"));
    EXPECT_FALSE(window->isModal());
    EXPECT_TRUE(Form1->isEnabled());
    EXPECT_EQ(QApplication::focusWidget(), window->notationBox);
    EXPECT_EQ(QAccessible::queryAccessibleInterface(window)->role(), QAccessible::Dialog);
    EXPECT_EQ(frame::testing::clippedControls(window), QStringList{});
    EXPECT_EQ(window->summaryText(),
              QStringLiteral("Type a notation, such as 3d6, 2d20kh1+5 or 4d6dl1, to see its odds."));
    // Tab goes through the boxes, the chart and the table to Close, and round again.
    const std::vector<QWidget*> order{window->targetBox, window->chart, window->totals, window->closeButton,
                                      window->notationBox};
    for (QWidget* next : order) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        EXPECT_EQ(QApplication::focusWidget(), next) << next->objectName().toStdString();
    }
    // Each box is reached by its label's mnemonic, and the labels have no colon for speech to say.
    for (auto [key, box] : {std::pair{Qt::Key_T, static_cast<QWidget*>(window->targetBox)},
                            std::pair{Qt::Key_L, static_cast<QWidget*>(window->totals)},
                            std::pair{Qt::Key_N, static_cast<QWidget*>(window->notationBox)}}) {
        frame::testing::pressAlt(window, key);
        EXPECT_EQ(QApplication::focusWidget(), box) << box->objectName().toStdString();
    }
    for (const QLabel* label : window->findChildren<QLabel*>())
        EXPECT_FALSE(label->text().contains(QLatin1Char(':'))) << label->text().toStdString();
    // Esc closes it; the main window goes on.
    QTest::keyClick(window->windowHandle(), Qt::Key_Escape);
    EXPECT_TRUE(frame::testing::waitFor([&] { return !window->isVisible(); }));
    EXPECT_TRUE(Form1->isVisible());
    closeAll();
}

TEST_F(OddsWindowTest, CtrlDOpensItAsItStandsFromTheMainWindowAndTheTableWindow)
{
    TOdds* window = openOdds();
    type(window->notationBox, QStringLiteral("4d6dl1"));
    ASSERT_TRUE(settled(QStringLiteral("4d6dl1")));
    window->hide();

    // From the Table window, with the focus in its notation box.
    Form1->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(Form1));
    QTest::keyClick(Form1, Qt::Key_T, Qt::ControlModifier);
    ASSERT_TRUE(QTest::qWaitForWindowActive(TableWindow));
    TableWindow->notationBox->setFocus();
    QTest::keyClick(TableWindow->windowHandle(), Qt::Key_D, Qt::ControlModifier);
    ASSERT_TRUE(QTest::qWaitForWindowActive(OddsWindow));
    EXPECT_EQ(window->notationBox->text(), QStringLiteral("4d6dl1"));
    ASSERT_NE(window->shown(), nullptr);
    EXPECT_EQ(window->shown()->notation, "4d6dl1");
    // Again from the main window, while it is open: the same window, in front.
    QTest::keyClick(Form1->windowHandle(), Qt::Key_D, Qt::ControlModifier);
    ASSERT_TRUE(QTest::qWaitForWindowActive(OddsWindow));
    EXPECT_EQ(window->notationBox->text(), QStringLiteral("4d6dl1"));
    EXPECT_EQ(Form1->oddsAction()->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_D));
    closeAll();
}

// A row's "Odds" opens the window on the row's count and die, read as the row
// reads it; a count that a notation cannot take opens it on that text with
// its refusal. The row is not touched, and nothing is rolled.
struct RowCase {
    const char* name;
    roller::DieKind kind;
    const char* count;
    const char* notation;  // as the box shows it
    const char* refusal;   // empty: the odds are shown
};

const RowCase rowCases[] = {
    {"ThreeD6", roller::DieKind::six_side, "3", "3d6", ""},
    {"HexadecimalCount", roller::DieKind::eight_side, "$A", "10d8", ""},
    {"BlanksAndSign", roller::DieKind::twenty_side, " +2", "2d20", ""},
    {"TrailingBlank", roller::DieKind::twenty_side, "2 ", "2 d20", "'2 ' is not a valid integer value."},
    {"Thousand", roller::DieKind::hund_side, "1000", "1000d100", ""},
    {"Zero", roller::DieKind::six_side, "0", "0d6", "A count of 1 to 1000 dice was expected at column 1."},
    {"Negative", roller::DieKind::six_side, "-5", "-5d6", "A count of 1 to 1000 dice was expected at column 1."},
    {"AboveAThousand", roller::DieKind::hund_side, "2000", "2000d100",
     "A count of 1 to 1000 dice was expected at column 1."},
    {"NotANumber", roller::DieKind::four_side, "abc", "abcd4", "'abc' is not a valid integer value."},
    {"NotAWholeNumber", roller::DieKind::twelve_side, "1.5", "1.5d12", "'1.5' is not a valid integer value."},
    {"ANotationInTheCountBox", roller::DieKind::ten_side, "2d6+1", "2d6+1d10", "'2d6+1' is not a valid integer value."},
};

class OddsFromARow : public OddsWindowTest, public ::testing::WithParamInterface<RowCase> {};

TEST_P(OddsFromARow, OpensOnItsCountAndDie)
{
    const RowCase& c = GetParam();
    frame::testing::ErrorRecorder errors;
    showMainWindow();
    QPushButton* button = nullptr;
    QComboBox* count = nullptr;
    QLabel* outcome = nullptr;
    for (auto [kind, b, n, o] :
         {std::tuple{roller::DieKind::four_side, Form1->four_side, Form1->fourside, Form1->fourroll},
          std::tuple{roller::DieKind::six_side, Form1->six_side, Form1->sixside, Form1->sixroll},
          std::tuple{roller::DieKind::eight_side, Form1->eight_side, Form1->eightside, Form1->eightroll},
          std::tuple{roller::DieKind::ten_side, Form1->ten_side, Form1->tenside, Form1->tenroll},
          std::tuple{roller::DieKind::twelve_side, Form1->twelve_side, Form1->twelveside, Form1->twelveroll},
          std::tuple{roller::DieKind::twenty_side, Form1->twenty_side, Form1->twentyside, Form1->twentyroll},
          std::tuple{roller::DieKind::hund_side, Form1->hund_side, Form1->hundside, Form1->hundroll}}) {
        if (kind == c.kind) {
            button = b;
            count = n;
            outcome = o;
        }
    }
    ASSERT_NE(button, nullptr);
    count->setEditText(QString::fromUtf8(c.count));
    const QString outcomeBefore = outcome->text();
    const QString tipBefore = outcome->toolTip();

    // From the keyboard, on the row's button: the Menu key, then O.
    button->setFocus();
    QTest::keyClick(Form1->windowHandle(), Qt::Key_Menu);
    QMenu* menu = nullptr;
    ASSERT_TRUE(frame::testing::waitFor([&] {
        menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        return menu && menu->isVisible();
    }));
    QStringList texts;
    for (QAction* action : menu->actions())
        texts << action->text();
    EXPECT_EQ(texts.last(), QStringLiteral("&Odds"));
    QTest::keyClick(menu, Qt::Key_O);
    // In front, once the menu has closed, with the focus in its notation box.
    ASSERT_TRUE(frame::testing::waitFor([] { return OddsWindow->isVisible(); }));
    ASSERT_TRUE(QTest::qWaitForWindowActive(OddsWindow));
    EXPECT_EQ(QApplication::focusWidget(), OddsWindow->notationBox);

    EXPECT_EQ(OddsWindow->notationBox->text(), QString::fromUtf8(c.notation));
    if (*c.refusal == '\0') {
        ASSERT_TRUE(settled(QString::fromUtf8(c.notation)));
        EXPECT_TRUE(OddsWindow->refusal().isEmpty()) << OddsWindow->refusal().toStdString();
        EXPECT_EQ(nextSaid().left(static_cast<qsizetype>(std::strlen(c.notation)) + 7),
                  QString::fromUtf8(c.notation) + QStringLiteral(", mean "));
    } else {
        ASSERT_TRUE(frame::testing::waitFor([] { return !OddsWindow->refusal().isEmpty(); }));
        EXPECT_EQ(OddsWindow->refusal(), QString::fromUtf8(c.refusal));
        EXPECT_EQ(OddsWindow->summaryText(), QString::fromUtf8(c.refusal));
        EXPECT_EQ(OddsWindow->shown(), nullptr);
        EXPECT_EQ(OddsWindow->totals->model()->rowCount(), 0);
        EXPECT_EQ(nextSaid(), QString::fromUtf8(c.refusal));
        // The cursor at the refusal's column.
        EXPECT_EQ(OddsWindow->notationBox->cursorPosition(), 0);
    }
    // The row as it was: nothing rolled, nothing refused in the error box.
    EXPECT_EQ(count->currentText(), QString::fromUtf8(c.count));
    EXPECT_EQ(outcome->text(), outcomeBefore);
    EXPECT_EQ(outcome->toolTip(), tipBefore);
    EXPECT_EQ(Form1->rollLog()->rowCount(), 0);
    EXPECT_TRUE(errors.shown().empty());
    closeAll();
}

void PrintTo(const RowCase& c, std::ostream* out)
{
    *out << c.name;
}

INSTANTIATE_TEST_SUITE_P(Counts, OddsFromARow, ::testing::ValuesIn(rowCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(OddsWindowTest, TheTableWindowsButtonsOpenItOnTheirNotationBox)
{
    showMainWindow();
    QTest::keyClick(Form1->windowHandle(), Qt::Key_T, Qt::ControlModifier);
    ASSERT_TRUE(QTest::qWaitForWindowActive(TableWindow));
    EXPECT_EQ(frame::testing::clippedControls(TableWindow), QStringList{});
    // The player's side: Alt+D, beside the notation box.
    type(TableWindow->notationBox, QStringLiteral("2d20kh1+5"));
    frame::testing::pressAlt(TableWindow, Qt::Key_D);
    ASSERT_TRUE(frame::testing::waitFor([] { return OddsWindow->isVisible(); }));
    EXPECT_EQ(OddsWindow->notationBox->text(), QStringLiteral("2d20kh1+5"));
    ASSERT_TRUE(settled(QStringLiteral("2d20kh1+5")));
    // Nothing was rolled.
    EXPECT_TRUE(TableWindow->rollLine->text().isEmpty());

    // The game master's side, clicked; a text it refuses opens with its refusal.
    TableWindow->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(TableWindow));
    TableWindow->sides->setCurrentWidget(TableWindow->masterPage);
    EXPECT_EQ(frame::testing::clippedControls(TableWindow), QStringList{});
    TableWindow->secretNotationBox->setText(QStringLiteral("4d6dl1 + "));
    frame::testing::clickAsUser(TableWindow->secretOddsButton);
    ASSERT_TRUE(frame::testing::waitFor([] { return !OddsWindow->refusal().isEmpty(); }));
    EXPECT_EQ(OddsWindow->notationBox->text(), QStringLiteral("4d6dl1 + "));
    EXPECT_EQ(OddsWindow->refusal(), QStringLiteral("A number or a die was expected at column 10."));
    EXPECT_EQ(OddsWindow->notationBox->cursorPosition(), 9);
    TableWindow->secretNotationBox->setText(QStringLiteral("4d6dl1"));
    frame::testing::clickAsUser(TableWindow->secretOddsButton);
    ASSERT_TRUE(settled(QStringLiteral("4d6dl1")));
    EXPECT_TRUE(TableWindow->secretLines->toPlainText().isEmpty());
    closeAll();
}

// --- What it shows and says -------------------------------------------------------------

// The known answers, typed, with their target: shown in the summary and the
// table, and said once typing pauses.
struct Known {
    const char* name;
    const char* notation;
    const char* target;
    const char* summary;
    std::int64_t total;  // a row of the table: its probability, at least and at most
    const char* row[3];
    const char* said;
};

const Known knownAnswers[] = {
    // 3d6: mean 21/2, 15 or more 5/54.
    {"ThreeD6",
     "3d6",
     "15",
     "Mean 10.5000, standard deviation 2.9580, totals 3 to 18. Chance of 15 or more is 9.2593 %.",
     15,
     {"4.6296 %", "9.2593 %", "95.3704 %"},
     "3d6, mean 10.5, totals 3 to 18, chance of 15 or more 9.26 percent"},
    // 2d20kh1+5: 20 or more 51/100.
    {"Advantage",
     "2d20kh1+5",
     "20",
     "Mean 18.8250, standard deviation 4.7111, totals 6 to 25. Chance of 20 or more is 51.0000 %.",
     20,
     {"7.2500 %", "51.0000 %", "56.2500 %"},
     "2d20kh1+5, mean 18.8, totals 6 to 25, chance of 20 or more 51 percent"},
    // 2d20kh1: mean 553/40, 15 or more 51/100.
    {"HigherOfTwoD20",
     "2d20kh1",
     "15",
     "Mean 13.8250, standard deviation 4.7111, totals 1 to 20. Chance of 15 or more is 51.0000 %.",
     1,
     {"0.2500 %", "100.0000 %", "0.2500 %"},
     "2d20kh1, mean 13.8, totals 1 to 20, chance of 15 or more 51 percent"},
    // 4d6dl1: mean 15869/1296; 13 in 172 of 1296.
    {"AbilityScores",
     "4d6dl1",
     "",
     "Mean 12.2446, standard deviation 2.8468, totals 3 to 18.",
     13,
     {"13.2716 %", "48.7654 %", "64.5062 %"},
     "4d6dl1, mean 12.2, totals 3 to 18"},
    // 4dF: 0 in 19 of 81.
    {"Fudge",
     "4dF",
     "-1",
     "Mean 0.0000, standard deviation 1.6330, totals -4 to 4. Chance of -1 or more is 81.4815 %.",
     0,
     {"23.4568 %", "61.7284 %", "61.7284 %"},
     "4dF, mean 0, totals -4 to 4, chance of -1 or more 81.5 percent"},
    // Blanks and a comment: the canonical text is shown and said.
    {"BlanksAndAComment",
     "1d6 ! # boom",
     "7",
     "Mean 4.2000, standard deviation 3.2619, totals 1 to 107. Chance of 7 or more is 16.6667 %. Explosions of more than "
     "17 extra dice in a term left out, below 0.000000000001 %.",
     7,
     {"2.7778 %", "16.6667 %", "86.1111 %"},
     "1d6! # boom, mean 4.2, totals 1 to 107, chance of 7 or more 16.7 percent"},
};

class OddsKnownAnswers : public OddsWindowTest, public ::testing::WithParamInterface<Known> {};

TEST_P(OddsKnownAnswers, AreShownAndSaidAsTheyAreTyped)
{
    const Known& k = GetParam();
    TOdds* window = openOdds();
    type(window->notationBox, QString::fromUtf8(k.notation));
    if (*k.target != '\0')
        type(window->targetBox, QString::fromUtf8(k.target));
    const QString said = nextSaid();
    ASSERT_NE(window->shown(), nullptr);
    const QString canonical = QString::fromStdString(window->shown()->notation);
    EXPECT_EQ(window->summaryText(), QString::fromUtf8(k.summary));
    EXPECT_EQ(cell(k.total, OddsTableModel::TotalColumn), QString::number(k.total));
    EXPECT_EQ(cell(k.total, OddsTableModel::ProbabilityColumn), QString::fromUtf8(k.row[0]));
    EXPECT_EQ(cell(k.total, OddsTableModel::AtLeastColumn), QString::fromUtf8(k.row[1]));
    EXPECT_EQ(cell(k.total, OddsTableModel::AtMostColumn), QString::fromUtf8(k.row[2]));
    EXPECT_EQ(said, QString::fromUtf8(k.said));
    // Said once, for what the boxes hold at the end, not for each key.
    EXPECT_EQ(announced, QStringList{said});
    EXPECT_EQ(canonical + QStringLiteral(", mean"), said.left(canonical.size() + 6));
    // The target's row is in bold, and the table's current row once it has the focus (not
    // before: a screen reader would leave the target box for it); the chart marks it.
    if (*k.target != '\0') {
        const std::int64_t target = QString::fromUtf8(k.target).toLongLong();
        const auto* model = static_cast<const OddsTableModel*>(window->totals->model());
        EXPECT_EQ(window->chart->target(), target);
        EXPECT_EQ(model->targetRow(), model->rowOf(target));
        EXPECT_TRUE(model->index(model->targetRow(), 1).data(Qt::FontRole).value<QFont>().bold());
        EXPECT_FALSE(model->index(model->targetRow() + 1, 1).data(Qt::FontRole).value<QFont>().bold());
        EXPECT_FALSE(window->totals->currentIndex().isValid());
        frame::testing::pressAlt(window, Qt::Key_L);
        EXPECT_EQ(window->totals->currentIndex().row(), model->rowOf(target));
    }
    // Read as it changes, so without a colon.
    EXPECT_FALSE(window->summaryText().contains(QLatin1Char(':'))) << window->summaryText().toStdString();
    closeAll();
}

void PrintTo(const Known& k, std::ostream* out)
{
    *out << k.notation;
}

INSTANTIATE_TEST_SUITE_P(Notations, OddsKnownAnswers, ::testing::ValuesIn(knownAnswers),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(OddsWindowTest, TheTargetAloneSaysItsChanceAndABadOneIsNamed)
{
    TOdds* window = openOdds();
    type(window->notationBox, QStringLiteral("3d6"));
    EXPECT_EQ(nextSaid(), QStringLiteral("3d6, mean 10.5, totals 3 to 18"));
    type(window->targetBox, QStringLiteral("16"));
    EXPECT_EQ(nextSaid(), QStringLiteral("chance of 16 or more 4.63 percent"));
    EXPECT_TRUE(window->summaryText().endsWith(QStringLiteral(" Chance of 16 or more is 4.6296 %.")));
    EXPECT_EQ(window->chart->target(), 16);

    // Not a whole number: said, and nothing else is lost.
    type(window->targetBox, QStringLiteral("1d6"));
    EXPECT_EQ(nextSaid(), QStringLiteral("The target must be a whole number"));
    EXPECT_TRUE(window->summaryText().endsWith(QStringLiteral(" The target must be a whole number, such as 15.")));
    EXPECT_EQ(window->targetBox->text(), QStringLiteral("1d6"));
    EXPECT_EQ(window->chart->target(), std::nullopt);
    ASSERT_NE(window->shown(), nullptr);
    EXPECT_EQ(window->shown()->notation, "3d6");

    // Beyond the totals: none or all of them. Enter says it at once.
    window->targetBox->setFocus();
    window->targetBox->selectAll();
    QTest::keyClicks(window->targetBox, QStringLiteral("19"));
    QTest::keyClick(window->targetBox, Qt::Key_Return);
    EXPECT_EQ(nextSaid(), QStringLiteral("chance of 19 or more 0 percent"));
    type(window->targetBox, QStringLiteral("-100"));
    EXPECT_EQ(nextSaid(), QStringLiteral("chance of -100 or more 100 percent"));

    // A new notation says it all, with the target.
    type(window->notationBox, QStringLiteral("1d20"));
    EXPECT_EQ(nextSaid(), QStringLiteral("1d20, mean 10.5, totals 1 to 20, chance of -100 or more 100 percent"));
    closeAll();
}

// A refusal is shown and said with its column. While the user types, the
// cursor stays where the typing goes; Enter puts it at the column.
struct Refused {
    const char* name;
    const char* notation;
    const char* refusal;
    int cursor;  // after Enter
};

const Refused refusals[] = {
    {"Unfinished", "3d6+", "A number or a die was expected at column 5.", 4},
    {"InTheMiddle", "3d6 + x + 2", "A number or a die was expected at column 7.", 6},
    {"TooManyTotals", "1d1000*1d1000*1d1000",
     "Odds of at most 1,000,000 possible totals were expected (this one has about 250,000,000, too many to show) at "
     "column 14.",
     13},
    {"TooMuchWork", "10d1000*1d1000",
     "A notation whose odds take at most about a second to work out was expected at "
     "column 8.",
     7},
    // The column counts characters; the box counts a die face of two UTF-16 units as two.
    {"AfterACharacterOfTwoUnits", "3d6[\U0001F3B2]+", "A number or a die was expected at column 8.", 8},
};

class OddsRefusal : public OddsWindowTest, public ::testing::WithParamInterface<Refused> {};

TEST_P(OddsRefusal, IsShownAndSaidWithTheCursorAtItsColumn)
{
    const Refused& r = GetParam();
    TOdds* window = openOdds();
    // The odds of something first, which the refusal replaces.
    type(window->notationBox, QStringLiteral("2d6"));
    ASSERT_TRUE(settled(QStringLiteral("2d6")));
    const QString text = QString::fromUtf8(r.notation);
    type(window->notationBox, text);
    EXPECT_EQ(nextSaid(), QString::fromUtf8(r.refusal));
    EXPECT_EQ(window->refusal(), QString::fromUtf8(r.refusal));
    EXPECT_EQ(window->summaryText(), QString::fromUtf8(r.refusal));
    EXPECT_EQ(window->shown(), nullptr);
    EXPECT_EQ(window->totals->model()->rowCount(), 0);
    EXPECT_EQ(window->chart->odds(), nullptr);
    EXPECT_EQ(window->chart->accessibleDescription(), QStringLiteral("Nothing to show"));
    // Typing goes on where it went: at the end.
    EXPECT_EQ(window->notationBox->cursorPosition(), text.size());
    QTest::keyClick(window->notationBox, Qt::Key_Return);
    EXPECT_EQ(nextSaid(), QString::fromUtf8(r.refusal));
    EXPECT_EQ(window->notationBox->cursorPosition(), r.cursor);
    EXPECT_EQ(window->notationBox->text(), text);
    closeAll();
}

void PrintTo(const Refused& r, std::ostream* out)
{
    *out << r.notation;
}

INSTANTIATE_TEST_SUITE_P(Notations, OddsRefusal, ::testing::ValuesIn(refusals),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(OddsWindowTest, WhatIsLeftOutIsShownAndTheRefusalsSaid)
{
    TOdds* window = openOdds();
    type(window->notationBox, QStringLiteral("830d6!"));
    type(window->targetBox, QStringLiteral("3000"));
    EXPECT_EQ(nextSaid(),
              QStringLiteral("830d6!, mean 3435.1, totals 2746 to 3845, chance of 3000 or more 63.1 "
                             "percent, 36.9 percent refused for passing 1000 dice"));
    EXPECT_TRUE(window->summaryText().contains(
        QStringLiteral(" Chance of 3000 or more is 63.0683 %. Totals at the far tails left out, below 0.")))
        << window->summaryText().toStdString();
    EXPECT_TRUE(window->summaryText().endsWith(QStringLiteral(" Refused for passing 1000 dice, 36.9317 %.")));
    // At least the least total: the rolls that have a total, not all of them.
    EXPECT_EQ(cell(2746, OddsTableModel::AtLeastColumn), QStringLiteral("63.0683 %"));

    type(window->notationBox, QStringLiteral("1000d6!"));
    EXPECT_EQ(nextSaid(),
              QStringLiteral("1000d6!, no total, chance of 3000 or more 0 percent, 100 percent refused for "
                             "passing 1000 dice"));
    EXPECT_TRUE(window->summaryText().startsWith(QStringLiteral("No total, every roll is left out. ")));
    EXPECT_TRUE(window->summaryText().endsWith(QStringLiteral(" Refused for passing 1000 dice, 100 %.")));
    EXPECT_EQ(window->chart->accessibleDescription(), QStringLiteral("1000d6!, no total, every roll is left out"));
    EXPECT_EQ(window->totals->model()->rowCount(), 0);
    closeAll();
}

// Those who cannot see the chart hear what it shows; the table's cells say
// "percent", and its current row follows the arrow keys.
TEST_F(OddsWindowTest, TheChartAndTheTableSayWhatTheyShow)
{
    TOdds* window = openOdds();
    QAccessibleInterface* chart = QAccessible::queryAccessibleInterface(window->chart);
    ASSERT_NE(chart, nullptr);
    EXPECT_EQ(chart->role(), QAccessible::Chart);
    EXPECT_EQ(chart->text(QAccessible::Name), QStringLiteral("Chart"));
    EXPECT_EQ(chart->text(QAccessible::Description), QStringLiteral("Nothing to show"));
    EXPECT_TRUE(chart->state().focusable);

    type(window->notationBox, QStringLiteral("3d6"));
    ASSERT_TRUE(settled(QStringLiteral("3d6")));
    EXPECT_EQ(chart->text(QAccessible::Name), QStringLiteral("Chart of 3d6"));
    EXPECT_EQ(chart->text(QAccessible::Description),
              QStringLiteral("3d6, totals 3 to 18, most likely 10 and 11, 12.5 percent each"));
    type(window->notationBox, QStringLiteral("2d20kh1+5"));
    ASSERT_TRUE(settled(QStringLiteral("2d20kh1+5")));
    EXPECT_EQ(chart->text(QAccessible::Description),
              QStringLiteral("2d20kh1+5, totals 6 to 25, most likely 25, 9.75 percent"));

    QAccessibleInterface* table = QAccessible::queryAccessibleInterface(window->totals);
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table->role(), QAccessible::Table);
    EXPECT_EQ(table->text(QAccessible::Name), QStringLiteral("Totals"));
    QAccessibleTableInterface* cells = table->tableInterface();
    ASSERT_NE(cells, nullptr);
    EXPECT_EQ(cells->rowCount(), 20);
    EXPECT_EQ(cells->columnCount(), 4);
    EXPECT_EQ(cells->columnDescription(OddsTableModel::AtLeastColumn), QStringLiteral("At least"));
    // The row of 20: 51 % or more.
    QAccessibleInterface* atLeast20 = cells->cellAt(20 - 6, OddsTableModel::AtLeastColumn);
    ASSERT_NE(atLeast20, nullptr);
    EXPECT_EQ(atLeast20->text(QAccessible::Name), QStringLiteral("51.0000 percent"));
    EXPECT_EQ(cells->cellAt(20 - 6, OddsTableModel::TotalColumn)->text(QAccessible::Name), QStringLiteral("20"));

    // From the keyboard: Alt+L, then the arrow keys, row by row.
    frame::testing::pressAlt(window, Qt::Key_L);
    ASSERT_EQ(QApplication::focusWidget(), window->totals);
    QTest::keyClick(window->totals, Qt::Key_Home, Qt::ControlModifier);
    EXPECT_EQ(window->totals->currentIndex().row(), 0);
    QTest::keyClick(window->totals, Qt::Key_Down);
    EXPECT_EQ(window->totals->currentIndex().data().toString(), QStringLiteral("7"));
    QTest::keyClick(window->totals, Qt::Key_End, Qt::ControlModifier);
    EXPECT_EQ(window->totals->currentIndex().row(), 19);
    EXPECT_EQ(window->totals->currentIndex().siblingAtColumn(0).data().toString(), QStringLiteral("25"));
    closeAll();
}

// --- The chart ----------------------------------------------------------------------------

roller::ShownOdds shownOf(const char* text)
{
    const notation::Notation n = notation::Notation::parse(text);
    return *roller::ShownOdds::of(n, notation::oddsOf(n));
}

TEST(ShownOdds, TheTargetsChanceComesFromTheTails)
{
    const roller::ShownOdds d6 = shownOf("3d6");
    EXPECT_NEAR(d6.mean, 10.5, 1e-12);
    EXPECT_NEAR(d6.standardDeviation, std::sqrt(35.0 / 4), 1e-12);
    for (const std::int64_t total : {-5, 2, 3, 10, 15, 18, 19, 1000})
        EXPECT_NEAR(d6.atLeast(total), d6.odds.atLeast(total), 1e-15) << total;
    // Totals with gaps between them: at least a gap's total is at least the next one.
    const roller::ShownOdds spread = shownOf("1d6*1000");
    EXPECT_NEAR(spread.atLeast(2500), 4.0 / 6, 1e-15);
    EXPECT_NEAR(spread.atLeast(6000), 1.0 / 6, 1e-15);
    EXPECT_EQ(spread.atLeast(6001), 0);
}

TEST(OddsChartColumns, EachColumnShowsTheMostLikelyOfItsTotalsAndTheChanceOfAtLeastTheFirst)
{
    // 3d6 on 160 columns: 10 a total.
    const roller::ShownOdds d6 = shownOf("3d6");
    std::vector<OddsChart::Column> columns = OddsChart::columns(d6, 160);
    ASSERT_EQ(columns.size(), 160U);
    for (int c = 0; c < 160; ++c) {
        const std::int64_t total = 3 + c / 10;
        EXPECT_EQ(columns[c].first, total) << c;
        EXPECT_DOUBLE_EQ(columns[c].bar, d6.odds.probabilityOf(total)) << c;
        EXPECT_DOUBLE_EQ(columns[c].atLeast, d6.odds.atLeast(total)) << c;
    }
    // On 5 columns, 3 or 4 totals each: the most likely of them.
    columns = OddsChart::columns(d6, 5);
    ASSERT_EQ(columns.size(), 5U);
    const std::int64_t firsts[] = {3, 6, 9, 12, 15};
    const double bars[] = {d6.odds.probabilityOf(5), d6.odds.probabilityOf(8), d6.odds.probabilityOf(10),
                           d6.odds.probabilityOf(12), d6.odds.probabilityOf(15)};
    for (int c = 0; c < 5; ++c) {
        EXPECT_EQ(columns[c].first, firsts[c]);
        EXPECT_DOUBLE_EQ(columns[c].bar, bars[c]);
        EXPECT_DOUBLE_EQ(columns[c].atLeast, d6.odds.atLeast(firsts[c]));
    }

    // Totals far apart: the columns between them are empty, and at least
    // counts from the next total.
    const roller::ShownOdds spread = shownOf("1d6*1000");
    columns = OddsChart::columns(spread, 100);
    int withBars = 0;
    for (const OddsChart::Column& column : columns) {
        withBars += column.bar > 0 ? 1 : 0;
        const std::int64_t next = (column.first + 999) / 1000 * 1000;
        EXPECT_NEAR(column.atLeast, spread.odds.atLeast(next), 1e-15) << column.first;
    }
    EXPECT_EQ(withBars, 6);
    EXPECT_NEAR(columns.back().bar, 1.0 / 6, 1e-15);

    // A million totals on 500 columns: 2000 a column, each with a bar, at
    // least falling evenly from 1.
    const roller::ShownOdds million = shownOf("1d1000*1000+1d1000");
    ASSERT_EQ(million.odds.totals.size(), 1'000'000U);
    columns = OddsChart::columns(million, 500);
    for (int c = 0; c < 500; ++c) {
        EXPECT_NEAR(columns[c].bar, 1e-6, 1e-15) << c;
        EXPECT_NEAR(columns[c].atLeast, 1 - c / 500.0, 1e-9) << c;
    }
    EXPECT_TRUE(OddsChart::columns(shownOf("1000d6!"), 100).empty());
}

// The chart spans the totals whose bars would reach a pixel: all of 3d6, not
// the far tails of an explosion.
TEST(OddsChartColumns, TheFarTailsAreLeftOffTheChart)
{
    const roller::ShownOdds d6 = shownOf("3d6");
    EXPECT_EQ(OddsChart::drawnSpan(d6).lowest, 3);
    EXPECT_EQ(OddsChart::drawnSpan(d6).highest, 18);
    const roller::ShownOdds exploding = shownOf("10d6!");
    const OddsChart::Span span = OddsChart::drawnSpan(exploding);
    EXPECT_GT(span.lowest, exploding.odds.lowest());
    EXPECT_LT(span.highest, exploding.odds.highest());
    const double most = exploding.mostLikely.probability;
    for (const notation::Odds::Total& t : exploding.odds.totals) {
        if (t.total < span.lowest || t.total > span.highest) {
            EXPECT_LT(t.probability, most / 1000) << t.total;
        }
    }
    EXPECT_GE(exploding.odds.probabilityOf(span.lowest), most / 1000);
    EXPECT_GE(exploding.odds.probabilityOf(span.highest), most / 1000);
    const std::vector<OddsChart::Column> columns = OddsChart::columns(exploding, 100);
    EXPECT_EQ(columns.front().first, span.lowest);
    EXPECT_LE(columns.back().first, span.highest);
    // The line of at least still counts every roll: all of them at the first column.
    EXPECT_NEAR(columns.front().atLeast, exploding.odds.atLeast(span.lowest), 1e-15);
}

// The bars at or above the target are drawn in the highlight, those below in
// a lighter shade, and the target's line stands where its bar begins.
TEST(OddsChartDrawing, MarksTheTarget)
{
    OddsChart chart;
    chart.resize(400, 200);
    auto shown = std::make_shared<roller::ShownOdds>(shownOf("3d6"));
    chart.setOdds(shown);
    chart.setTarget(15);
    const QRect plot = chart.plotArea();
    // The shares: the least total begins the plot, 15 begins its twelfth share.
    EXPECT_EQ(chart.columnOf(3), 0);
    EXPECT_EQ(chart.columnOf(15), plot.width() * 12 / 16 + (plot.width() * 12 % 16 != 0 ? 1 : 0));
    EXPECT_EQ(chart.columnOf(2), 0);
    EXPECT_EQ(chart.columnOf(100), plot.width() - 1);
    QImage image(chart.size(), QImage::Format_RGB32);
    chart.render(&image);
    const QColor highlight = chart.palette().color(QPalette::Highlight);
    const auto colourAt = [&](std::int64_t total) {
        // The middle of the total's bar, below the line of at least.
        return image.pixelColor(plot.left() + chart.middleOf(total), plot.bottom() - 3);
    };
    EXPECT_EQ(colourAt(15), highlight);
    EXPECT_EQ(colourAt(18), highlight);
    EXPECT_NE(colourAt(14), highlight);
    EXPECT_NE(colourAt(14), chart.palette().color(QPalette::Base));
    // Without a target every bar is in the highlight.
    chart.setTarget(std::nullopt);
    chart.render(&image);
    EXPECT_EQ(colourAt(14), highlight);
    // The most likely totals reach the top of the plot, the least likely a twenty-seventh of it.
    EXPECT_EQ(image.pixelColor(plot.left() + chart.middleOf(10), plot.top() + 2), highlight);
    EXPECT_NE(image.pixelColor(plot.left() + chart.middleOf(3), plot.bottom() - plot.height() / 10), highlight);
}

// --- Off the event thread ------------------------------------------------------------

// Holds the odds of one notation until released, and lists what it was asked.
class Gate {
public:
    explicit Gate(std::string held)
        : held_(std::move(held))
    {
    }
    notation::Odds operator()(const notation::Notation& n)
    {
        std::unique_lock lock(mutex_);
        asked_.push_back(n.text());
        if (n.text() == held_) {
            holding_ = true;
            changed_.notify_all();
            changed_.wait(lock, [this] { return released_; });
            holding_ = false;
        }
        lock.unlock();
        return notation::oddsOf(n);
    }
    bool holding()
    {
        const std::lock_guard lock(mutex_);
        return holding_;
    }
    void release()
    {
        const std::lock_guard lock(mutex_);
        released_ = true;
        changed_.notify_all();
    }
    std::vector<std::string> asked()
    {
        const std::lock_guard lock(mutex_);
        return asked_;
    }

private:
    std::string held_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::string> asked_;
    bool holding_ = false;
    bool released_ = false;
};

TEST_F(OddsWindowTest, TypingGoesOnWhileTheOddsAreWorkedOutAndLateAnswersAreDropped)
{
    auto gate = std::make_shared<Gate>("2d6");
    TOdds* window = openOdds();
    window->setOddsFunction([gate](const notation::Notation& n) { return (*gate)(n); });
    QStringList shown;
    QObject::connect(window, &TOdds::oddsShown, window, [&] {
        shown << (window->shown() ? QString::fromStdString(window->shown()->notation) : window->refusal());
    });
    type(window->notationBox, QStringLiteral("2d6"));
    ASSERT_TRUE(frame::testing::waitFor([&] { return gate->holding(); }));
    // The window's thread is held on 2d6; the keys go on into the box.
    QTest::keyClicks(window->notationBox, QStringLiteral("+10"));
    EXPECT_EQ(window->notationBox->text(), QStringLiteral("2d6+10"));
    QTest::qWait(250);  // past the 100 ms, so that the last text is asked for
    EXPECT_TRUE(gate->holding());
    EXPECT_FALSE(shown.contains(QStringLiteral("2d6")));
    gate->release();
    ASSERT_TRUE(settled(QStringLiteral("2d6+10")));
    // Said once, for what the box holds.
    EXPECT_EQ(nextSaid(), QStringLiteral("2d6+10, mean 17, totals 12 to 22"));
    // 2d6 came too late and was never shown; "2d6+1" was typed between two
    // requests and never asked; "2d6+" was overtaken before it began.
    EXPECT_FALSE(shown.contains(QStringLiteral("2d6"))) << shown.join(QLatin1String(" | ")).toStdString();
    EXPECT_EQ(shown.last(), QStringLiteral("2d6+10"));
    const std::vector<std::string> asked = gate->asked();
    EXPECT_EQ(asked.back(), "2d6+10");
    EXPECT_EQ(std::count(asked.begin(), asked.end(), "2d6+1"), 0);
    EXPECT_EQ(std::count(asked.begin(), asked.end(), "2d6+10"), 1);
    ASSERT_NE(window->shown(), nullptr);
    EXPECT_EQ(window->summaryText().left(11), QStringLiteral("Mean 17.000"));
    EXPECT_EQ(announced.size(), 1);
    closeAll();
}

TEST_F(OddsWindowTest, AtMostOneRequestIn100Milliseconds)
{
    TOdds* window = openOdds();
    const int before = window->computations();
    window->notationBox->setFocus();
    QElapsedTimer typing;
    typing.start();
    QTest::keyClicks(window->notationBox, QStringLiteral("4d6!r1kh3+2d8!!+1d100*2-3dF/2"));
    const qint64 took = typing.elapsed();
    ASSERT_TRUE(settled(QStringLiteral("4d6!r1kh3+2d8!!+1d100*2-3dF/2")));
    // One at the first key, then at most one a 100 ms, and the last text's.
    const int made = window->computations() - before;
    EXPECT_GE(made, 1);
    EXPECT_LE(made, 2 + static_cast<int>(took / 100)) << "typed in " << took << " ms";
    closeAll();
}

TEST_F(OddsWindowTest, ClosingWhileTheOddsAreWorkedOutWaitsForThemAndLosesNothing)
{
    TOdds* window = openOdds();
    window->setOddsFunction([](const notation::Notation& n) {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        return notation::oddsOf(n);
    });
    type(window->notationBox, QStringLiteral("3d6"));
    QTest::qWait(50);
    closeAll();
    // The windows go while the answer is under way: its thread ends first, and
    // the answer posted to the window that is gone is never delivered.
    app().releaseForms();
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    EXPECT_TRUE(announced.isEmpty());
}

// --- A million totals -----------------------------------------------------------------

TEST_F(OddsWindowTest, AMillionTotalsAreListedAndChartedWithoutAnItemEach)
{
    TOdds* window = openOdds();
    type(window->notationBox, QStringLiteral("1d1000*1000+1d1000"));
    type(window->targetBox, QStringLiteral("500500"));
    ASSERT_TRUE(settled(QStringLiteral("1d1000*1000+1d1000")));
    EXPECT_EQ(window->totals->model()->rowCount(), 1'000'000);
    EXPECT_EQ(cell(500500, OddsTableModel::ProbabilityColumn), QStringLiteral("0.0001 %"));
    EXPECT_EQ(cell(500500, OddsTableModel::AtLeastColumn), QStringLiteral("50.0501 %"));
    // The target's row is in sight, in the middle of the table.
    const int middle = window->totals->rowAt(window->totals->viewport()->height() / 2);
    EXPECT_NEAR(middle, 500500 - 1001, 2);
    window->totals->setFocus();
    EXPECT_EQ(window->totals->currentIndex().data().toString(), QStringLiteral("500500"));
    EXPECT_EQ(window->chart->accessibleDescription(),
              QStringLiteral("1d1000*1000+1d1000, totals 1001 to 1001000, most likely any of 1000000 totals, below "
                             "0.001 percent each"));
    closeAll();
}

// --- The window's size ------------------------------------------------------------------

TEST_F(OddsWindowTest, TheChartAndTheTableGrowWithTheWindow)
{
    TOdds* window = openOdds();
    const QRect chart = window->chart->geometry();
    const QRect table = window->totals->geometry();
    const QPoint fromCorner = QPoint(window->width(), window->height()) - window->closeButton->pos();
    window->resize(window->size() + QSize(200, 100));
    EXPECT_EQ(window->chart->geometry(), chart.adjusted(0, 0, 200, 50));
    EXPECT_EQ(window->totals->geometry(), table.adjusted(0, 50, 200, 100));
    EXPECT_EQ(QPoint(window->width(), window->height()) - window->closeButton->pos(), fromCorner);
    EXPECT_EQ(frame::testing::clippedControls(window), QStringList{});
    closeAll();
}

}  // namespace
