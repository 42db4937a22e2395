#include "setup3.h"

#include "application.h"

namespace setup {

TComplete* Complete = nullptr;

TComplete::TComplete(QWidget* parent)
    : frame::Form(parent)
{
    setupUi(this);
}

void TComplete::BitBtn1Click()
{
    frame::runHandler([this] { Close(); });
}

}  // namespace setup
