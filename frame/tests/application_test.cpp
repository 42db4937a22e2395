#include "test_form.h"

#include "frame_testing.h"

#include <QApplication>
#include <QMessageBox>
#include <QTest>

namespace {

using frame::testing::app;
using frametest::TestForm;

class ErrorBoxTest : public frame::testing::WindowTest {
protected:
    void SetUp() override
    {
        app().CreateForm(form);
        form->show();
        ASSERT_TRUE(QTest::qWaitForWindowActive(form));
    }

    TestForm* form = nullptr;
};

struct MessageCase {
    const char* message;
    const char* shown;
};

class ErrorBoxText : public ErrorBoxTest, public ::testing::WithParamInterface<MessageCase> {};

TEST_P(ErrorBoxText, HandlerErrorIsShownWithAPeriodAndTheProgramGoesOn)
{
    frame::testing::ErrorRecorder errors;
    form->failWith = QString::fromUtf8(GetParam().message);
    QTest::mouseClick(form->throwButton, Qt::LeftButton);

    ASSERT_EQ(errors.shown().size(), 1u);
    EXPECT_EQ(errors.shown()[0].caption, app().ApplicationTitle());
    EXPECT_EQ(errors.shown()[0].text.toStdString(), GetParam().shown);
    EXPECT_TRUE(form->isVisible());
    EXPECT_EQ(form->succeededClicks, 0);

    // A second click can succeed.
    form->failWith.clear();
    QTest::mouseClick(form->throwButton, Qt::LeftButton);
    EXPECT_EQ(form->succeededClicks, 1);
    EXPECT_EQ(errors.shown().size(), 1u);
    form->hide();
}

INSTANTIATE_TEST_SUITE_P(
    Messages, ErrorBoxText,
    ::testing::Values(MessageCase{"'abc' is not a valid integer value", "'abc' is not a valid integer value."},
                      MessageCase{"'' is not a valid integer value", "'' is not a valid integer value."},
                      MessageCase{"Ends with a period.", "Ends with a period.."}));

TEST_F(ErrorBoxTest, ErrorFromAMnemonicReachesTheErrorBoxToo)
{
    frame::testing::ErrorRecorder errors;
    form->failWith = QStringLiteral("No");
    frame::testing::pressAlt(form, Qt::Key_T);
    // A mnemonic clicks the button a moment later.
    EXPECT_TRUE(frame::testing::waitFor([&] { return !errors.shown().empty(); }));
    form->hide();
}

TEST_F(ErrorBoxTest, RealBoxHasStopIconOneOkButtonAndTheTitle)
{
    app().setErrorPresenter({});
    bool checked = false;
    frame::testing::whenModalShown([&](QWidget* shown) {
        auto* box = qobject_cast<QMessageBox*>(shown);
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(box->windowTitle(), app().ApplicationTitle());
        EXPECT_EQ(box->text(), QStringLiteral("'x' is not a valid integer value."));
        EXPECT_EQ(box->icon(), QMessageBox::Critical);
        EXPECT_EQ(box->standardButtons(), QMessageBox::Ok);
        EXPECT_EQ(box->parentWidget(), nullptr);
        EXPECT_EQ(box->windowModality(), Qt::ApplicationModal);
        checked = true;
        box->button(QMessageBox::Ok)->click();
    });
    form->failWith = QStringLiteral("'x' is not a valid integer value");
    QTest::mouseClick(form->throwButton, Qt::LeftButton);
    EXPECT_TRUE(checked);

    // The window that was active before the box is active again.
    EXPECT_TRUE(frame::testing::waitFor([&] { return QApplication::activeWindow() == form; }));
    form->hide();
}

TEST_F(ErrorBoxTest, MouseCaptureIsReleased)
{
    frame::testing::ErrorRecorder errors;
    form->throwButton->grabMouse();
    ASSERT_EQ(QWidget::mouseGrabber(), form->throwButton);
    app().showError(QStringLiteral("Lost"));
    EXPECT_EQ(QWidget::mouseGrabber(), nullptr);
    form->hide();
}

}  // namespace
