// The roller's windows driven as a user would, with the clock fixed so that
// every outcome is known from the engine.
#include "dice.h"
#include "dice2.h"
#include "roll_record.h"

#include "accessibility.h"
#include "codepage.h"
#include "frame_testing.h"

#include <QAccessible>
#include <QApplication>
#include <QComboBox>
#include <QHelpEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QToolTip>

#include <map>
#include <vector>

namespace {

using frame::testing::app;
using roller::DieKind;
using roller::DiceEngine;
using roller::Form1;
using roller::Form2;
using roller::TimeOfDay;

QString qs(std::string_view text)
{
    // The length is passed along because a string_view need not end in a zero byte.
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// One die's controls, found by the names the window binds them to.
struct Row {
    DieKind kind;
    QPushButton* button;
    QComboBox* count;
    QLabel* outcome;
};

// What assistive technology reads from a control.
QString accessibleText(QObject* object, QAccessible::Text which)
{
    // Without an accessible interface for the object the result is an empty text rather than a
    // crash.
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(object);
    return iface ? iface->text(which) : QString();
}

// What the real brindice-check prints for a roll, without its line ending.
QString checkerSays(const TimeOfDay& reading, const QString& count, int sides)
{
    QProcess checker;
    // The arguments are the reading, the count as typed and the number of sides, so the checker
    // works out the same roll in a process of its own.
    checker.start(QString::fromUtf8(BRINDICE_CHECK_PATH),
                  {qs(roller::formatReading(reading)), count, QString::number(sides)});
    // The order matters: the exit status and code mean something only once the process has
    // finished. The wait is one minute at most.
    if (!checker.waitForFinished(60'000) || checker.exitStatus() != QProcess::NormalExit || checker.exitCode() != 0) {
        // ADD_FAILURE is used because ASSERT macros need a function that returns void. The empty
        // text returned next then differs from the record it is compared with.
        ADD_FAILURE() << "brindice-check failed (" << checker.errorString().toStdString() << ", exit code "
                      << checker.exitCode() << (checker.exitStatus() == QProcess::CrashExit ? ", crashed" : "")
                      << "): " << checker.readAllStandardError().toStdString();
        return {};
    }
    QString out = QString::fromUtf8(checker.readAllStandardOutput());
    // The line ending is checked before it is cut off, so output that stops short is noticed.
    EXPECT_TRUE(out.endsWith(QLatin1Char('\n'))) << out.toStdString();
    out.chop(1);
    // On Windows the checker's standard output is in text mode: its lines end in CR LF.
    if (out.endsWith(QLatin1Char('\r')))
        out.chop(1);
    return out;
}

// The fixture creates both windows afresh for a test and ties the main window to the member clock.
// Setting clock in a test decides the outcome of the rolls that follow.
class RollerWindows : public frame::testing::WindowTest {
protected:
    void SetUp() override
    {
        app().CreateForm(Form1);
        app().CreateForm(Form2);
        // The lambda reads the member at call time, so a test may change clock between two rolls.
        Form1->setClock([this] { return clock; });
        // rows takes the order of roller::dieRows. The parameterised tests pick their die by this
        // index, so a change of order there moves their cases too.
        for (const roller::DieRow& table : roller::dieRows) {
            Row row{table.kind, Form1->findChild<QPushButton*>(qs(table.button)),
                    Form1->findChild<QComboBox*>(qs(table.countBox)),
                    Form1->findChild<QLabel*>(qs(table.outcomeLabel))};
            // Stops here if a name in the table matches no control, before a null pointer is used.
            ASSERT_TRUE(row.button && row.count && row.outcome) << table.button;
            rows.push_back(row);
        }
    }

    // What the engine gives for this die and count at the fixed clock reading.
    QString expected(DieKind kind, const char* count)
    {
        // A second engine on the same clock, independent of the window. It gives the window's
        // outcome only if clock still holds the value it had when the button was clicked.
        DiceEngine engine([this] { return clock; });
        return QString::fromStdString(engine.RollDice(roller::sidesOf(kind), count));
    }

    const Row& row(DieKind kind) const
    {
        // The result is dereferenced without a test, so the kind asked for must be in
        // roller::dieRows.
        return *std::find_if(rows.begin(), rows.end(), [kind](const Row& r) { return r.kind == kind; });
    }

    void typeCount(QComboBox* box, const QString& text)
    {
        // Types key by key as a user would, so anything in the box that alters or refuses input
        // has its say. The check afterwards shows that the text arrived unchanged.
        box->lineEdit()->clear();
        QTest::keyClicks(box->lineEdit(), text);
        ASSERT_EQ(box->currentText(), text);
    }

    // Every outcome label except `changed` still shows "0" and every count box "1".
    void expectOtherRowsUntouched(DieKind changed)
    {
        // Holds only in tests that rolled and edited no other row than the one named.
        for (const Row& r : rows) {
            if (r.kind == changed)
                continue;
            EXPECT_EQ(r.outcome->text(), QStringLiteral("0")) << r.outcome->objectName().toStdString();
            EXPECT_EQ(r.count->currentText(), QStringLiteral("1")) << r.count->objectName().toStdString();
        }
    }

    void showMainWindow()
    {
        Form1->show();
        // Alt keys and Tab need an active window, so the tests that use them start here. They hide
        // the window again at their end.
        ASSERT_TRUE(QTest::qWaitForWindowActive(Form1));
    }

    // One second past midnight, the reading that the outcomes written out in these tests belong
    // to, such as 11 for three d6 and 8 for one d20.
    TimeOfDay clock{0, 0, 1, 0};
    std::vector<Row> rows;
};

TEST_F(RollerWindows, StartsWithCountsOfOneAndOutcomesOfZero)
{
    EXPECT_EQ(app().mainForm(), Form1);
    EXPECT_FALSE(Form2->isVisible());
    // The title really is four blanks; the name that a screen reader gets is tested further down.
    EXPECT_EQ(Form1->windowTitle(), QStringLiteral("    "));
    EXPECT_EQ(Form2->windowTitle(), QStringLiteral("About"));

    const QStringList items{"1", "2", "3", "4", "5", "6", "7", "8", "9", "10"};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.count->objectName().toStdString());
        EXPECT_EQ(r.outcome->text(), QStringLiteral("0"));
        EXPECT_EQ(r.count->currentText(), QStringLiteral("1"));
        EXPECT_TRUE(r.count->isEditable());
        EXPECT_EQ(r.count->maxVisibleItems(), 10);
        QStringList listed;
        // The entries are gathered into a list first, so one comparison covers their number, order
        // and text.
        for (int i = 0; i < r.count->count(); ++i)
            listed << r.count->itemText(i);
        EXPECT_EQ(listed, items);
    }
}

TEST_F(RollerWindows, EveryControlLiesInsideItsWindow)
{
    EXPECT_EQ(frame::testing::clippedControls(Form1), QStringList{});
    EXPECT_EQ(frame::testing::clippedControls(Form2), QStringList{});
    // Outcomes grow with their text and must stay clear of the picture.
    row(DieKind::hund_side).count->setEditText(QStringLiteral("100000"));
    // A hundred thousand d100 come to something between 100,000 and 10,000,000, so the label has
    // to hold six to eight digits.
    QTest::mouseClick(Form1->hund_side, Qt::LeftButton);
    EXPECT_LT(Form1->hundroll->geometry().right(), Form1->Image1->x());
}

TEST_F(RollerWindows, KnownRollOfThreeSixSidedDice)
{
    // At 00:00:01.000 three six-sided dice come to 11.
    Form1->sixside->setEditText(QStringLiteral("3"));
    QTest::mouseClick(Form1->six_side, Qt::LeftButton);
    EXPECT_EQ(Form1->sixroll->text(), QStringLiteral("11"));
    // With more than one throw the record lists them and then the sum: 3 + 5 + 3 = 11. The same
    // text must reach both the tooltip and the accessible description.
    const QString record = QStringLiteral("3 x d6 at 00:00:01.000 UTC: 3 + 5 + 3 = 11");
    EXPECT_EQ(Form1->sixroll->toolTip(), record);
    EXPECT_EQ(accessibleText(Form1->sixroll, QAccessible::Description), record);
}

TEST_F(RollerWindows, NoRecordBeforeTheFirstRoll)
{
    for (const Row& r : rows) {
        // The label starts with "0" but no roll stands behind it, so there must be no record
        // either.
        EXPECT_EQ(r.outcome->toolTip(), QString()) << r.outcome->objectName().toStdString();
        EXPECT_EQ(accessibleText(r.outcome, QAccessible::Description), QString());
    }
}

TEST_F(RollerWindows, HoveringTheOutcomeShowsTheRecord)
{
    showMainWindow();
    const QLabel* label = Form1->twentyroll;
    QTest::mouseClick(Form1->twenty_side, Qt::LeftButton);
    const QPoint inside = label->rect().center();
    // The event is made by hand, so the test need not wait for the delay before a tooltip appears.
    QHelpEvent hover(QEvent::ToolTip, inside, label->mapToGlobal(inside));
    QApplication::sendEvent(Form1->twentyroll, &hover);
    EXPECT_TRUE(QToolTip::isVisible());
    // A single throw is its own total, so the record ends in "8" with no sum after it.
    EXPECT_EQ(QToolTip::text(), QStringLiteral("1 x d20 at 00:00:01.000 UTC: 8"));
    // The tooltip belongs to the whole application, so it is taken down here and does not linger
    // into the next test.
    QToolTip::hideText();
    Form1->hide();
}

// The largest count's total has twelve digits and runs under the About button;
// the record still shows all of it.
TEST_F(RollerWindows, RecordShowsTheWholeTotalOfTheLargestCount)
{
    // The last millisecond of a day, set before the click because the roll reads the clock then.
    clock = {23, 59, 59, 999};
    const Row& r = row(DieKind::hund_side);
    // The largest value of a signed 32-bit integer. Its total, about 50.5 a throw, is far beyond
    // 32 bits, so the sum must be held in a wider type.
    typeCount(r.count, QStringLiteral("2147483647"));
    QTest::mouseClick(r.button, Qt::LeftButton);
    EXPECT_EQ(r.outcome->text(), QStringLiteral("108448968147"));
    // Only the first ten throws are written out, followed by the dots, the total and a note of how
    // many were left out.
    EXPECT_EQ(r.outcome->toolTip(),
              QStringLiteral("2147483647 x d100 at 23:59:59.999 UTC: 73 + 100 + 34 + 24 + 16 + 9 + 86 + 95 + 64 + 85"
                             " + ... = 108448968147 (first 10 of 2147483647 throws shown)"));
    EXPECT_EQ(accessibleText(r.outcome, QAccessible::Description), r.outcome->toolTip());
}

// The parameter is an index into rows, so each test below runs once for each die.
class EachRow : public RollerWindows, public ::testing::WithParamInterface<std::size_t> {};

TEST_P(EachRow, ButtonRollsItsOwnCountIntoItsOwnLabelOnly)
{
    const Row& r = rows.at(GetParam());
    SCOPED_TRACE(r.button->objectName().toStdString());
    typeCount(r.count, QStringLiteral("3"));
    QTest::mouseClick(r.button, Qt::LeftButton);
    EXPECT_EQ(r.outcome->text(), expected(r.kind, "3"));
    // Rolling must not reset the count that was typed.
    EXPECT_EQ(r.count->currentText(), QStringLiteral("3"));
    expectOtherRowsUntouched(r.kind);
}

TEST_P(EachRow, TypedCountBeyondTheListIsRolled)
{
    const Row& r = rows.at(GetParam());
    // Guards the test itself: if 25 and 10 dice came to the same total, a count cut down to the
    // list's last entry would go unnoticed.
    ASSERT_NE(expected(r.kind, "25"), expected(r.kind, "10"));
    typeCount(r.count, QStringLiteral("25"));
    QTest::mouseClick(r.button, Qt::LeftButton);
    EXPECT_EQ(r.outcome->text(), expected(r.kind, "25"));
}

// At fixed clock readings, the record that the pointer and assistive
// technology get is what brindice-check prints for the same roll, and the
// label shows only the outcome, sized to it where it always stood.
TEST_P(EachRow, RecordAgreesWithTheChecker)
{
    const Row& r = rows.at(GetParam());
    const int sides = roller::sidesOf(r.kind);
    // Taken before the first roll, so every later position is compared with the original one.
    const QPoint position = r.outcome->pos();
    // Three readings with three counts make nine rolls a die. They include the last millisecond of
    // the day, a count beyond the list and a count of 0.
    for (const TimeOfDay& reading : {TimeOfDay{0, 0, 1, 0}, TimeOfDay{12, 34, 56, 789}, TimeOfDay{23, 59, 59, 999}}) {
        for (const QString& count : {QStringLiteral("3"), QStringLiteral("25"), QStringLiteral("0")}) {
            clock = reading;
            SCOPED_TRACE(roller::formatReading(reading) + ", count " + count.toStdString() + ", d"
                         + std::to_string(sides));
            typeCount(r.count, count);
            QTest::mouseClick(r.button, Qt::LeftButton);
            const QString checker = checkerSays(reading, count, sides);
            EXPECT_EQ(r.outcome->toolTip(), checker);
            EXPECT_EQ(accessibleText(r.outcome, QAccessible::Description), checker);

            // The temporary byte array lives until the end of the full expression, so the pointer
            // stays good for the call.
            EXPECT_EQ(r.outcome->text(), expected(r.kind, count.toUtf8().constData()));
            // The label keeps its top left corner and takes exactly the size its text asks for, so
            // it must shrink as well as grow from one roll to the next.
            EXPECT_EQ(r.outcome->geometry(), QRect(position, r.outcome->sizeHint()));
        }
    }
    expectOtherRowsUntouched(r.kind);
}

// The cases are named after the die's button, so a failure tells which die it was.
INSTANTIATE_TEST_SUITE_P(Dice, EachRow, ::testing::Range<std::size_t>(0, roller::dieRows.size()),
                         [](const auto& info) { return std::string(roller::dieRows[info.param].button); });

TEST_F(RollerWindows, RejectedCountShowsTheErrorBoxAndLeavesTheOutcome)
{
    // Collects what the error box would say, so no modal box stops the test and the messages can
    // be compared.
    frame::testing::ErrorRecorder errors;
    const Row& r = row(DieKind::twenty_side);
    QTest::mouseClick(r.button, Qt::LeftButton);
    const QString before = r.outcome->text();
    // The first roll must have worked; otherwise "unchanged" below would be compared with the
    // wrong state.
    ASSERT_EQ(before, expected(r.kind, "1"));
    const QString record = r.outcome->toolTip();
    ASSERT_EQ(record, QStringLiteral("1 x d20 at 00:00:01.000 UTC: 8"));
    const QRect geometry = r.outcome->geometry();
    // A later reading would give another record, were the count accepted.
    clock = {0, 0, 2, 0};

    struct Bad {
        const char* typed;
        const char* message;
    };
    // Nothing, letters, and a number with a blank after it. A blank in front is accepted, as
    // AnnouncementSaysTheCountAsRead shows with " 2".
    for (const Bad& bad :
         {Bad{"", "'' is not a valid integer value."}, Bad{"abc", "'abc' is not a valid integer value."},
          Bad{"7 ", "'7 ' is not a valid integer value."}}) {
        r.count->setEditText(QString::fromUtf8(bad.typed));
        QTest::mouseClick(r.button, Qt::LeftButton);
        // Must be an ASSERT: back() on an empty list is undefined, so the test cannot go on
        // without an error.
        ASSERT_FALSE(errors.shown().empty()) << bad.typed;
        EXPECT_EQ(errors.shown().back().text.toStdString(), bad.message);
        EXPECT_EQ(errors.shown().back().caption, app().ApplicationTitle());
        EXPECT_EQ(r.outcome->text(), before);
        // The outcome, its record, its description and its size all stay together: a refused count
        // may not change one of them and leave the others.
        EXPECT_EQ(r.outcome->toolTip(), record);
        EXPECT_EQ(accessibleText(r.outcome, QAccessible::Description), record);
        EXPECT_EQ(r.outcome->geometry(), geometry);
        EXPECT_EQ(r.count->currentText(), QString::fromUtf8(bad.typed));
    }
    // Three refused counts give three boxes, so none was shown twice.
    EXPECT_EQ(errors.shown().size(), 3u);

    // The window can be used again at once.
    r.count->setEditText(QStringLiteral("2"));
    QTest::mouseClick(r.button, Qt::LeftButton);
    EXPECT_EQ(r.outcome->text(), expected(r.kind, "2"));
}

TEST_F(RollerWindows, CountInAnotherScriptIsQuotedAsTheCodePageHoldsItAndTheRollerGoesOn)
{
    // The count reaches the engine in the OS's 8-bit code page (UTF-8 here;
    // under Wine 1252 or 1251, after the locale): the error quotes it so.
    struct Case {
        QString typed;
        std::map<unsigned, QString> quoted;
    };
    const std::vector<Case> cases = {
        {QStringLiteral("Würfel"),
         {{1252, QStringLiteral("Würfel")}, {1251, QStringLiteral("W?rfel")}, {65001, QStringLiteral("Würfel")}}},
        {QStringLiteral("Игры"),
         {{1252, QStringLiteral("????")}, {1251, QStringLiteral("Игры")}, {65001, QStringLiteral("Игры")}}},
        // Full-width digits are no count, whatever look-alikes the code page has.
        {QStringLiteral("１２"),
         {{1252, QStringLiteral("??")}, {1251, QStringLiteral("??")}, {65001, QStringLiteral("１２")}}},
    };
    const unsigned page = frame::systemCodePage();
    // Looking at the first case is enough because all three cases list the same code pages. A new
    // page must be added to each of them, or at(page) below throws.
    if (!cases[0].quoted.count(page))
        GTEST_SKIP() << "no cases for code page " << page;

    frame::testing::ErrorRecorder errors;
    const Row& r = row(DieKind::six_side);
    // A valid roll first, so that an outcome left alone can be told from one that was reset to
    // "0".
    QTest::mouseClick(r.button, Qt::LeftButton);
    const QString before = r.outcome->text();
    for (const Case& c : cases) {
        r.count->setEditText(c.typed);
        QTest::mouseClick(r.button, Qt::LeftButton);
        ASSERT_FALSE(errors.shown().empty()) << c.typed.toStdString();
        EXPECT_EQ(errors.shown().back().text,
                  QLatin1Char('\'') + c.quoted.at(page) + QStringLiteral("' is not a valid integer value."));
        EXPECT_EQ(r.outcome->text(), before);
        // Only the message goes through the code page; the box keeps the text as it was typed.
        EXPECT_EQ(r.count->currentText(), c.typed);
    }
    EXPECT_EQ(errors.shown().size(), cases.size());
    r.count->setEditText(QStringLiteral("2"));
    QTest::mouseClick(r.button, Qt::LeftButton);
    EXPECT_EQ(r.outcome->text(), expected(r.kind, "2"));
}

TEST_F(RollerWindows, RejectedCountStopsAtTheHandlerAndReachesNoFurther)
{
    // The handler itself turns the error into the error box: nothing is
    // thrown to whoever called it, so nothing unwinds through Qt.
    frame::testing::ErrorRecorder errors;
    const Row& r = row(DieKind::four_side);
    r.count->setEditText(QStringLiteral("abc"));
    // The slot is called directly, not through the button, so an exception that escaped it would
    // arrive here and not in Qt's event code.
    EXPECT_NO_THROW(Form1->four_sideClick());
    ASSERT_EQ(errors.shown().size(), 1u);
    EXPECT_EQ(errors.shown()[0].text, QStringLiteral("'abc' is not a valid integer value."));
    EXPECT_EQ(r.outcome->text(), QStringLiteral("0"));
}

TEST_F(RollerWindows, RejectedCountWithMarkupIsShownAsTyped)
{
    const QString typed = QStringLiteral("<b>x</b><br><img src=\"/some/file.png\">");
    const Row& r = row(DieKind::six_side);
    r.count->setEditText(typed);
    // An empty presenter lets the real message box appear, which this test needs in order to look
    // at its text format.
    app().setErrorPresenter({});
    QString shown;
    // Set up before the click, because the click does not return while the modal box is open.
    frame::testing::whenModalShown([&](QWidget* modal) {
        auto* box = qobject_cast<QMessageBox*>(modal);
        ASSERT_NE(box, nullptr);
        // In plain text format the tags are shown as characters; in rich text they would be
        // rendered and the image looked up.
        EXPECT_EQ(box->textFormat(), Qt::PlainText);
        shown = box->text();
        // Closes the box, which lets the click below return.
        box->button(QMessageBox::Ok)->click();
    });
    QTest::mouseClick(r.button, Qt::LeftButton);
    EXPECT_EQ(shown, QLatin1Char('\'') + typed + QStringLiteral("' is not a valid integer value."));
}

struct Mnemonic {
    // An index into rows, so the values below depend on the order of roller::dieRows.
    std::size_t row;
    Qt::Key key;
};

class MnemonicRolls : public RollerWindows, public ::testing::WithParamInterface<Mnemonic> {};

TEST_P(MnemonicRolls, AltKeyClicksTheDieButton)
{
    showMainWindow();
    const Row& r = rows.at(GetParam().row);
    frame::testing::pressAlt(Form1, GetParam().key);
    // A mnemonic presses the button briefly before it clicks.
    EXPECT_TRUE(frame::testing::waitFor([&] { return r.outcome->text() != QStringLiteral("0"); }))
        << r.button->objectName().toStdString();
    EXPECT_EQ(r.outcome->text(), expected(r.kind, "1"));
    expectOtherRowsUntouched(r.kind);
    Form1->hide();
}

// For digits and letters the Qt key code equals the character code, so the cast names the cases
// Alt4, Alt6 and so on up to AltS.
INSTANTIATE_TEST_SUITE_P(Dice, MnemonicRolls,
                         ::testing::Values(Mnemonic{0, Qt::Key_4}, Mnemonic{1, Qt::Key_6}, Mnemonic{2, Qt::Key_8},
                                           Mnemonic{3, Qt::Key_0}, Mnemonic{4, Qt::Key_1}, Mnemonic{5, Qt::Key_2},
                                           Mnemonic{6, Qt::Key_3}, Mnemonic{7, Qt::Key_S}),
                         [](const auto& info) { return "Alt" + std::string(1, static_cast<char>(info.param.key)); });

TEST_F(RollerWindows, TabVisitsButtonsThenHundredCountThenOtherCounts)
{
    showMainWindow();
    Form1->four_side->setFocus();
    QStringList visited{QApplication::focusWidget()->objectName()};
    // Eight die buttons, eight count boxes and two more buttons make 18 stops, so the eighteenth
    // Tab must come back to the start. The list holds 19 names because the first is noted before
    // the loop.
    for (int i = 0; i < 18; ++i) {
        // The key goes to whichever widget has the focus at that moment, as a real key press
        // would.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        visited << QApplication::focusWidget()->objectName();
    }
    const QStringList order{"four_side",   "six_side",    "eight_side", "ten_side",   "twelve_side",
                            "twenty_side", "thirty_side", "hund_side",  "hundside",   "fourside",
                            "sixside",     "eightside",   "tenside",    "twelveside", "twentyside",
                            "thirtyside",  "Button1",     "BitBtn1",    "four_side"};
    EXPECT_EQ(visited, order);
    Form1->hide();
}

// The ways a user closes the About window; each returns to the main window.
struct AboutClosing {
    const char* name;
    // A plain function pointer, so the lambdas given for it may not capture anything.
    void (*close)(QWidget* about);
};

class AboutWindow : public RollerWindows, public ::testing::WithParamInterface<AboutClosing> {};

TEST_P(AboutWindow, IsModalOverTheMainWindowAndCloses)
{
    showMainWindow();
    // Opened twice, first with Alt+A and then with the mouse. This covers both ways in and shows
    // that the same window can be opened again after it was closed.
    for (int display = 0; display < 2; ++display) {
        bool modal = false;
        bool mainBlocked = false;
        // Registered before the window is opened. The flags are set in the callback, while the
        // About window is up, and checked after it has closed.
        frame::testing::whenModalShown([&](QWidget* shown) {
            modal = shown == Form2 && Form2->isVisible();
            // A click on the main window does not get through.
            frame::testing::clickAsUser(Form1->four_side);
            // The label still shows "0" although the button under it was just clicked, so the
            // modal window held the click back.
            mainBlocked = Form1->fourroll->text() == QStringLiteral("0");
            GetParam().close(Form2);
        });
        if (display == 0)
            frame::testing::pressAlt(Form1, Qt::Key_A);
        else
            QTest::mouseClick(Form1->Button1, Qt::LeftButton);
        // Waits because the Alt key's click may arrive a little after pressAlt returns.
        EXPECT_TRUE(frame::testing::waitFor([&] { return modal && !Form2->isVisible(); })) << "display " << display;
        EXPECT_TRUE(mainBlocked);
    }
    // Back in the main window, the same click rolls.
    frame::testing::clickAsUser(Form1->four_side);
    // This also proves the blocked check above: the same click does change the label once nothing
    // is in the way.
    EXPECT_EQ(Form1->fourroll->text(), expected(DieKind::four_side, "1"));
    Form1->hide();
}

INSTANTIATE_TEST_SUITE_P(
    Roller, AboutWindow,
    ::testing::Values(AboutClosing{"CloseButton", [](QWidget*) { QTest::mouseClick(Form2->BitBtn1, Qt::LeftButton); }},
                      AboutClosing{"AltC", [](QWidget* about) { frame::testing::pressAlt(about, Qt::Key_C); }},
                      AboutClosing{"TitleBar", [](QWidget* about) { frame::testing::closeFromTitleBar(about); }}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(RollerWindows, ExitButtonEndsTheProgram)
{
    // The click is queued, so it happens inside the event loop that Run starts. Clicking before
    // Run would come too early to end it.
    QTimer::singleShot(0, Form1, [] { QTest::mouseClick(Form1->BitBtn1, Qt::LeftButton); });
    EXPECT_EQ(app().Run(), 0);
}

TEST_F(RollerWindows, AltXEndsTheProgram)
{
    QTimer::singleShot(0, Form1, [] {
        // The Alt key needs an active window, and the wait has to happen inside the loop that Run
        // is running.
        ASSERT_TRUE(QTest::qWaitForWindowActive(Form1));
        frame::testing::pressAlt(Form1, Qt::Key_X);
    });
    EXPECT_EQ(app().Run(), 0);
}

// What assistive technology reads and hears. The offscreen platform has no accessibility
// bridge, so announcements are recorded through the frame's seam and names are read from
// the interfaces Qt would hand to one; frame/tests/screen_reader_end_to_end.sh checks what
// Orca makes of them.
class Accessibility : public RollerWindows {
protected:
    struct Announcement {
        // The widget in whose name the text was spoken; the tests look only at the window it
        // belongs to.
        QWidget* context;
        QString text;
    };

    void SetUp() override
    {
        // The base goes first because it creates the windows that the tests below roll in.
        RollerWindows::SetUp();
        // From here on announcements are stored in order instead of being sent to the platform.
        // The lambda holds `this`, so it must not outlive the fixture.
        frame::setAnnouncer([this](QWidget* context, const QString& text) { announced.push_back({context, text}); });
    }

    void TearDown() override
    {
        // Removed before the fixture goes away, or a later announcement would write into a
        // destroyed list.
        frame::setAnnouncer({});
        RollerWindows::TearDown();
    }

    static QString text(QObject* object, QAccessible::Text which)
    {
        QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(object);
        return iface ? iface->text(which) : QString();
    }

    // The texts of the labels that assistive technology relates to `object` as its label.
    static QStringList labelsOf(QObject* object)
    {
        QStringList labels;
        QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(object);
        // Each relation is a pair of the related interface and its kind. Asking for Label returns
        // just the widgets that name this one.
        for (const auto& [label, relation] : iface->relations(QAccessible::Label))
            labels << label->text(QAccessible::Name);
        return labels;
    }

    std::vector<Announcement> announced;
};

// Speech reads "-" and ":" out as "dash" and "colon".
bool speaksCleanly(const QString& text)
{
    return !text.contains(QLatin1Char('-')) && !text.contains(QLatin1Char(':'));
}

TEST_F(Accessibility, EveryControlOfARowSaysWhichDieItBelongsToInWordsSpeechKeeps)
{
    // Comparing whole lists for the count box means that exactly one label may name it. For its
    // description it is enough that the die is mentioned.
    for (const Row& r : rows) {
        const QString die = QStringLiteral("%1 sided").arg(roller::sidesOf(r.kind));
        SCOPED_TRACE(die.toStdString());
        const QString button = text(r.button, QAccessible::Name);
        EXPECT_EQ(button, QStringLiteral("Roll ") + die + QStringLiteral(" dice"));
        // A count box is named by the hidden label related to it, whatever its text.
        EXPECT_EQ(labelsOf(r.count), QStringList{QStringLiteral("Number of ") + die + QStringLiteral(" dice")});
        EXPECT_TRUE(text(r.count, QAccessible::Description).contains(die));
        EXPECT_EQ(text(r.outcome, QAccessible::Name), die + QStringLiteral(" dice outcome 0"));
        // value(0) gives an empty text when there is no label, where indexing would read past the
        // end of the list.
        for (const QString& spoken : {button, labelsOf(r.count).value(0), text(r.count, QAccessible::Description),
                                      text(r.outcome, QAccessible::Name)})
            EXPECT_TRUE(speaksCleanly(spoken)) << spoken.toStdString();
    }
    // The naming labels are not shown: the window looks as it did.
    for (QLabel* label : Form1->findChildren<QLabel*>()) {
        // A buddy marks a label that exists to name another control, so those are the ones that
        // must be hidden. The outcome labels and any others are passed over.
        if (label->buddy()) {
            EXPECT_TRUE(label->isHidden()) << label->objectName().toStdString();
        }
    }
}

TEST_F(Accessibility, WindowsAreNamedFrameAndDialog)
{
    EXPECT_EQ(QAccessible::queryAccessibleInterface(Form1)->role(), QAccessible::Window);
    // The name differs from the window's title of four blanks, which would leave a screen reader
    // nothing to say.
    EXPECT_EQ(text(Form1, QAccessible::Name), QStringLiteral("Thalvor Drowsek Dice Roller"));
    EXPECT_EQ(QAccessible::queryAccessibleInterface(Form2)->role(), QAccessible::Dialog);
    EXPECT_EQ(text(Form2, QAccessible::Name), QStringLiteral("About"));
}

TEST_F(Accessibility, OutcomeLabelNamesTheNewOutcome)
{
    const Row& r = row(DieKind::hund_side);
    typeCount(r.count, QStringLiteral("2"));
    QTest::mouseClick(r.button, Qt::LeftButton);
    // The outcome is part of the label's accessible name, so the name has to follow each roll and
    // not stay at "outcome 0".
    EXPECT_EQ(text(r.outcome, QAccessible::Name), QStringLiteral("100 sided dice outcome ") + expected(r.kind, "2"));
}

// Each way of rolling from the keyboard announces the roll once, with the count, the die and the total,
// and leaves the focus where it was.
struct RollWay {
    const char* name;
    QWidget* (*roll)(QPushButton* button, QComboBox* count);  // returns the widget that should keep the focus
};

// GoogleTest finds this overload by its name and prints the way's name in messages, in place of
// the raw bytes of the struct.
void PrintTo(const RollWay& way, std::ostream* out)
{
    *out << way.name;
}

class AnnouncedRoll : public Accessibility, public ::testing::WithParamInterface<RollWay> {};

TEST_P(AnnouncedRoll, IsSpokenOnceWithCountDieAndTotal)
{
    showMainWindow();
    const Row& r = row(DieKind::six_side);
    typeCount(r.count, QStringLiteral("3"));
    // roll returns the widget that had the focus when the key was pressed, and the check at the
    // end expects it to have it still.
    QWidget* focused = GetParam().roll(r.button, r.count);
    // Waits for the first announcement before counting, since not every way of rolling clicks at
    // once.
    ASSERT_TRUE(frame::testing::waitFor([&] { return !announced.empty(); }));
    QTest::qWait(150);  // a mnemonic's click comes late: any second announcement would too
    ASSERT_EQ(announced.size(), 1u);
    // At 00:00:01.000 three six-sided dice come to 11.
    EXPECT_EQ(r.outcome->text(), QStringLiteral("11"));
    EXPECT_EQ(announced[0].text, QStringLiteral("3 dice, 6 sided, total 11"));
    EXPECT_EQ(announced[0].context->window(), Form1);
    EXPECT_EQ(QApplication::focusWidget(), focused);
    Form1->hide();
}

INSTANTIATE_TEST_SUITE_P(Ways, AnnouncedRoll,
                         ::testing::Values(RollWay{"SpaceOnButton",
                                                   [](QPushButton* b, QComboBox*) -> QWidget* {
                                                       b->setFocus();
                                                       // The key is sent to the window and not to the
                                                       // button, so Qt passes it on to the focus widget as
                                                       // it does with a real key press.
                                                       QTest::keyClick(b->window()->windowHandle(), Qt::Key_Space);
                                                       return b;
                                                   }},
                                           RollWay{"ReturnOnButton",
                                                   [](QPushButton* b, QComboBox*) -> QWidget* {
                                                       b->setFocus();
                                                       QTest::keyClick(b->window()->windowHandle(), Qt::Key_Return);
                                                       return b;
                                                   }},
                                           RollWay{"MnemonicFromCountBox",
                                                   [](QPushButton* b, QComboBox* c) -> QWidget* {
                                                       // The focus is on the count box and the die's Alt
                                                       // key is pressed from there; rolling this way must
                                                       // not pull the focus over to the button.
                                                       c->setFocus();
                                                       frame::testing::pressAlt(b->window(), Qt::Key_6);
                                                       return c;
                                                   }}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Accessibility, EqualTotalsAreAnnouncedEachTimeAndOneDieIsSingular)
{
    const Row& r = row(DieKind::twenty_side);
    QTest::mouseClick(r.button, Qt::LeftButton);
    QTest::mouseClick(r.button, Qt::LeftButton);
    // The clock stands still, so both rolls total 8. The second must be spoken too: a text equal
    // to the last one may not be dropped as a repeat.
    ASSERT_EQ(announced.size(), 2u);
    // At 00:00:01.000 one twenty-sided die shows 8.
    EXPECT_EQ(announced[0].text, QStringLiteral("1 die, 20 sided, total 8"));
    EXPECT_EQ(announced[1].text, announced[0].text);
}

TEST_F(Accessibility, AnnouncementSaysTheCountAsRead)
{
    struct Case {
        const char* typed;
        const char* spoken;
    };
    const Row& r = row(DieKind::four_side);
    // "$A" is read as hexadecimal and spoken as 10, and " 2" loses its blank. The spoken count is
    // therefore the number that was read, not the text in the box.
    for (const Case& c : {Case{"0", "0 dice, 4 sided, total "}, Case{"$A", "10 dice, 4 sided, total "},
                          Case{" 2", "2 dice, 4 sided, total "}}) {
        // Cleared for each case, so the size check below counts the announcements of one roll
        // only.
        announced.clear();
        r.count->setEditText(QString::fromUtf8(c.typed));
        QTest::mouseClick(r.button, Qt::LeftButton);
        ASSERT_EQ(announced.size(), 1u) << c.typed;
        // The total is taken from the label, so the case holds whatever the engine gives for the
        // count.
        EXPECT_EQ(announced[0].text, QString::fromUtf8(c.spoken) + r.outcome->text()) << c.typed;
    }
}

TEST_F(Accessibility, RejectedCountAnnouncesNothing)
{
    frame::testing::ErrorRecorder errors;
    const Row& r = row(DieKind::eight_side);
    r.count->setEditText(QStringLiteral("abc"));
    QTest::mouseClick(r.button, Qt::LeftButton);
    // Shows that the click did reach the handler, so the silence checked next comes from the
    // refusal and not from a click that was lost.
    EXPECT_EQ(errors.shown().size(), 1u);
    EXPECT_TRUE(announced.empty());
}

TEST_F(Accessibility, ReturnOnACountBoxDoesNotRoll)
{
    showMainWindow();
    const Row& r = row(DieKind::four_side);
    r.count->setFocus();
    QTest::keyClick(Form1->windowHandle(), Qt::Key_Return);
    // Gives a late click time to arrive before the test concludes that none was made.
    QTest::qWait(50);
    EXPECT_TRUE(announced.empty());
    EXPECT_EQ(r.outcome->text(), QStringLiteral("0"));
    Form1->hide();
}

}  // namespace
