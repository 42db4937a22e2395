// The application object that both programs stand on. It owns the rules that
// every window relies on:
//  - ApplicationTitle() comes from the executable's own file name, once, at start-up;
//  - CreateForm() builds a window hidden; the first one created is the main window;
//  - Run() shows the main window and processes events until the main window is
//    closed, then releases every window it created;
//  - an error that escapes an event handler is shown in the error box, and the
//    event loop goes on. Every handler runs its body through runHandler, which
//    catches the error at the handler's own boundary, before it reaches Qt:
//    Qt's libraries are built without exception support, so an exception
//    unwinding through Qt's event delivery would skip Qt's clean-ups (events
//    leak, state is not restored). No exception crosses a Qt frame.
// Nothing here reads the command line (Qt's own platform arguments aside), the
// environment or a settings file.
#pragma once

#include "form.h"

#include <QApplication>
#include <QPointer>
#include <QString>

#include <exception>
#include <functional>
#include <type_traits>
#include <utility>
#include <vector>

namespace frame {

// Shows an error that escaped a handler's body in the error box: the message
// of a std::exception, or "Unknown error" for anything else. Used by
// runHandler; the one place where escaped errors become the error box.
void showEscapedError(std::exception_ptr error) noexcept;

// Runs the body of an event handler (a slot that a layout binds, an event
// function that Qt calls) and turns an error that escapes it into the error
// box, so the handler returns to Qt normally. The box is shown after the
// exception has been left, from a clean stack.
//     void TForm1::four_sideClick() { frame::runHandler([&] { roll(...); }); }
template <class Body>
void runHandler(Body&& body) noexcept
{
    std::exception_ptr escaped;
    try {
        std::forward<Body>(body)();
    } catch (...) {
        escaped = std::current_exception();
    }
    if (escaped)
        showEscapedError(std::move(escaped));
}

// The title for an executable path: the text after the last path separator
// (either '\' or '/'), cut at its first ".", with the first character kept as
// it is and every later one in lower case. "C:\\GAMES\\BRINDICE.EXE" -> "Brindice".
QString deriveApplicationTitle(const QString& executablePath);

class Application : public QApplication {
    Q_OBJECT

public:
    // Shows one error: caption and full text (the period already appended).
    using ErrorPresenter = std::function<void(const QString& caption, const QString& text)>;

    Application(int& argc, char** argv);
    ~Application() override;

    // The running application object, or nullptr before it exists.
    static Application* instance();

    QString ApplicationTitle() const { return title_; }

    // Creates a window of class T, not yet shown, stores it in `variable` and
    // keeps it until the windows are released. The first window created (while
    // there is no main window) becomes the main window.
    template <class T>
    void CreateForm(T*& variable)
    {
        static_assert(std::is_base_of_v<Form, T>, "windows derive from frame::Form");
        T* form = new T();
        variable = form;
        adoptForm(form);
    }

    Form* mainForm() const { return mainForm_; }

    // Shows the main window and processes events until the application ends;
    // then releases the windows. Returns the exit code (0).
    int Run();

    // Whether a quit request has been handled: the event loop is ending and
    // every modal display ends with the result cancel.
    bool isTerminating() const { return terminating_; }

    // Posts the quit request; the calling handler runs to its end first.
    void Terminate();

    // Destroys every window made by CreateForm (newest first) and forgets the
    // main window and any quit request, so that the next CreateForm starts a
    // fresh program (tests rely on this). Run does this when its loop ends;
    // the variables that CreateForm filled are not touched and must not be
    // used afterwards.
    void releaseForms();

    // The error box: ends any mouse capture, shows `message` followed by "."
    // (always, even after a period) with ApplicationTitle as caption, a stop
    // icon and one OK button, then makes the previously active window active.
    void showError(const QString& message);

    // Replaces how the error box is shown (tests record it instead of blocking
    // on a modal box). An empty function restores the real message box.
    void setErrorPresenter(ErrorPresenter presenter);

    // The real error box, shown modally over the whole application. Its text
    // is plain text, shown exactly as it stands: never read as markup.
    static void presentErrorBox(const QString& caption, const QString& text);

    // The last resort for an exception that a handler let escape into Qt (a
    // handler that does not use runHandler): it has already unwound through
    // Qt's own frames and skipped their clean-ups, so the program's state can
    // no longer be trusted. It is reported on stderr and the program aborts,
    // rather than going on in a state that may be broken.
    bool notify(QObject* receiver, QEvent* event) override;

protected:
    bool event(QEvent* event) override;

private:
    friend class Form;

    void adoptForm(Form* form);
    void endModalDisplays();
    void modalStarted(Form* form);
    void modalEnded(Form* form);

    QString title_;
    QPointer<Form> mainForm_;
    std::vector<QPointer<Form>> forms_;
    std::vector<QPointer<Form>> modalForms_;
    ErrorPresenter presenter_;
    bool running_ = false;
    bool terminating_ = false;
};

}  // namespace frame
