#include "test_form.h"

#include "frame_testing.h"

#include <QApplication>
#include <QPointer>
#include <QTest>
#include <QTimer>

namespace {

using frame::Form;
using frame::testing::app;
using frametest::TestForm;

class FormTest : public frame::testing::WindowTest {};

TEST_F(FormTest, FirstFormCreatedIsTheMainWindowAndBothStartHidden)
{
    TestForm* first = nullptr;
    TestForm* second = nullptr;
    app().CreateForm(first);
    app().CreateForm(second);

    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(app().mainForm(), first);
    EXPECT_FALSE(first->isVisible());
    EXPECT_FALSE(second->isVisible());
}

TEST_F(FormTest, StoredLayoutGivesOuterPositionClientAreaFontsAndColours)
{
    TestForm* form = nullptr;
    app().CreateForm(form);

    // 300 x 200 outside, less a 4-pixel border and a 19-pixel title bar.
    EXPECT_EQ(form->pos(), QPoint(120, 80));
    EXPECT_EQ(form->size(), QSize(292, 173));

    EXPECT_EQ(form->font().pixelSize(), 11);
    EXPECT_EQ(form->throwButton->font().pixelSize(), 11);  // inherits the window font
    EXPECT_EQ(form->heading->font().pixelSize(), 16);
    EXPECT_TRUE(form->heading->font().bold());
    EXPECT_EQ(form->heading->palette().color(QPalette::WindowText), QColor(128, 0, 0));

    // The auto-sized label grows to its text; the other keeps its stored size.
    EXPECT_EQ(form->heading->pos(), QPoint(8, 0));
    EXPECT_GE(form->heading->width(), form->heading->sizeHint().width());
    EXPECT_GT(form->heading->width(), 20);
    EXPECT_EQ(form->plain->size(), QSize(20, 10));

    form->show();
    EXPECT_EQ(form->size(), QSize(292, 173));
    EXPECT_EQ(form->pos(), QPoint(120, 80));
    form->hide();
}

// The window tests run again with the screen scaled (QT_SCALE_FACTOR, given to Wine as
// WINEQT_SCALE_FACTOR): they must really draw at that device pixel ratio, and the
// layout stays in the layouts' units.
TEST_F(FormTest, ScaledScreenScalesTheWindowNotItsLayout)
{
    bool given = false;
    const double factor = qEnvironmentVariable("QT_SCALE_FACTOR").toDouble(&given);
    if (!given)
        GTEST_SKIP() << "the screen is not scaled (QT_SCALE_FACTOR is unset)";
    TestForm* form = nullptr;
    app().CreateForm(form);
    form->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form));
    EXPECT_DOUBLE_EQ(form->devicePixelRatio(), factor);
    EXPECT_EQ(form->size(), QSize(292, 173));
    EXPECT_EQ(form->pos(), QPoint(120, 80));
    form->hide();
}

TEST_F(FormTest, ClippedControlsNamesWhatLiesOutside)
{
    TestForm* form = nullptr;
    app().CreateForm(form);
    EXPECT_TRUE(frame::testing::clippedControls(form).isEmpty());
    form->modalButton->move(250, 40);
    EXPECT_EQ(frame::testing::clippedControls(form), QStringList{QStringLiteral("modalButton")});
}

// How a modal display is ended by the user, each of which gives cancel.
struct Ending {
    const char* name;
    void (*close)(TestForm* modal);
};

class ShowModalEnding : public frame::testing::WindowTest, public ::testing::WithParamInterface<Ending> {};

TEST_P(ShowModalEnding, ReturnsCancelHidesTheWindowAndFreesTheMainWindow)
{
    TestForm* main = nullptr;
    TestForm* modal = nullptr;
    app().CreateForm(main);
    app().CreateForm(modal);
    main->show();

    bool blocked = false;
    frame::testing::whenModalShown([&](QWidget* shown) {
        EXPECT_EQ(shown, modal);
        // Input to the main window is refused while the modal window is up.
        frame::testing::clickAsUser(main->throwButton);
        blocked = main->succeededClicks == 0;
        GetParam().close(modal);
    });
    EXPECT_EQ(modal->ShowModal(), Form::mrCancel);
    EXPECT_TRUE(blocked);
    EXPECT_FALSE(modal->isVisible());
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    EXPECT_FALSE(app().isTerminating());

    // The same click reaches the main window once the display has ended.
    frame::testing::clickAsUser(main->throwButton);
    EXPECT_EQ(main->succeededClicks, 1);
    main->hide();
}

