// The roll log and the rows' context menus, driven as a user would, with the
// clock fixed so that every record is known from the engine.
#include "dice.h"
#include "dice2.h"
#include "roll_log.h"
#include "roll_record.h"

#include "accessibility.h"
#include "frame_testing.h"

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QPushButton>
#include <QTest>

#include <ostream>
#include <vector>

namespace {

using frame::testing::app;
using roller::DiceEngine;
using roller::Form1;
using roller::Form2;
using roller::RollLog;
using roller::RollLogModel;
using roller::RollRecord;
using roller::TimeOfDay;

// Rolls on a fresh engine whose clock gives back `reading` and nothing else. The tests rely on the
// outcome following from the reading, the sides and the count alone: the engine behind the window,
// given the same three, must come to the same record, whatever it rolled before.
RollRecord engineRoll(const TimeOfDay& reading, int sides, const char* count)
{
    DiceEngine engine([reading] { return reading; });
    return engine.Roll(sides, count);
}

// The record the engine writes for a roll: what the log must list.
QString recordAt(const TimeOfDay& reading, int sides, const char* count)
{
    return QString::fromStdString(roller::recordText(engineRoll(reading, sides, count)));
}

class RollLogWindow : public frame::testing::WindowTest {
protected:
    // The forms come first, because the clock is set on Form1. The lambda holds `this` and reads
    // `clock` at the time of a call, so a test moves time by assigning to the member. The
    // clipboard outlives a test, and text left by an earlier one could satisfy a later check, so
    // it is emptied here.
    void SetUp() override
    {
        app().CreateForm(Form1);
        app().CreateForm(Form2);
        app().CreateForm(RollLog);
        Form1->setClock([this] { return clock; });
        QGuiApplication::clipboard()->clear();
    }

    // Some tests install an announcer that captures their local vector by reference. That vector
    // is gone when TearDown runs, so the announcer is dropped before the base class does its own
    // cleaning up, which might otherwise still call it.
    void TearDown() override
    {
        frame::setAnnouncer({});
        frame::testing::WindowTest::TearDown();
    }

    void showMainWindow()
    {
        Form1->show();
        // Key clicks sent to a window need it active, so the helper waits for that. A failed
        // ASSERT in a helper leaves the helper, not the test that called it.
        ASSERT_TRUE(QTest::qWaitForWindowActive(Form1));
    }

    // Rolls `count` dice of a row at `reading`, as a click on its button.
    void rollAt(const TimeOfDay& reading, QPushButton* button, QComboBox* box, const char* count)
    {
        // The clock is set before the click, since the roll reads it while the click is handled.
        // It keeps this reading afterwards, until the next rollAt or a direct assignment.
        clock = reading;
        // Replaces whatever the box held, and takes text that is no number as well: the tests pass
        // "abc" and an empty count through here.
        box->setEditText(QString::fromUtf8(count));
        QTest::mouseClick(button, Qt::LeftButton);
    }

    // Ctrl+L in the main window, as the keyboard sends it.
    void pressCtrlL()
    {
        QTest::keyClick(Form1->windowHandle(), Qt::Key_L, Qt::ControlModifier);
        ASSERT_TRUE(QTest::qWaitForWindowActive(RollLog));
    }

    // Reads the rows from the model attached to the list, not from Form1's log, so comparing the
    // two shows that the window lists that log. With no model attached the result is empty rather
    // than a crash.
    QStringList listed() const
    {
        QStringList texts;
        QAbstractItemModel* model = RollLog->records->model();
        for (int row = 0; model && row < model->rowCount(); ++row)
            texts << model->index(row, 0).data().toString();
        return texts;
    }

    void closeAll()
    {
        RollLog->hide();
        Form1->hide();
    }

