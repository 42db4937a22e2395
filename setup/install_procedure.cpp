#include "install_procedure.h"

#include "platform.h"

#include <utility>
#include <vector>

namespace setup {

namespace {

using namespace platform;

// Fixed by the product: the files it installs. Where the font goes is fixed
// too (see FontDestination): the system folder is c:\windows by definition
// here; it is not looked up.
constexpr const char* programName = "brindice.exe";
constexpr const char* fontName = "duvalla.ttf";

FontDestination fontDestination;

std::string quoted(const std::string& path)
{
    return "\"" + path + "\"";
}

std::string failure(const std::string& step, DWORD error)
{
    return step + " failed: " + errorMessage(error);
}

bool isBlankText(const std::string& text)
{
    return text.find_first_not_of(" \t\r\n\f\v") == std::string::npos;
}

bool endsWithSeparator(const std::string& text)
{
    return !text.empty() && (text.back() == '\\' || text.back() == '/');
}

// The current directory, however long: asked for its size first, and again
// should it have grown in between.
bool readCurrentDirectory(std::string& directory, DWORD& error)
{
    DWORD size = GetCurrentDirectoryA(0, nullptr);
    while (size > 0) {
        std::vector<char> buffer(size);
        const DWORD length = GetCurrentDirectoryA(size, buffer.data());
        if (length == 0)
            break;
        if (length < size) {
            directory.assign(buffer.data(), length);
            return true;
        }
        size = length;
    }
    error = GetLastError();
    return false;
}

}  // namespace

FontDestination setFontDestination(FontDestination destination)
{
    return std::exchange(fontDestination, std::move(destination));
}

void runInstallation(const std::string& directoryText, bool runAfterInstall, InstallWindows& windows)
{
    std::string sourceDirectory;
    DWORD error = ERROR_SUCCESS;
    if (!readCurrentDirectory(sourceDirectory, error)) {
        windows.showError("Setup could not find the files to install.\n\n"
                          + failure("Reading the current directory", error));
        return;
    }

    if (isBlankText(directoryText)) {
        windows.showError("Please type the directory to install the dice roller in (for example C:\\Thalvor\\)");
        return;
    }
    const std::string installDirectory = endsWithSeparator(directoryText) ? directoryText : directoryText + "\\";

    // SourceDirectory is reported without a trailing backslash except at a
    // drive root, where the doubled backslash that results is harmless.
    const std::string sourceProgram = sourceDirectory + "\\" + programName;
    const std::string sourceFont = sourceDirectory + "\\" + fontName;
    const std::string targetProgram = installDirectory + programName;

    std::vector<std::string> failures;
    if (!CreateDirectoryA(installDirectory.c_str(), nullptr)) {
        error = GetLastError();
        if (error != ERROR_ALREADY_EXISTS)
            failures.push_back(failure("Creating the directory " + quoted(installDirectory), error));
    }
    if (!CopyFileA(sourceProgram.c_str(), targetProgram.c_str(), FALSE))
        failures.push_back(failure("Copying " + quoted(sourceProgram) + " to " + quoted(targetProgram), GetLastError()));
    const std::string& fontTarget = fontDestination.file;
    if (!CopyFileA(sourceFont.c_str(), fontTarget.c_str(), FALSE))
        failures.push_back(failure("Copying " + quoted(sourceFont) + " to " + quoted(fontTarget), GetLastError()));

    if (!failures.empty()) {
        std::string message = "Setup could not install the dice roller:\n";
        for (const std::string& line : failures)
            message += "\n" + line;
        message += "\n\nNothing that was copied has been removed. You can correct the installation directory and click "
                   "Continue to try again";
        windows.showError(message);
        return;
    }

    // Showing the user the new font is a courtesy: a machine without a file
    // manager is still installed.
    WinExec(fontDestination.showFolderCommand.c_str(), SW_SHOWMINIMIZED);

    windows.showCompletion();

    if (runAfterInstall) {
        const UINT started = WinExec(quoted(targetProgram).c_str(), SW_SHOWNORMAL);
        if (started <= 31) {
            error = started != 0 ? started : GetLastError();
            windows.showError("Setup has installed the dice roller, but could not start it.\n\n"
                              + failure("Starting " + quoted(targetProgram), error)
                              + "\n\nYou can start it yourself from " + quoted(installDirectory));
            return;
        }
    }

    windows.closeSetupWindow();
}

}  // namespace setup
