#include "test_form.h"

#include <stdexcept>

namespace frametest {

TestForm::TestForm(QWidget* parent)
    : frame::Form(parent)
{
    setupUi(this);
}

void TestForm::throwClick()
{
    if (!failWith.isEmpty())
        throw std::runtime_error(failWith.toStdString());
    ++succeededClicks;
}

void TestForm::closeClick()
{
    Close();
    closeHandlerFinished = true;
}

void TestForm::modalClick()
{
    if (onModal)
        onModal();
}

}  // namespace frametest
