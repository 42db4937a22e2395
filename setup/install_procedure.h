// The installation that setup runs when the user clicks "C&ontinue": it puts
// the roller into the directory the user typed and the Duvall font into the
// system font folder, opens that folder, shows the completion dialog, starts
// the roller when asked, and closes the setup window. It uses no widgets: it
// reaches the OS through the platform layer and the windows through
// InstallWindows, so it runs in tests without a screen and on every system.
#pragma once

#include <string>

namespace setup {

// What the installation asks of setup's windows. The real implementation
// forwards to TForm1 (module setup, the setup window, instance Form1), to
// TComplete (module setup3, the completion dialog, instance Complete) and to
// the frame's error box. Every call is made on the event thread, from inside
// the Continue handler, and returns before the installation goes on.
class InstallWindows {
public:
    virtual ~InstallWindows() = default;

    // Shows the completion dialog ("Setup Complete") modally and returns when
    // the user has closed it, by "&OK" or by the title-bar close alike; the
    // way it was closed does not matter. Called at most once per run, and
    // only after every file was installed.
    virtual void showCompletion() = 0;

    // Shows an error to the user and returns when the box is dismissed.
    // `message` is text in the system's 8-bit code page, in lines separated by
    // '\n'; it names each failed step, its path as the user typed it (in
    // Windows terms) and the system's reason. Its last sentence has no final
    // full stop, because the frame's error box (frame::Application::showError)
    // appends one: pass the message to it as it stands. Called at most once
    // per run.
    virtual void showError(const std::string& message) = 0;

    // Close on the setup window: as it is the main window, setup ends once
    // the Continue handler returns. Called only after a successful run, as
    // the run's last step; after an error the window stays open so that the
    // user can correct the directory and click "C&ontinue" again.
    virtual void closeSetupWindow() = 0;
};

// Runs the installation once, from the current directory (where brindice.exe
// and duvalla.ttf lie) into `directoryText`, the text of the window's
// `directory` box as typed, in the system's 8-bit code page.
// `runAfterInstall` is whether `yesbut` is selected.
//
// The steps, in order:
//  1. Read the current directory. A text that is empty or only blanks is
//     refused with an error, and nothing is touched.
//  2. A directory text that does not end in a separator gets a backslash, so
//     that the directory created and the file copied agree.
//  3. Create the directory (its last level only; one that already exists is
//     fine).
//  4. Copy brindice.exe into it and duvalla.ttf to c:\windows\fonts\, each
//     replacing any file there. Copies never harm their source.
//  5. Make the font usable, now and after the next logon: a copy alone is not
//     installed on current Windows. Name it in the machine's fonts key
//     (HKEY_LOCAL_MACHINE\SOFTWARE\Microsoft\Windows NT\CurrentVersion\Fonts,
//     "Duvall (TrueType)" = "duvalla.ttf") and add it to the session's font
//     table. Without administrator rights (the copy or the key is denied),
//     install it for the current user instead, as Windows 10 1809 and later
//     allow: copy it into the folder Microsoft\Windows\Fonts below the local
//     application data folder (creating the levels that are missing) and name
//     it by its full path in the same key of HKEY_CURRENT_USER. Once the font
//     is added, tell the running programs (WM_FONTCHANGE to every top-level
//     window, skipping hung ones, so that none can stall setup); whether they
//     listen is theirs to decide.
//  6. If the directory could not be created, a copy failed or the font could
//     not be installed either way: one error that names each failed step
//     (for the font, the machine-wide attempt and, where it was made, the
//     per-user one), and the run ends here. Nothing already copied is
//     removed and nothing is started; the window stays open.
//  7. Open c:\windows\fonts in the file explorer, minimised (its view lists
//     the fonts of the current user too). A machine without a file manager is
//     not an error.
//  8. Show the completion dialog.
//  9. When asked, start the installed roller (its path quoted in the command
//     line, so that blanks in it cannot name another program). A failure to
//     start it is reported, and the window stays open.
// 10. Close the setup window.
// Paths of any length are handed to the system whole; where the system
// cannot take one, its reason says so in the error.
void runInstallation(const std::string& directoryText, bool runAfterInstall, InstallWindows& windows);

// Where the font is installed, and the command line that shows its folder.
// setup always uses these defaults. Tests on Windows, where c:\windows\fonts is
// the real system font folder, point them into a folder of their own (and put
// font calls of their own in place, see font_system.h).
struct FontDestination {
    std::string file = "c:\\windows\\fonts\\duvalla.ttf";
    std::string showFolderCommand = "c:\\windows\\explorer /n,/e,c:\\windows\\fonts\\";
};

// Puts a destination in place for later runs and returns the one it replaces.
FontDestination setFontDestination(FontDestination destination);

}  // namespace setup