    // Hours, minutes, seconds and milliseconds: {0, 0, 1, 0} appears in a record as 00:00:01.000.
    TimeOfDay clock{0, 0, 1, 0};
};

// Three readings a second apart, so that records made at them differ in their time and a wrong
// order in the list shows up.
const TimeOfDay second1{0, 0, 1, 0};
const TimeOfDay second2{0, 0, 2, 0};
const TimeOfDay second3{0, 0, 3, 0};

TEST_F(RollLogWindow, IsMadeHiddenAndEmpty)
{
    EXPECT_FALSE(RollLog->isVisible());
    EXPECT_EQ(RollLog->windowTitle(), QStringLiteral("Roll log"));
    EXPECT_EQ(Form1->rollLog()->rowCount(), 0);
    EXPECT_EQ(frame::testing::clippedControls(RollLog), QStringList{});
    EXPECT_EQ(QAccessible::queryAccessibleInterface(RollLog)->role(), QAccessible::Dialog);
    EXPECT_EQ(QAccessible::queryAccessibleInterface(RollLog)->text(QAccessible::Name), QStringLiteral("Roll log"));
}

// Made larger, the window gives the room to the list; the buttons keep to the lower right corner.
TEST_F(RollLogWindow, ListGrowsWithTheWindow)
{
    showMainWindow();
    pressCtrlL();
    const QRect list = RollLog->records->geometry();
    // The distance from the button's upper left corner to the window's lower right one. It must be
    // the same after resizing, which means the button moved by exactly 200 and 100 pixels.
    const QPoint fromCorner = QPoint(RollLog->width(), RollLog->height()) - RollLog->closeButton->pos();
    RollLog->resize(RollLog->size() + QSize(200, 100));
    // adjusted() moves the right and bottom edges and leaves the upper left corner: the list takes
    // up the whole growth, 200 pixels in width and 100 in height.
    EXPECT_EQ(RollLog->records->geometry(), list.adjusted(0, 0, 200, 100));
    EXPECT_EQ(QPoint(RollLog->width(), RollLog->height()) - RollLog->closeButton->pos(), fromCorner);
    // QRect::right() is the last pixel inside the rectangle, x + width - 1. A difference of 7
    // therefore leaves 6 free pixels between the two buttons.
    EXPECT_EQ(RollLog->copyAll->geometry().right() + 7, RollLog->closeButton->x());
    EXPECT_EQ(frame::testing::clippedControls(RollLog), QStringList{});
    closeAll();
}

TEST_F(RollLogWindow, CtrlLShowsTheRollsNewestFirst)
{
    showMainWindow();
    rollAt(second1, Form1->six_side, Form1->sixside, "3");
    rollAt(second2, Form1->twenty_side, Form1->twentyside, "1");
    rollAt(second3, Form1->hund_side, Form1->hundside, "2");
    // Again at a reading of the first: each roll is listed, equal ones too.
    rollAt(second1, Form1->six_side, Form1->sixside, "3");
    EXPECT_FALSE(RollLog->isVisible());

    pressCtrlL();
    const QStringList expected{recordAt(second1, 6, "3"), recordAt(second3, 100, "2"), recordAt(second2, 20, "1"),
                               recordAt(second1, 6, "3")};
    // The other expectations come from the engine itself. This one is written out, so that a
    // change in the engine's throws or in the record's wording fails here instead of changing both
    // sides of the comparison alike.
    EXPECT_EQ(expected[0], QStringLiteral("3 x d6 at 00:00:01.000 UTC: 3 + 5 + 3 = 11"));
    EXPECT_EQ(listed(), expected);
    EXPECT_EQ(Form1->rollLog()->records(), expected);
    // The newest is current and selected, and the list has the focus.
    EXPECT_EQ(RollLog->records->currentIndex().row(), 0);
    EXPECT_EQ(RollLog->records->selectionModel()->selectedRows().size(), 1);
    EXPECT_EQ(QApplication::focusWidget(), RollLog->records);
    EXPECT_EQ(RollLog->note->text(), QStringLiteral("4 rolls of this run, newest first."));
    // The tooltips say the same, for the rows' last rolls.
    EXPECT_EQ(Form1->sixroll->toolTip(), expected[0]);
    EXPECT_EQ(Form1->hundroll->toolTip(), expected[1]);
    closeAll();
}

TEST_F(RollLogWindow, RejectedCountAddsNothing)
{
    // In place before the rolls, so that both refusals, of "abc" and of the empty count, are
    // recorded. The count of 2 below shows that neither was passed over in silence.
    frame::testing::ErrorRecorder errors;
    rollAt(second1, Form1->four_side, Form1->fourside, "2");
    rollAt(second2, Form1->four_side, Form1->fourside, "abc");
    rollAt(second2, Form1->eight_side, Form1->eightside, "");
    EXPECT_EQ(errors.shown().size(), 2u);
    EXPECT_EQ(Form1->rollLog()->records(), QStringList{recordAt(second1, 4, "2")});
}

TEST_F(RollLogWindow, CountsOfZeroOrLessAreLoggedAsTheOutcomeIsSet)
{
    rollAt(second1, Form1->ten_side, Form1->tenside, "0");
    // The dollar sign marks a hexadecimal count. FFFFFFFF read as a signed 32-bit number is -1,
    // which is what the record must show; being the newer roll, it stands first.
    rollAt(second1, Form1->ten_side, Form1->tenside, "$FFFFFFFF");
    EXPECT_EQ(Form1->rollLog()->records(),
              (QStringList{QStringLiteral("-1 x d10 at 00:00:01.000 UTC: nothing rolled, total 0"),
                           QStringLiteral("0 x d10 at 00:00:01.000 UTC: nothing rolled, total 0")}));
}

// Not modal: the main window rolls on while the log is open, and the log shows each roll at once.
TEST_F(RollLogWindow, RollingGoesOnWhileItIsOpen)
{
    showMainWindow();
    rollAt(second1, Form1->six_side, Form1->sixside, "3");
    pressCtrlL();
    EXPECT_TRUE(Form1->isEnabled());
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);

