// What every window of both programs does for people who use a screen reader
// or the keyboard alone:
//  - Each Form is reported to assistive technology as a window with a name:
//    the main window as a frame, every other Form as a dialog, so a screen
//    reader says the window's name when it becomes active and reads a dialog's
//    text. The name is the window's accessibleName, else its caption (a window
//    whose caption is blank sets accessibleName in its layout).
//  - Return (or Enter) presses the push button that has the focus, as it does
//    in dialogs on Windows.
//  - announce() has a message spoken at once, without moving the focus.
//
// On Linux, Qt 6.4 turns its AT-SPI bridge on only if a screen reader already
// runs when the program starts, and never notices one started later; so the
// programs ask for the bridge always (enableScreenReaderSupport), as GTK
// programs have it. Nothing has to be set up by the user. Orca does not speak label changes, nor name changes of
// anything but the focused control, which is why a result is announced on
// purpose: a hidden notification inside the window is renamed to the message
// and shown, and Orca speaks a notification whenever one appears (equal
// messages in a row included). Qt 6.8 and later have QAccessibleAnnouncementEvent
// for this; announce() is the one place to change when the programs move there.
#pragma once

#include <QString>

#include <functional>

class QWidget;

namespace frame {

class Form;

// Has Qt offer the window contents to a screen reader even when it starts
// after the program. Call before the application object exists.
void enableScreenReaderSupport();

// Sets up `form` as described above; every Form calls it from its constructor.
void makeAccessible(Form* form);

// Has `text` spoken by the screen reader, in the window of `context`, without
// moving the focus. Each call is spoken, also when the text equals the last one.
void announce(QWidget* context, const QString& text);

// How announcements are made. Tests replace it to record them; an empty
// function restores the real one (presentAnnouncement).
using Announcer = std::function<void(QWidget* context, const QString& text)>;
void setAnnouncer(Announcer announcer);

// The real announcement: the hidden notification of context's window is
// renamed to `text` and shown (created the first time).
void presentAnnouncement(QWidget* context, const QString& text);

// The notification widget that presentAnnouncement uses in `window`, or
// nullptr before the window's first announcement.
QWidget* announcementOf(const QWidget* window);

}  // namespace frame
