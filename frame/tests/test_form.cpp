#include "test_form.h"

#include "application.h"

#include <stdexcept>

namespace frametest {

TestForm::TestForm(QWidget* parent)
    : frame::Form(parent)
{
    setupUi(this);
}

void TestForm::throwClick()
{
    frame::runHandler([this] {
        if (!failWith.isEmpty())
            throw std::runtime_error(failWith.toStdString());
        ++succeededClicks;
    });
}

void TestForm::closeClick()
{
    frame::runHandler([this] {
        Close();
        closeHandlerFinished = true;
    });
}

void TestForm::modalClick()
{
    frame::runHandler([this] {
        if (onModal)
            onModal();
    });
}

}  // namespace frametest