    // The clock is set directly and the count box left alone, unlike in rollAt. The row then rolls
    // the count it was made with, which is why the expected records below use "1".
    clock = second2;
    frame::testing::clickAsUser(Form1->twenty_side);
    EXPECT_EQ(Form1->twentyroll->text(), QString::fromStdString(roller::outcomeText(engineRoll(second2, 20, "1"))));
    EXPECT_EQ(listed(), (QStringList{recordAt(second2, 20, "1"), recordAt(second1, 6, "3")}));
    EXPECT_EQ(RollLog->note->text(), QStringLiteral("2 rolls of this run, newest first."));
    // The record that was current stays current.
    EXPECT_EQ(RollLog->records->currentIndex().row(), 1);
    closeAll();
}

// Opened again, it is the same window, brought to the front as it stands.
TEST_F(RollLogWindow, CtrlLAgainBringsTheSameWindowToTheFront)
{
    showMainWindow();
    for (const TimeOfDay& reading : {second1, second2, second3})
        rollAt(reading, Form1->four_side, Form1->fourside, "1");
    pressCtrlL();
    roller::TRollLog* const first = RollLog;
    // Row 2 is the oldest of the three. Choosing it, away from the row that opening selects, shows
    // whether a later Ctrl+L resets the choice: it must not while the log is still visible, but
    // must after the log was hidden.
    RollLog->records->setCurrentIndex(RollLog->records->model()->index(2, 0));
    Form1->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(Form1));
    pressCtrlL();
    EXPECT_EQ(RollLog, first);
    EXPECT_EQ(RollLog->records->currentIndex().row(), 2);

    // Closed and opened again, the newest is current once more.
    QTest::keyClick(RollLog->windowHandle(), Qt::Key_Escape);
    EXPECT_FALSE(RollLog->isVisible());
    Form1->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(Form1));
    pressCtrlL();
    EXPECT_EQ(RollLog->records->currentIndex().row(), 0);
    closeAll();
}

TEST_F(RollLogWindow, CtrlCCopiesTheSelectedRecordsAsLines)
{
    showMainWindow();
    rollAt(second1, Form1->six_side, Form1->sixside, "3");
    rollAt(second2, Form1->twenty_side, Form1->twentyside, "1");
    rollAt(second3, Form1->hund_side, Form1->hundside, "25");
    pressCtrlL();
    const QStringList all = Form1->rollLog()->records();
    ASSERT_EQ(all.size(), 3);
    QWindow* window = RollLog->windowHandle();

    // The newest, current on opening.
    QTest::keyClick(window, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), recordAt(second3, 100, "25"));

    // The first and the third, chosen with Ctrl+click: in the list's order, whatever the order chosen.
    QListView* list = RollLog->records;
    // visualRect() gives viewport coordinates, so the clicks below go to the viewport and not to
    // the list itself, whose frame would shift them.
    const auto rowCenter = [list](int row) { return list->visualRect(list->model()->index(row, 0)).center(); };
    // A plain click replaces the selection with row 2, and the Ctrl+click then adds row 0. Chosen
    // as 2, 0, the records must still be copied as 0, 2, joined by one line feed with none at the
    // end.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, rowCenter(2));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::ControlModifier, rowCenter(0));
    QTest::keyClick(window, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), all[0] + QLatin1Char('\n') + all[2]);

    // Ctrl+A selects them all.
    QTest::keyClick(window, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(window, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), all.join(QLatin1Char('\n')));
    closeAll();
}

