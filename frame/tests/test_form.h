// A small window that exercises the frame the way the programs' windows do.
#pragma once

#include "form.h"
#include "ui_test_form.h"

#include <QString>

#include <functional>

namespace frametest {

class TestForm : public frame::Form, public Ui::TestForm {
    Q_OBJECT

public:
    explicit TestForm(QWidget* parent = nullptr);

    // What throwClick throws, or empty for a click that succeeds.
    QString failWith;
    int succeededClicks = 0;
    // Set once closeClick has run past its call to Close.
    bool closeHandlerFinished = false;
    // What modalClick does; by default nothing.
    std::function<void()> onModal;

public slots:
    void throwClick();
    void closeClick();
    void modalClick();
};

}  // namespace frametest
