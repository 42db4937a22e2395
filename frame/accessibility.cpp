#include "accessibility.h"

#include "application.h"
#include "form.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QKeyEvent>
#include <QPushButton>
#include <QWidget>

namespace frame {

namespace {

// The hidden 1 x 1 child that carries a window's announcements. It draws
// nothing, takes neither focus nor mouse, and lies outside the tab order.
class Announcement : public QWidget {
    Q_OBJECT

public:
    explicit Announcement(QWidget* window)
        : QWidget(window)
    {
        setFocusPolicy(Qt::NoFocus);
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setGeometry(0, 0, 1, 1);
        hide();
    }
};

// A Form as the screen reader should see it: a frame (the main window) or a
// dialog (every other window), named as the header describes.
class FormInterface : public QAccessibleWidget {
public:
    explicit FormInterface(Form* form)
        : QAccessibleWidget(form, QAccessible::Window)
    {
    }

    QAccessible::Role role() const override
    {
        const Application* app = Application::instance();
        if (!app || !app->mainForm() || app->mainForm() == widget())
            return QAccessible::Window;
        return QAccessible::Dialog;
    }
};

QAccessibleInterface* interfaceFor(const QString&, QObject* object)
{
    if (auto* announcement = qobject_cast<Announcement*>(object))
        return new QAccessibleWidget(announcement, QAccessible::Notification);
    if (auto* form = qobject_cast<Form*>(object); form && form->isWindow())
        return new FormInterface(form);
    return nullptr;
}

// Return or Enter, alone or from the keypad, clicks the focused push button.
// A button ignores those keys outside a dialog, so they reach its window.
class ReturnPressesFocusedButton : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::KeyPress)
            return false;
        const auto* key = static_cast<QKeyEvent*>(event);
        if ((key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter)
            || (key->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier)
            return false;
        auto* button = qobject_cast<QPushButton*>(static_cast<QWidget*>(watched)->focusWidget());
        if (!button || !button->isEnabled() || !button->isVisible())
            return false;
        button->click();
        return true;
    }
};

Announcer& replacedAnnouncer()
{
    static Announcer announcer;
    return announcer;
}

}  // namespace

void enableScreenReaderSupport()
{
#ifndef Q_OS_WIN
    // Qt's switch for connecting to the accessibility bus whether or not a
    // screen reader was running at start-up; started programs inherit it.
    if (!qEnvironmentVariableIsSet("QT_LINUX_ACCESSIBILITY_ALWAYS_ON"))
        qputenv("QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "1");
#endif
}

void makeAccessible(Form* form)
{
    // Installed before any interface of a Form exists: Qt keeps the first
    // interface made for an object.
    static const bool installed = [] {
        QAccessible::installFactory(interfaceFor);
        return true;
    }();
    (void)installed;
    form->installEventFilter(new ReturnPressesFocusedButton(form));
}

void announce(QWidget* context, const QString& text)
{
    if (const Announcer& announcer = replacedAnnouncer())
        announcer(context, text);
    else
        presentAnnouncement(context, text);
}

void setAnnouncer(Announcer announcer)
{
    replacedAnnouncer() = std::move(announcer);
}

QWidget* announcementOf(const QWidget* window)
{
    return window ? window->findChild<Announcement*>(QString(), Qt::FindDirectChildrenOnly) : nullptr;
}

void presentAnnouncement(QWidget* context, const QString& text)
{
    if (!context)
        return;
    QWidget* window = context->window();
    QWidget* announcement = announcementOf(window);
    if (!announcement)
        announcement = new Announcement(window);
    // Hidden, renamed, shown: Orca speaks a notification when it appears, so
    // even a message equal to the last one is spoken again.
    announcement->hide();
    announcement->setAccessibleName(text);
    announcement->show();
}

}  // namespace frame

#include "accessibility.moc"
