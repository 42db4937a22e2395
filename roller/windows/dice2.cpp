/*
 * Builds a form that its slot closes through runHandler; the constructor leaves Form2 alone.
 */
#include "dice2.h"

#include "application.h"

namespace roller {

TForm2* Form2 = nullptr;

TForm2::TForm2(QWidget* parent)
    : frame::Form(parent)
{
    setObjectName(QStringLiteral("Form2"));
    setupUi(this);
}

void TForm2::BitBtn1Click()
{
    frame::runHandler([this] { Close(); });
}

}  // namespace roller