TEST_F(RollLogWindow, CopyAllCopiesEveryRecordAndSaysSo)
{
    std::vector<QString> announced;
    frame::setAnnouncer([&](QWidget*, const QString& text) { announced.push_back(text); });
    showMainWindow();
    rollAt(second1, Form1->six_side, Form1->sixside, "3");
    rollAt(second2, Form1->thirty_side, Form1->thirtyside, "2");
    pressCtrlL();
    // Drops whatever the rolls and the opening announced, so that the comparison below sees the
    // announcement of the copy alone.
    announced.clear();
    // Only the newest is selected; the button copies them all.
    QTest::mouseClick(RollLog->copyAll, Qt::LeftButton);
    EXPECT_EQ(QGuiApplication::clipboard()->text(),
              recordAt(second2, 30, "2") + QLatin1Char('\n') + recordAt(second1, 6, "3"));
    EXPECT_EQ(announced, std::vector<QString>{QStringLiteral("2 records copied")});
    // Alt+A is its mnemonic in this window.
    QGuiApplication::clipboard()->clear();
    // The clipboard was emptied just before. Otherwise the text from the mouse click would end the
    // wait at once, and the test would pass without the mnemonic doing anything.
    frame::testing::pressAlt(RollLog, Qt::Key_A);
    EXPECT_TRUE(frame::testing::waitFor([] { return !QGuiApplication::clipboard()->text().isEmpty(); }));
    EXPECT_EQ(QGuiApplication::clipboard()->text(), Form1->rollLog()->records().join(QLatin1Char('\n')));
    closeAll();
}

TEST_F(RollLogWindow, CopyAllOfAnEmptyLogLeavesTheClipboard)
{
    showMainWindow();
    // A known text, put there before both ways of copying. With no records neither the button nor
    // Ctrl+C may write to the clipboard, not even an empty text, which would lose what the user
    // had copied elsewhere.
    QGuiApplication::clipboard()->setText(QStringLiteral("kept"));
    pressCtrlL();
    EXPECT_EQ(RollLog->note->text(), QStringLiteral("No rolls yet."));
    QTest::mouseClick(RollLog->copyAll, Qt::LeftButton);
    QTest::keyClick(RollLog->windowHandle(), Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("kept"));
    closeAll();
}

// The ways a user closes the log; the main window stays open.
struct LogClosing {
    const char* name;
    // A plain function pointer, so the lambdas in the table can't capture. They read the global
    // RollLog when called, because the table is built before SetUp has created the forms.
    void (*close)();
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// LogClosing. Without it a failure would print the parameter as raw bytes.
void PrintTo(const LogClosing& way, std::ostream* out)
{
    *out << way.name;
}

class LogClosed : public RollLogWindow, public ::testing::WithParamInterface<LogClosing> {};

TEST_P(LogClosed, HidesTheLogOnly)
{
    showMainWindow();
    rollAt(second1, Form1->six_side, Form1->sixside, "3");
    pressCtrlL();
    GetParam().close();
    // Waits instead of checking at once, as some of the ways to close may take effect only when
    // later events are processed.
    EXPECT_TRUE(frame::testing::waitFor([] { return !RollLog->isVisible(); }));
    EXPECT_TRUE(Form1->isVisible());
    // Kept, not made anew: the log is there when it opens again.
    Form1->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(Form1));
    pressCtrlL();
    EXPECT_EQ(listed(), QStringList{recordAt(second1, 6, "3")});
    closeAll();
}

