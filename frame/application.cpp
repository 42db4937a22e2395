#include "application.h"

#include "codepage.h"
#include "form.h"

#include <QEventLoop>
#include <QMessageBox>
#include <QWidget>

#include <algorithm>
#include <cstdlib>
#include <exception>

namespace frame {

namespace {

// Posted by Terminate, so that the handler that asked to end runs to its end
// before the loop sees the request.
const QEvent::Type QuitRequest = static_cast<QEvent::Type>(QEvent::registerEventType());

}  // namespace

QString deriveApplicationTitle(const QString& executablePath)
{
    const qsizetype separator =
        std::max(executablePath.lastIndexOf(QLatin1Char('\\')), executablePath.lastIndexOf(QLatin1Char('/')));
    QString name = executablePath.mid(separator + 1);
    const qsizetype dot = name.indexOf(QLatin1Char('.'));
    if (dot >= 0)
        name.truncate(dot);
    if (name.isEmpty())
        return name;
    return name.left(1) + name.mid(1).toLower();
}

Application::Application(int& argc, char** argv)
    : QApplication(argc, argv)
    , title_(deriveApplicationTitle(applicationFilePath()))
{
    // The title names the program to the desktop. It is not made the display
    // name, which Qt would append to every window caption.
    setApplicationName(title_);
    // Only closing the main window ends the program, never hiding the last one.
    setQuitOnLastWindowClosed(false);
}

Application::~Application()
{
    releaseForms();
}

Application* Application::instance()
{
    return qobject_cast<Application*>(QCoreApplication::instance());
}

void Application::adoptForm(Form* form)
{
    forms_.emplace_back(form);
    if (!mainForm_)
        mainForm_ = form;
    form->applyStoredLayout();
}

int Application::Run()
{
    running_ = true;
    if (mainForm_)
        mainForm_->show();
    const int code = exec();
    running_ = false;
    releaseForms();
    return code;
}

void Application::Terminate()
{
    postEvent(this, new QEvent(QuitRequest));
}

void Application::releaseForms()
{
    endModalDisplays();
    const std::vector<QPointer<Form>> forms = std::move(forms_);
    forms_.clear();
    for (auto it = forms.rbegin(); it != forms.rend(); ++it)
        delete it->data();
    mainForm_ = nullptr;
    terminating_ = false;
    removePostedEvents(this, QuitRequest);
}

void Application::showError(const QString& message)
{
    if (QWidget* grabber = QWidget::mouseGrabber())
        grabber->releaseMouse();
    const QPointer<QWidget> previous = activeWindow();
    const QString text = message + QLatin1Char('.');
    if (presenter_)
        presenter_(title_, text);
    else
        presentErrorBox(title_, text);
    if (previous && previous->isVisible())
        previous->activateWindow();
}

void Application::setErrorPresenter(ErrorPresenter presenter)
{
    presenter_ = std::move(presenter);
}

void Application::presentErrorBox(const QString& caption, const QString& text)
{
    // Owned by the application (no parent) and modal over all its windows.
    QMessageBox box(QMessageBox::Critical, caption, text, QMessageBox::Ok);
    // The text often quotes what the user typed: Qt would otherwise guess it
    // to be rich text and draw markup, or load pictures it names.
    box.setTextFormat(Qt::PlainText);
    box.setWindowModality(Qt::ApplicationModal);
    box.exec();
}

void showEscapedError(std::exception_ptr error) noexcept
{
    QString message;
    try {
        std::rethrow_exception(std::move(error));
    } catch (const std::exception& escaped) {
        // Messages quote texts as the OS has them, in the system's code page.
        message = fromCodePage(escaped.what());
    } catch (...) {
        message = QStringLiteral("Unknown error");
    }
    if (Application* app = Application::instance())
        app->showError(message);
    else
        qCritical("%s", qPrintable(message));
}

namespace {

[[noreturn]] void escapedIntoQt(QObject* receiver, QEvent* event, const char* what)
{
    qCritical("An error escaped an event handler into Qt (event type %d for %s \"%s\"): %s", int(event->type()),
              receiver->metaObject()->className(), qPrintable(receiver->objectName()), what);
    std::abort();
}

}  // namespace

bool Application::notify(QObject* receiver, QEvent* event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception& error) {
        escapedIntoQt(receiver, event, error.what());
    } catch (...) {
        escapedIntoQt(receiver, event, "unknown error");
    }
}

bool Application::event(QEvent* event)
{
    if (event->type() == QuitRequest) {
        terminating_ = true;
        endModalDisplays();
        if (running_)
            exit(0);  // ends the main loop and every nested one
        return true;
    }
    return QApplication::event(event);
}

void Application::endModalDisplays()
{
    for (const QPointer<Form>& form : modalForms_) {
        if (form && form->modalLoop_)
            form->modalLoop_->exit();
    }
}

void Application::modalStarted(Form* form)
{
    modalForms_.emplace_back(form);
}

void Application::modalEnded(Form* form)
{
    std::erase_if(modalForms_, [form](const QPointer<Form>& f) { return !f || f == form; });
}

}  // namespace frame