INSTANTIATE_TEST_SUITE_P(
    Frame, ShowModalEnding,
    ::testing::Values(Ending{"OwnButton", [](TestForm* f) { QTest::mouseClick(f->closeButton, Qt::LeftButton); }},
                      Ending{"TitleBarClose", [](TestForm* f) { frame::testing::closeFromTitleBar(f); }},
                      Ending{"Mnemonic", [](TestForm* f) { frame::testing::pressAlt(f, Qt::Key_C); }}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(FormTest, ModalWindowIsReusedForLaterDisplays)
{
    TestForm* main = nullptr;
    TestForm* modal = nullptr;
    app().CreateForm(main);
    app().CreateForm(modal);
    for (int display = 0; display < 2; ++display) {
        frame::testing::whenModalShown([](QWidget* shown) { static_cast<Form*>(shown)->Close(); });
        EXPECT_EQ(modal->ShowModal(), Form::mrCancel) << "display " << display;
        EXPECT_FALSE(modal->isVisible());
    }
}

TEST_F(FormTest, ModalResultSetByTheWindowIsReturned)
{
    TestForm* main = nullptr;
    TestForm* modal = nullptr;
    app().CreateForm(main);
    app().CreateForm(modal);
    frame::testing::whenModalShown([](QWidget* shown) { static_cast<Form*>(shown)->setModalResult(1); });
    EXPECT_EQ(modal->ShowModal(), 1);
}

TEST_F(FormTest, CloseOnAnotherWindowHidesItOnly)
{
    TestForm* main = nullptr;
    TestForm* other = nullptr;
    app().CreateForm(main);
    app().CreateForm(other);
    other->show();
    other->Close();
    EXPECT_FALSE(other->isVisible());

    other->show();
    frame::testing::closeFromTitleBar(other);
    EXPECT_FALSE(other->isVisible());

    QCoreApplication::processEvents();
    EXPECT_FALSE(app().isTerminating());
}

TEST_F(FormTest, ClosingTheMainWindowEndsRunAfterTheHandlerHasReturned)
{
    TestForm* main = nullptr;
    TestForm* other = nullptr;
    app().CreateForm(main);
    app().CreateForm(other);
    QPointer<TestForm> watchMain = main;
    QPointer<TestForm> watchOther = other;

    bool visibleWhenRunning = false;
    QTimer::singleShot(0, main, [&] {
        visibleWhenRunning = main->isVisible();
        QTest::mouseClick(main->closeButton, Qt::LeftButton);
        // The handler has run to its end; the loop has not yet stopped.
        EXPECT_TRUE(main->closeHandlerFinished);
        EXPECT_TRUE(watchMain);
    });
    EXPECT_EQ(app().Run(), 0);

    EXPECT_TRUE(visibleWhenRunning);
    // Run releases the windows when its loop ends.
    EXPECT_FALSE(watchMain);
    EXPECT_FALSE(watchOther);
}

TEST_F(FormTest, TitleBarCloseOfTheMainWindowEndsRun)
{
    TestForm* main = nullptr;
    app().CreateForm(main);
    QTimer::singleShot(0, main, [&] { frame::testing::closeFromTitleBar(main); });
    EXPECT_EQ(app().Run(), 0);
}

TEST_F(FormTest, EndingTheProgramEndsAModalDisplayWithCancel)
{
    TestForm* main = nullptr;
    TestForm* about = nullptr;
    app().CreateForm(main);
    app().CreateForm(about);

    int result = -1;
    bool handlerFinished = false;
    main->onModal = [&] {
        result = about->ShowModal();
        handlerFinished = true;
    };
    frame::testing::whenModalShown([&](QWidget*) { main->Close(); });
    QTimer::singleShot(0, main, [&] { QTest::mouseClick(main->modalButton, Qt::LeftButton); });
    EXPECT_EQ(app().Run(), 0);

    EXPECT_EQ(result, Form::mrCancel);
    EXPECT_TRUE(handlerFinished);
}

}  // namespace