// The name of a way becomes part of the test's name, so names must be unique and made of letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Ways, LogClosed,
    ::testing::Values(LogClosing{"Escape", [] { QTest::keyClick(RollLog->windowHandle(), Qt::Key_Escape); }},
                      LogClosing{"EscapeOnCopyAll",
                                 [] {
                                     // Moves the focus off the list, to show that Escape closes
                                     // the log from a button too.
                                     RollLog->copyAll->setFocus();
                                     QTest::keyClick(RollLog->windowHandle(), Qt::Key_Escape);
                                 }},
                      LogClosing{"CloseButton", [] { QTest::mouseClick(RollLog->closeButton, Qt::LeftButton); }},
                      LogClosing{"AltC", [] { frame::testing::pressAlt(RollLog, Qt::Key_C); }},
                      LogClosing{"TitleBar", [] { frame::testing::closeFromTitleBar(RollLog); }}),
    [](const auto& info) { return std::string(info.param.name); });

// --- The cap ---------------------------------------------------------------

TEST(RollLogCap, KeepsTheNewestAndCountsTheOthersLetGo)
{
    // With room for three, five rolls at milliseconds 0 to 4 leave those at 4, 3 and 2, in that
    // order, and 5 - 3 = 2 counted as let go.
    RollLogModel log(3);
    std::vector<QString> records;
    for (int ms = 0; ms < 5; ++ms) {
        log.add(engineRoll({0, 0, 1, ms}, 6, "2"));
        records.push_back(recordAt({0, 0, 1, ms}, 6, "2"));
    }
    EXPECT_EQ(log.rowCount(), 3);
    EXPECT_EQ(log.letGo(), 2);
    EXPECT_EQ(log.records(), (QStringList{records[4], records[3], records[2]}));
}

