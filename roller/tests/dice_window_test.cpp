// The roller's windows driven as a user would, with the clock fixed so that
// every outcome is known from the engine.
#include "dice.h"
#include "dice2.h"

#include "frame_testing.h"

#include <QAccessible>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>

namespace {

using frame::testing::app;
using roller::DieKind;
using roller::DiceEngine;
using roller::Form1;
using roller::Form2;
using roller::TimeOfDay;

QString qs(std::string_view text)
{
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// One die's controls, found by the names the window binds them to.
struct Row {
    DieKind kind;
    QPushButton* button;
    QComboBox* count;
    QLabel* outcome;
};

class RollerWindows : public frame::testing::WindowTest {
protected:
    void SetUp() override
    {
        app().CreateForm(Form1);
        app().CreateForm(Form2);
        Form1->setClock([this] { return clock; });
        for (const roller::DieRow& table : roller::dieRows) {
            Row row{table.kind, Form1->findChild<QPushButton*>(qs(table.button)),
                    Form1->findChild<QComboBox*>(qs(table.countBox)), Form1->findChild<QLabel*>(qs(table.outcomeLabel))};
            ASSERT_TRUE(row.button && row.count && row.outcome) << table.button;
            rows.push_back(row);
        }
    }

    // What the engine gives for this die and count at the fixed clock reading.
    QString expected(DieKind kind, const char* count)
    {
        DiceEngine engine([this] { return clock; });
        return QString::fromStdString(engine.RollDice(roller::sidesOf(kind), count));
    }

    const Row& row(DieKind kind) const
    {
        return *std::find_if(rows.begin(), rows.end(), [kind](const Row& r) { return r.kind == kind; });
    }

    void typeCount(QComboBox* box, const QString& text)
    {
        box->lineEdit()->clear();
        QTest::keyClicks(box->lineEdit(), text);
        ASSERT_EQ(box->currentText(), text);
    }

    // Every outcome label except `changed` still shows "0" and every count box "1".
    void expectOtherRowsUntouched(DieKind changed)
    {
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
        ASSERT_TRUE(QTest::qWaitForWindowActive(Form1));
    }

    TimeOfDay clock{0, 0, 1, 0};
    std::vector<Row> rows;
};

TEST_F(RollerWindows, StartsWithCountsOfOneAndOutcomesOfZero)
{
    EXPECT_EQ(app().mainForm(), Form1);
    EXPECT_FALSE(Form2->isVisible());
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
    QTest::mouseClick(Form1->hund_side, Qt::LeftButton);
    EXPECT_LT(Form1->hundroll->geometry().right(), Form1->Image1->x());
}

TEST_F(RollerWindows, KnownRollOfThreeSixSidedDice)
{
    // At 00:00:01.000 three six-sided dice come to 11.
    Form1->sixside->setEditText(QStringLiteral("3"));
    QTest::mouseClick(Form1->six_side, Qt::LeftButton);
    EXPECT_EQ(Form1->sixroll->text(), QStringLiteral("11"));
}

class EachRow : public RollerWindows, public ::testing::WithParamInterface<std::size_t> {};

TEST_P(EachRow, ButtonRollsItsOwnCountIntoItsOwnLabelOnly)
{
    const Row& r = rows.at(GetParam());
    SCOPED_TRACE(r.button->objectName().toStdString());
    typeCount(r.count, QStringLiteral("3"));
    QTest::mouseClick(r.button, Qt::LeftButton);
    EXPECT_EQ(r.outcome->text(), expected(r.kind, "3"));
    EXPECT_EQ(r.count->currentText(), QStringLiteral("3"));
    expectOtherRowsUntouched(r.kind);
}

TEST_P(EachRow, TypedCountBeyondTheListIsRolled)
{
    const Row& r = rows.at(GetParam());
    ASSERT_NE(expected(r.kind, "25"), expected(r.kind, "10"));
    typeCount(r.count, QStringLiteral("25"));
    QTest::mouseClick(r.button, Qt::LeftButton);
    EXPECT_EQ(r.outcome->text(), expected(r.kind, "25"));
}

INSTANTIATE_TEST_SUITE_P(Dice, EachRow, ::testing::Range<std::size_t>(0, 8));

TEST_F(RollerWindows, RejectedCountShowsTheErrorBoxAndLeavesTheOutcome)
{
    frame::testing::ErrorRecorder errors;
    const Row& r = row(DieKind::twenty_side);
    QTest::mouseClick(r.button, Qt::LeftButton);
    const QString before = r.outcome->text();
    ASSERT_EQ(before, expected(r.kind, "1"));

    struct Bad {
        const char* typed;
        const char* message;
    };
    for (const Bad& bad : {Bad{"", "'' is not a valid integer value."},
                           Bad{"abc", "'abc' is not a valid integer value."},
                           Bad{"7 ", "'7 ' is not a valid integer value."}}) {
        r.count->setEditText(QString::fromUtf8(bad.typed));
        QTest::mouseClick(r.button, Qt::LeftButton);
        ASSERT_FALSE(errors.shown().empty()) << bad.typed;
        EXPECT_EQ(errors.shown().back().text.toStdString(), bad.message);
        EXPECT_EQ(errors.shown().back().caption, app().ApplicationTitle());
        EXPECT_EQ(r.outcome->text(), before);
        EXPECT_EQ(r.count->currentText(), QString::fromUtf8(bad.typed));
    }
    EXPECT_EQ(errors.shown().size(), 3u);

    // The window can be used again at once.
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
    app().setErrorPresenter({});
    QString shown;
    frame::testing::whenModalShown([&](QWidget* modal) {
        auto* box = qobject_cast<QMessageBox*>(modal);
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(box->textFormat(), Qt::PlainText);
        shown = box->text();
        box->button(QMessageBox::Ok)->click();
    });
    QTest::mouseClick(r.button, Qt::LeftButton);
    EXPECT_EQ(shown, QLatin1Char('\'') + typed + QStringLiteral("' is not a valid integer value."));
}

struct Mnemonic {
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

INSTANTIATE_TEST_SUITE_P(Dice, MnemonicRolls,
                         ::testing::Values(Mnemonic{0, Qt::Key_4}, Mnemonic{1, Qt::Key_6}, Mnemonic{2, Qt::Key_8},
                                           Mnemonic{3, Qt::Key_0}, Mnemonic{4, Qt::Key_1}, Mnemonic{5, Qt::Key_2},
                                           Mnemonic{6, Qt::Key_3}, Mnemonic{7, Qt::Key_S}));

TEST_F(RollerWindows, TabVisitsButtonsThenHundredCountThenOtherCounts)
{
    showMainWindow();
    Form1->four_side->setFocus();
    QStringList visited{QApplication::focusWidget()->objectName()};
    for (int i = 0; i < 18; ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        visited << QApplication::focusWidget()->objectName();
    }
    const QStringList order{"four_side",  "six_side",   "eight_side", "ten_side",    "twelve_side",
                            "twenty_side", "thirty_side", "hund_side",  "hundside",    "fourside",
                            "sixside",    "eightside",  "tenside",    "twelveside", "twentyside",
                            "thirtyside", "Button1",    "BitBtn1",    "four_side"};
    EXPECT_EQ(visited, order);
    Form1->hide();
}

// The ways a user closes the About window; each returns to the main window.
struct AboutClosing {
    const char* name;
    void (*close)(QWidget* about);
};

class AboutWindow : public RollerWindows, public ::testing::WithParamInterface<AboutClosing> {};

TEST_P(AboutWindow, IsModalOverTheMainWindowAndCloses)
{
    showMainWindow();
    for (int display = 0; display < 2; ++display) {
        bool modal = false;
        bool mainBlocked = false;
        frame::testing::whenModalShown([&](QWidget* shown) {
            modal = shown == Form2 && Form2->isVisible();
            // A click on the main window does not get through.
            frame::testing::clickAsUser(Form1->four_side);
            mainBlocked = Form1->fourroll->text() == QStringLiteral("0");
            GetParam().close(Form2);
        });
        if (display == 0)
            frame::testing::pressAlt(Form1, Qt::Key_A);
        else
            QTest::mouseClick(Form1->Button1, Qt::LeftButton);
        EXPECT_TRUE(frame::testing::waitFor([&] { return modal && !Form2->isVisible(); })) << "display " << display;
        EXPECT_TRUE(mainBlocked);
    }
    // Back in the main window, the same click rolls.
    frame::testing::clickAsUser(Form1->four_side);
    EXPECT_EQ(Form1->fourroll->text(), expected(DieKind::four_side, "1"));
    Form1->hide();
}

INSTANTIATE_TEST_SUITE_P(
    Roller, AboutWindow,
    ::testing::Values(AboutClosing{"CloseButton",
                                   [](QWidget*) { QTest::mouseClick(Form2->BitBtn1, Qt::LeftButton); }},
                      AboutClosing{"AltC", [](QWidget* about) { frame::testing::pressAlt(about, Qt::Key_C); }},
                      AboutClosing{"TitleBar", [](QWidget* about) { frame::testing::closeFromTitleBar(about); }}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(RollerWindows, ExitButtonEndsTheProgram)
{
    QTimer::singleShot(0, Form1, [] { QTest::mouseClick(Form1->BitBtn1, Qt::LeftButton); });
    EXPECT_EQ(app().Run(), 0);
}

TEST_F(RollerWindows, AltXEndsTheProgram)
{
    QTimer::singleShot(0, Form1, [] {
        ASSERT_TRUE(QTest::qWaitForWindowActive(Form1));
        frame::testing::pressAlt(Form1, Qt::Key_X);
    });
    EXPECT_EQ(app().Run(), 0);
}

// What assistive technology reads. (The change event that announces a new
// outcome is sent too, but Qt delivers it only to a live accessibility bridge,
// which the offscreen platform does not have.)
class Accessibility : public RollerWindows {
protected:
    static QString text(QObject* object, QAccessible::Text which)
    {
        QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(object);
        return iface ? iface->text(which) : QString();
    }
};

TEST_F(Accessibility, EveryControlOfARowSaysWhichDieItBelongsTo)
{
    for (const Row& r : rows) {
        const QString die = QStringLiteral("%1-sided").arg(roller::sidesOf(r.kind));
        SCOPED_TRACE(die.toStdString());
        EXPECT_TRUE(text(r.button, QAccessible::Name).contains(die)) << text(r.button, QAccessible::Name).toStdString();
        EXPECT_TRUE(text(r.count, QAccessible::Description).contains(die));
        EXPECT_TRUE(text(r.outcome, QAccessible::Name).contains(die));
        EXPECT_TRUE(text(r.outcome, QAccessible::Name).endsWith(QStringLiteral("0")));
    }
}

TEST_F(Accessibility, OutcomeLabelNamesTheNewOutcome)
{
    const Row& r = row(DieKind::hund_side);
    typeCount(r.count, QStringLiteral("2"));
    QTest::mouseClick(r.button, Qt::LeftButton);
    const QString name = text(r.outcome, QAccessible::Name);
    EXPECT_EQ(name, QStringLiteral("100-sided outcome: ") + expected(r.kind, "2"));
}

TEST_F(Accessibility, CountBoxTellsWhatItIsForWhateverItsText)
{
    // Qt reports an editable box's text as its name; the description still
    // says which die the count is for.
    const Row& r = row(DieKind::ten_side);
    typeCount(r.count, QStringLiteral("7"));
    EXPECT_TRUE(text(r.count, QAccessible::Description).contains(QStringLiteral("10-sided")));
}

}  // namespace
