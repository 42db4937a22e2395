// A roller killed between a roll's store and its display: the child of the
// window tests "ARollerKilledBetweenTheStoreAndTheDisplayLosesNoRoll" and
// "AGameMasterKilledBetweenASecretRollsStoreAndItsDisplayLosesNoLine".
//   table_window_child FOLDER NOTATION...
// It opens the Table window on the keys kept in FOLDER and rolls each
// notation as Enter in the notation box does ("secret NOTATION": in the game
// master's notation box, in secret), printing "shown: LINE" once a roll is
// shown. Between the store and the display of the last one it kills itself,
// as a power cut or a kill from outside would.
#include "accessibility.h"
#include "application.h"
#include "table_window.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QString>

#include <cstdio>
#include <cstdlib>

#ifdef _WIN32
#include <windows.h>
#else
#include <csignal>
#endif

namespace {

[[noreturn]] void killNow()
{
    std::fflush(stdout);
#ifdef _WIN32
    TerminateProcess(GetCurrentProcess(), 9);
#else
    std::raise(SIGKILL);
#endif
    std::_Exit(9);
}

}  // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    if (argc < 3) {
        std::fprintf(stderr, "usage: table_window_child FOLDER NOTATION...\n");
        return 2;
    }
    frame::Application application(argc, argv);
    // An error box would wait for a click that never comes.
    application.setErrorPresenter([](const QString&, const QString& text) {
        std::fprintf(stderr, "error: %s\n", text.toUtf8().constData());
        std::exit(3);
    });
    frame::setAnnouncer([](QWidget*, const QString&) {});
    application.CreateForm(roller::TableWindow);
    roller::TTable* window = roller::TableWindow;
    window->setStoreFolder(QString::fromLocal8Bit(argv[1]));
    window->showTable();
    const QString secret = QStringLiteral("secret ");
    for (int i = 2; i < argc; ++i) {
        if (i == argc - 1)
            window->setAfterRollStored(killNow);
        const QString notation = QString::fromLocal8Bit(argv[i]);
        QString shown;
        if (notation.startsWith(secret)) {
            window->secretNotationBox->setText(notation.mid(secret.size()));
            window->secretRollClick();
            shown = window->secretLines->toPlainText();
        } else {
            window->notationBox->setText(notation);
            window->rollClick();
            shown = window->rollLine->text();
        }
        std::printf("shown: %s\n", shown.toUtf8().constData());
        std::fflush(stdout);
    }
    return 0;
}
