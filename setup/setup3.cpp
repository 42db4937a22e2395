#include "setup3.h"

namespace setup {

TComplete* Complete = nullptr;

TComplete::TComplete(QWidget* parent)
    : frame::Form(parent)
{
    setupUi(this);
}

void TComplete::BitBtn1Click()
{
    Close();
}

}  // namespace setup
