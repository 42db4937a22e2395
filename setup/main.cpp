// setup: the installer of the dice roller. Creates the setup window and the completion
// dialog, then runs until the setup window is closed.
#include "accessibility.h"
#include "application.h"
#include "setup.h"
#include "setup3.h"

int main(int argc, char** argv)
{
    frame::enableScreenReaderSupport();
    frame::Application app(argc, argv);
    app.CreateForm(setup::Form1);
    app.CreateForm(setup::Complete);
    return app.Run();
}
