// The About window of brindice: tells why the program was made and who made
// it. Created hidden at start-up and shown modally from the main window.
#pragma once

#include "form.h"
#include "ui_dice2.h"

namespace roller {

class TForm2 : public frame::Form, public Ui::TForm2 {
    Q_OBJECT

public:
    explicit TForm2(QWidget* parent = nullptr);

public slots:
    void BitBtn1Click();
};

// The program's About window, made by CreateForm at start-up.
extern TForm2* Form2;

}  // namespace roller
