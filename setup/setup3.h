// The completion dialog of setup: tells the user that installation has finished. Created
// hidden at start-up and shown modally by the installation once per successful run.
#pragma once

#include "form.h"
#include "ui_setup3.h"

namespace setup {

class TComplete : public frame::Form, public Ui::TComplete {
    Q_OBJECT

public:
    explicit TComplete(QWidget* parent = nullptr);

public slots:
    // Ends the modal display; the installation then goes on. The title-bar close button
    // does the same (frame::Form::closeEvent).
    void BitBtn1Click();
};

// The program's completion dialog, created hidden right after the setup window.
extern TComplete* Complete;

}  // namespace setup