// The real capacity, fed directly: the window tests need not make ten thousand rolls.
TEST(RollLogCap, HoldsTenThousandRecords)
{
    RollLogModel log;
    EXPECT_EQ(log.capacity(), 10'000);
    // Seeds 0 to 10,001 make two rolls more than fit. Seeds 0 and 1 go, so row 0 holds seed 10,001
    // and the last row, 9,999, holds seed 2. Row 10,000 is past the end and gives an empty string.
    for (int i = 0; i < 10'002; ++i)
        log.add(engineRoll(roller::readingOfSeed(static_cast<std::uint32_t>(i)), 20, "1"));
    EXPECT_EQ(log.rowCount(), 10'000);
    EXPECT_EQ(log.letGo(), 2);
    EXPECT_EQ(log.record(0), recordAt(roller::readingOfSeed(10'001), 20, "1"));
    EXPECT_EQ(log.record(9'999), recordAt(roller::readingOfSeed(2), 20, "1"));
    EXPECT_EQ(log.record(10'000), QString());
}

TEST(RollLogCap, NoteSaysHowManyWereLetGo)
{
    using roller::TRollLog;
    // The arguments are the records held, those let go, and the capacity. The cases cover the
    // wording that turns on them: none, one, a full log with one let go ("was") and with more
    // ("were"), and commas between thousands.
    EXPECT_EQ(TRollLog::noteText(0, 0, 10'000), QStringLiteral("No rolls yet."));
    EXPECT_EQ(TRollLog::noteText(1, 0, 10'000), QStringLiteral("1 roll of this run, newest first."));
    EXPECT_EQ(TRollLog::noteText(10'000, 1, 10'000),
              QStringLiteral("The newest 10,000 rolls of this run, newest first; 1 older roll was let go."));
    EXPECT_EQ(TRollLog::noteText(10'000, 1'234'567, 10'000),
              QStringLiteral("The newest 10,000 rolls of this run, newest first; 1,234,567 older rolls were let go."));
}

TEST_F(RollLogWindow, FullLogShowsItsNote)
{
    showMainWindow();
    // Fills the log to its capacity through the model, with nothing let go yet. The single click
    // that follows is then the one roll that pushes a record out, which gives the "1 older roll"
    // in the note.
    for (int i = 0; i < RollLogModel::defaultCapacity; ++i)
        Form1->rollLog()->add(engineRoll(roller::readingOfSeed(static_cast<std::uint32_t>(i)), 8, "1"));
    // The next roll, made in the window, lets the oldest go.
    clock = {12, 0, 0, 0};
    QTest::mouseClick(Form1->eight_side, Qt::LeftButton);
    pressCtrlL();
    EXPECT_EQ(RollLog->records->model()->rowCount(), 10'000);
    EXPECT_EQ(Form1->rollLog()->record(0), recordAt({12, 0, 0, 0}, 8, "1"));
    EXPECT_EQ(RollLog->note->text(),
              QStringLiteral("The newest 10,000 rolls of this run, newest first; 1 older roll was let go."));
    // The longest note fits its label.
    RollLog->note->setText(roller::TRollLog::noteText(10'000, 999'999'999'999, 10'000));
    EXPECT_LE(RollLog->note->sizeHint().width(), RollLog->note->width());
    EXPECT_EQ(frame::testing::clippedControls(RollLog), QStringList{});
    closeAll();
}

// --- What a screen reader gets -----------------------------------------------

TEST_F(RollLogWindow, EachRecordIsAListItemInWordsSpeechKeeps)
{
    showMainWindow();
    rollAt(second1, Form1->six_side, Form1->sixside, "3");
    rollAt(second1, Form1->twenty_side, Form1->twentyside, "1");
    rollAt(second1, Form1->eight_side, Form1->eightside, "25");
    rollAt(second1, Form1->four_side, Form1->fourside, "0");
    pressCtrlL();
    QAccessibleInterface* list = QAccessible::queryAccessibleInterface(RollLog->records);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->role(), QAccessible::List);
    EXPECT_EQ(list->text(QAccessible::Name), QStringLiteral("Rolls, newest first"));
    EXPECT_FALSE(list->state().editable);
    ASSERT_EQ(list->childCount(), 4);
    // Newest first, as in the list. A single die names no throws, three dice name them all, and 25
    // dice name the first ten, so that speech stays short. The total of the 25 is taken from the
    // engine, as the ten throws named don't add up to it.
    const QStringList spoken{
        QStringLiteral("0 dice, 4 sided, at 00 00 01.000 UTC, nothing rolled, total 0"),
        QStringLiteral("25 dice, 8 sided, at 00 00 01.000 UTC, first 10 throws 4, 6, 4, 5, 1, 6, 4, 5, 7, 7, total ")
            + QString::fromStdString(roller::outcomeText(engineRoll(second1, 8, "25"))),
        QStringLiteral("1 die, 20 sided, at 00 00 01.000 UTC, total 8"),
        QStringLiteral("3 dice, 6 sided, at 00 00 01.000 UTC, throws 3, 5, 3, total 11"),
    };
    for (int i = 0; i < 4; ++i) {
        QAccessibleInterface* item = list->child(i);
        ASSERT_NE(item, nullptr);
        EXPECT_EQ(item->role(), QAccessible::ListItem);
        EXPECT_EQ(item->text(QAccessible::Name), spoken[i]);
        // Times are written with blanks and the sides as "sided", so neither a colon nor a hyphen
        // may remain in the spoken name, though the displayed record has colons.
        EXPECT_FALSE(item->text(QAccessible::Name).contains(QLatin1Char(':')));
        EXPECT_FALSE(item->text(QAccessible::Name).contains(QLatin1Char('-')));
    }
    closeAll();
}

// --- The rows' context menus ---------------------------------------------------

// The open context menu, once it is shown.
QMenu* openMenu()
{
    // Set anew at each poll. It is null after the wait when the active popup is no menu or there
    // is none, so callers assert on the result before using it.
    QMenu* menu = nullptr;
    frame::testing::waitFor([&] {
        menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        return menu && menu->isVisible();
    });
    return menu;
}

// Looks the action up by its object name, so a change of its label or mnemonic doesn't break the
// search. A null menu is taken as one without actions and gives null.
QAction* copyAction(QMenu* menu)
{
    for (QAction* action : menu ? menu->actions() : QList<QAction*>()) {
        if (action->objectName() == QLatin1String("copyRecordAction"))
            return action;
    }
    return nullptr;
}

void rightClick(QWidget* control)
{
    // The click goes to the top-level window, at the control's centre in window coordinates, and
    // Qt finds the control from there. Sent straight to the widget, it would be mouse events
    // alone, without the context menu request that a real right click brings.
    const QPoint at = control->mapTo(control->window(), control->rect().center());
    QTest::mouseClick(control->window()->windowHandle(), Qt::RightButton, Qt::NoModifier, at);
}

void closeMenu(QMenu* menu)
{
    QTest::keyClick(menu, Qt::Key_Escape);
    // Until the popup is gone it takes the input, so the next step must wait for it.
    EXPECT_TRUE(frame::testing::waitFor([] { return QApplication::activePopupWidget() == nullptr; }));
}

TEST_F(RollLogWindow, CopyRollRecordIsDisabledBeforeTheRowsFirstRoll)
{
    showMainWindow();
    // Another row rolls first: the action for the four-sided row must depend on that row's own
    // rolls, not on whether the log holds anything.
    rollAt(second1, Form1->six_side, Form1->sixside, "3");
    rightClick(Form1->four_side);
    QMenu* menu = openMenu();
    ASSERT_NE(menu, nullptr);
    ASSERT_NE(copyAction(menu), nullptr);
    EXPECT_FALSE(copyAction(menu)->isEnabled());
    QStringList texts;
    for (QAction* action : menu->actions())
        texts << action->text();
    EXPECT_EQ(texts,
              (QStringList{QStringLiteral("&Copy roll record"), QStringLiteral("Roll &log"), QStringLiteral("&Table"),
                           QStringLiteral("&Odds")}));
    EXPECT_EQ(menu->actions()[1]->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_L));
    closeMenu(menu);
    closeAll();
}

// Each way of opening a row's menu, then "Copy roll record" by its mnemonic.
struct MenuWay {
    const char* name;
    void (*open)();
};

void PrintTo(const MenuWay& way, std::ostream* out)
{
    *out << way.name;
}

class RowMenu : public RollLogWindow, public ::testing::WithParamInterface<MenuWay> {};

TEST_P(RowMenu, CopiesThatRowsLastRecord)
{
    std::vector<QString> announced;
    frame::setAnnouncer([&](QWidget*, const QString& text) { announced.push_back(text); });
    showMainWindow();
    // Two rolls in the row under test, then one in another. Neither the row's first record nor the
    // newest in the log is right; only the roll at second2 is.
    rollAt(second1, Form1->hund_side, Form1->hundside, "2");
    rollAt(second2, Form1->hund_side, Form1->hundside, "3");
    rollAt(second3, Form1->six_side, Form1->sixside, "3");
    announced.clear();
    GetParam().open();
    QMenu* menu = openMenu();
    ASSERT_NE(menu, nullptr);
    ASSERT_TRUE(copyAction(menu) && copyAction(menu)->isEnabled());
    QTest::keyClick(menu, Qt::Key_C);
    EXPECT_TRUE(frame::testing::waitFor([] { return QApplication::activePopupWidget() == nullptr; }));
    // The 100-sided row's last roll, exactly, whatever rolled after it.
    EXPECT_EQ(QGuiApplication::clipboard()->text(), recordAt(second2, 100, "3"));
    EXPECT_EQ(QGuiApplication::clipboard()->text(), Form1->hundroll->toolTip());
    EXPECT_EQ(announced, std::vector<QString>{QStringLiteral("Roll record copied")});
    // The focus is back where it was; no second menu follows.
    QTest::qWait(50);
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
    closeAll();
}

INSTANTIATE_TEST_SUITE_P(Ways, RowMenu,
                         ::testing::Values(MenuWay{"RightClickOnButton", [] { rightClick(Form1->hund_side); }},
                                           MenuWay{"RightClickOnOutcome", [] { rightClick(Form1->hundroll); }},
                                           MenuWay{"ShiftF10OnButton",
                                                   [] {
                                                       // A keyboard request for a menu goes to the widget
                                                       // with the focus, so the focus decides which row's
                                                       // menu opens.
                                                       Form1->hund_side->setFocus();
                                                       QTest::keyClick(Form1->windowHandle(), Qt::Key_F10,
                                                                       Qt::ShiftModifier);
                                                   }},
                                           MenuWay{"MenuKeyOnButton",
                                                   [] {
                                                       Form1->hund_side->setFocus();
                                                       QTest::keyClick(Form1->windowHandle(), Qt::Key_Menu);
                                                   }},
                                           // How the window system reports the Menu key (X11, Windows): a context menu
                                           // request from the keyboard, then the key itself.
                                           MenuWay{"MenuKeyAsTheWindowSystemReportsIt",
                                                   [] {
                                                       Form1->hund_side->setFocus();
                                                       QContextMenuEvent request(
                                                           QContextMenuEvent::Keyboard, QPoint(1, 1),
                                                           Form1->hund_side->mapToGlobal(QPoint(1, 1)));
                                                       // Delivered at once, before the key below is sent,
                                                       // which keeps the order of the two that this way is
                                                       // about.
                                                       QApplication::sendEvent(Form1->hund_side, &request);
                                                       QTest::keyClick(Form1->windowHandle(), Qt::Key_Menu);
                                                   }}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(RollLogWindow, RollLogInTheMenuOpensTheLog)
{
    showMainWindow();
    rollAt(second1, Form1->twelve_side, Form1->twelveside, "4");
    rightClick(Form1->twelveroll);
    QMenu* menu = openMenu();
    ASSERT_NE(menu, nullptr);
    QTest::keyClick(menu, Qt::Key_L);
    ASSERT_TRUE(QTest::qWaitForWindowActive(RollLog));
    EXPECT_EQ(listed(), QStringList{recordAt(second1, 12, "4")});
    closeAll();
}

// Everything the main window has stays as it was, whatever the log and the menus did.
TEST_F(RollLogWindow, MainWindowIsUnchanged)
{
    struct Control {
        QString name;
        QString type;
        QRect geometry;
        bool hidden;
        Qt::FocusPolicy focus;
        Qt::ContextMenuPolicy menu;
        QString text;
        // The defaulted comparison takes in all members, so a property added to the struct is
        // compared without further work.
        bool operator==(const Control&) const = default;
    };
    // Outcome labels change with the rolls; everything else must not.
    const auto controls = [] {
        std::vector<Control> all;
        for (QWidget* widget : Form1->findChildren<QWidget*>()) {
            // Leaves out widgets without a name, Qt's own inner parts, and children that are
            // windows, such as the context menu, which is checked separately at the end.
            if (widget->objectName().isEmpty() || widget->objectName().startsWith(QLatin1String("qt_"))
                || widget->isWindow())
                continue;
            Control c{widget->objectName(),
                      QString::fromLatin1(widget->metaObject()->className()),
                      widget->geometry(),
                      widget->isHidden(),
                      widget->focusPolicy(),
                      widget->contextMenuPolicy(),
                      {}};
            if (auto* button = qobject_cast<QPushButton*>(widget))
                c.text = button->text();
            // For labels whose name ends in "roll", such as sixroll, the geometry is blanked and
            // the text left empty, as both may follow the outcome. Texts of combo boxes aren't
            // recorded either, since rolling sets them.
            if (qobject_cast<QLabel*>(widget) && widget->objectName().endsWith(QLatin1String("roll")))
                c.geometry = {};
            else if (auto* label = qobject_cast<QLabel*>(widget))
                c.text = label->text();
            all.push_back(c);
        }
        return all;
    };
    showMainWindow();
    // Taken once the window is shown and active, so that changes made by showing it don't count as
    // differences.
    const std::vector<Control> before = controls();
    const QRect frame = Form1->frameGeometry();
    const QString title = Form1->windowTitle();

    rollAt(second1, Form1->six_side, Form1->sixside, "3");
    rightClick(Form1->six_side);
    closeMenu(openMenu());
    pressCtrlL();
    QTest::keyClick(RollLog->windowHandle(), Qt::Key_Escape);
    // Objects passed to deleteLater() would still be found as children. Carrying out the pending
    // deletions first lets the comparison and the count of menus see what really remains.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    EXPECT_TRUE(controls() == before);
    EXPECT_EQ(Form1->frameGeometry(), frame);
    EXPECT_EQ(Form1->windowTitle(), title);
    // The one context menu, a hidden window of its own.
    const QList<QMenu*> menus = Form1->findChildren<QMenu*>();
    ASSERT_EQ(menus.size(), 1);
    // A menu is a child of Form1 in ownership but a window in its own right, so it takes no room
    // in the main window's layout.
    EXPECT_TRUE(menus[0]->isWindow());
    EXPECT_FALSE(menus[0]->isVisible());
    closeAll();
}

}  // namespace
