// The setup window: asks for the installation directory and whether to start the roller
// afterwards. "C&ontinue" runs the installation with this window's text and choice; "&Close"
// and the title-bar close end setup without touching any file.
#pragma once

#include "form.h"
#include "install_procedure.h"
#include "ui_setup.h"

#include <string>

namespace setup {

class TForm1 : public frame::Form, public Ui::TForm1, private InstallWindows {
    Q_OBJECT

public:
    explicit TForm1(QWidget* parent = nullptr);

public slots:
    void Button1Click();
    void Button3Click();

private:
    // What the installation asks of the windows.
    void showCompletion() override;
    void showError(const std::string& message) override;
    // Tells the user that the code page cannot name the typed directory.
    void refuseDirectory(const QString& typed);
    void closeSetupWindow() override;
};

// The program's setup window, created first at start-up.
extern TForm1* Form1;

}  // namespace setup
