// brindice: the dice roller. The frame creates the main window, the About
// window, the roll log window, the Table window and the Odds window, and runs
// until the main window is closed.
#include "accessibility.h"
#include "application.h"
#include "dice.h"
#include "dice2.h"
#include "odds_window.h"
#include "roll_log.h"
#include "table_window.h"

#include <QIcon>

int main(int argc, char** argv)
{
    frame::enableScreenReaderSupport();
    frame::Application application(argc, argv);
    application.setWindowIcon(QIcon(QStringLiteral(":/roller/die.png")));
    application.CreateForm(roller::Form1);
    application.CreateForm(roller::Form2);
    application.CreateForm(roller::RollLog);
    application.CreateForm(roller::TableWindow);
    application.CreateForm(roller::OddsWindow);
    return application.Run();
}
