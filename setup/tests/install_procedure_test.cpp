// The installation over folders of the test's own: a drive table of its own
// (with the posix stand-in), and starters, windows and font calls that only
// record what they are asked, so no test opens a window, starts a process or
// writes the registry or the font table of the machine it runs on.

#include "font_system.h"
#include "install_procedure.h"

#include "platform.h"
#include "sandbox.h"
#include "seams.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using namespace platform;
using testing_support::awkwardBytes;
using testing_support::permissionsOf;
using testing_support::readFile;
using testing_support::Sandbox;
using testing_support::writeFile;

namespace {

constexpr const char* openFontFolder = "open the font folder, minimised";
constexpr const char* fontChange = "font change sent to every window, hung ones skipped";
constexpr const char* findLocalAppData = "find the local application data folder";
const std::string machineFontsKey = "HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Fonts";
const std::string userFontsKey = "HKEY_CURRENT_USER\\SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Fonts";

std::vector<std::string> linesOf(const std::string& text)
{
    std::vector<std::string> lines;
    std::stringstream stream(text);
    for (std::string line; std::getline(stream, line);)
        lines.push_back(line);
    return lines;
}

class RecordingWindows : public setup::InstallWindows {
public:
    explicit RecordingWindows(std::vector<std::string>& events)
        : m_events(events)
    {
    }
    void showCompletion() override { m_events.push_back("completion dialog"); }
    void showError(const std::string& message) override
    {
        m_events.push_back("error");
        errors.push_back(message);
    }
    void closeSetupWindow() override { m_events.push_back("close"); }

    std::vector<std::string> errors;

private:
    std::vector<std::string>& m_events;
};

class Installation : public ::testing::Test {
protected:
    void SetUp() override
    {
        // On Windows the font goes into a folder of the sandbox's own, never
        // into the real system font folder.
        previousFontDestination =
            setup::setFontDestination({fontTarget, "c:\\windows\\explorer /n,/e," + box.fontFolder() + "\\"});

        fs::create_directory(box.host(sourceFolder));
        putSources(sourceFolder);
        box.enter(box.host(sourceFolder));

        previousProgramStarter = setProgramStarter([this](const ProgramStart& start) {
            std::string event = "start " + start.program;
            for (const std::string& argument : start.arguments)
                event += " [" + argument + "]";
            if (start.show != SW_SHOWNORMAL)
                event += " show " + std::to_string(start.show);
            events.push_back(event);
            return programStartResult;
        });
        previousFileManagerStarter = setFileManagerStarter([this](const fs::path& folder, UINT show) {
            const bool fonts = testing_support::sameFile(folder, box.host(box.fontFolder()));
            events.push_back(fonts && show == SW_SHOWMINIMIZED
                                 ? std::string(openFontFolder)
                                 : "open " + folder.string() + " show " + std::to_string(show));
            return fileManagerResult;
        });
        previousFontSystem = setup::setFontSystem(recordingFontSystem());
    }

    // Font calls that record what they are asked, in words, and answer as
    // the test says.
    setup::FontSystem recordingFontSystem()
    {
        setup::FontSystem system;
        system.regSetKeyValue = [this](HKEY root, LPCSTR key, LPCSTR name, DWORD type, LPCVOID data, DWORD size) {
            const char* text = static_cast<const char*>(data);
            const bool wellFormed = type == REG_SZ && text != nullptr && size == std::strlen(text) + 1;
            const std::string rootName = root == HKEY_LOCAL_MACHINE ? "HKEY_LOCAL_MACHINE"
                : root == HKEY_CURRENT_USER                         ? "HKEY_CURRENT_USER"
                                                                    : "another root";
            events.push_back("set " + rootName + "\\" + key + " [" + name
                             + "] = " + (wellFormed ? std::string(text) : "a value that is no NUL-terminated REG_SZ"));
            return root == HKEY_LOCAL_MACHINE ? machineRegistryResult : userRegistryResult;
        };
        system.addFontResource = [this](LPCSTR file) {
            events.push_back("add font " + std::string(file));
            SetLastError(addFontError);
            return addFontResult;
        };
        system.sendMessageTimeout = [this](HWND window, UINT message, WPARAM, LPARAM, UINT flags, UINT timeout,
                                           PDWORD_PTR) {
            const bool asWanted = window == HWND_BROADCAST && message == WM_FONTCHANGE
                && (flags & SMTO_ABORTIFHUNG) != 0 && timeout > 0 && timeout <= 5000;
            events.push_back(asWanted ? std::string(fontChange) : "another message");
            return broadcastResult;
        };
        system.getFolderPath = [this](HWND, int folder, HANDLE, DWORD, LPSTR path) {
            events.push_back(folder == CSIDL_LOCAL_APPDATA ? std::string(findLocalAppData) : "find another folder");
            if (localAppDataResult == S_OK)
                std::snprintf(path, MAX_PATH, "%s", localAppData.c_str());
            return localAppDataResult;
        };
        return system;
    }

    void TearDown() override
    {
        setup::setFontDestination(previousFontDestination);
        setProgramStarter(previousProgramStarter);
        setFileManagerStarter(previousFileManagerStarter);
        setup::setFontSystem(previousFontSystem);
    }

    // Files that no careless copy leaves alone: odd permission bits, every
    // byte value, more than one read buffer's worth.
    void putSources(const std::string& folder)
    {
        writeFile(box.host(folder + "\\brindice.exe"), program, static_cast<fs::perms>(0751));
        writeFile(box.host(folder + "\\duvalla.ttf"), font, static_cast<fs::perms>(0640));
        programPermissions = permissionsOf(box.host(folder + "\\brindice.exe"));
        fontPermissions = permissionsOf(box.host(folder + "\\duvalla.ttf"));
    }

    void install(const std::string& directoryText, bool runAfterInstall)
    {
        setup::runInstallation(directoryText, runAfterInstall, windows);
    }

    void expectSourcesIntact(const std::string& folder)
    {
        EXPECT_EQ(readFile(box.host(folder + "\\brindice.exe")), program);
        EXPECT_EQ(readFile(box.host(folder + "\\duvalla.ttf")), font);
        EXPECT_EQ(permissionsOf(box.host(folder + "\\brindice.exe")), programPermissions);
        EXPECT_EQ(permissionsOf(box.host(folder + "\\duvalla.ttf")), fontPermissions);
    }

    void expectProgramAt(const std::string& target)
    {
        const fs::path file = box.host(target);
        ASSERT_TRUE(fs::is_regular_file(file)) << target;
        EXPECT_EQ(readFile(file), program);
        EXPECT_EQ(permissionsOf(file), programPermissions);
    }

    void expectFontInstalled()
    {
        const fs::path file = box.host(fontTarget);
        ASSERT_TRUE(fs::is_regular_file(file));
        EXPECT_EQ(readFile(file), font);
        EXPECT_EQ(permissionsOf(file), fontPermissions);
    }

    // The sandbox holds nothing but the source folder, and no font was
    // installed (where the font folder is the sandbox's own).
    void expectNothingTouched()
    {
        std::vector<std::string> entries;
        for (const auto& entry : fs::directory_iterator(box.host(box.base())))
            entries.push_back(entry.path().filename().string());
        EXPECT_EQ(entries, std::vector<std::string>{"source"});
        EXPECT_FALSE(fs::exists(box.host(fontTarget)));
    }

    // The font named in the machine's key, added and announced.
    std::vector<std::string> machineFontEvents() const
    {
        return {"set " + machineFontsKey + " [Duvall (TrueType)] = duvalla.ttf", "add font " + fontTarget, fontChange};
    }

    // The same for the current user, after the machine refused.
    std::vector<std::string> userFontEvents() const
    {
        return {findLocalAppData, "set " + userFontsKey + " [Duvall (TrueType)] = " + userFontTarget(),
                "add font " + userFontTarget(), fontChange};
    }

    std::string userFontTarget() const { return localAppData + "\\Microsoft\\Windows\\Fonts\\duvalla.ttf"; }

    std::vector<std::string> successEvents(const std::string& startedProgram,
                                           std::vector<std::string> fontEvents = {}) const
    {
        std::vector<std::string> expected = fontEvents.empty() ? machineFontEvents() : std::move(fontEvents);
        expected.push_back(openFontFolder);
        expected.push_back("completion dialog");
        if (!startedProgram.empty())
            expected.push_back("start " + startedProgram);
        expected.push_back("close");
        return expected;
    }

    void expectUserFontInstalled()
    {
        const fs::path file = box.host(userFontTarget());
        ASSERT_TRUE(fs::is_regular_file(file));
        EXPECT_EQ(readFile(file), font);
    }

    // The run ended in one error, after the font calls given, and the lines
    // of the error that name a failed step are exactly these.
    void expectFontFailure(std::vector<std::string> fontEvents, const std::vector<std::string>& failedLines)
    {
        fontEvents.push_back("error");
        EXPECT_EQ(events, fontEvents);
        ASSERT_EQ(windows.errors.size(), 1u);
        std::vector<std::string> failed;
        for (const std::string& line : linesOf(windows.errors[0])) {
            if (line.find(" failed: ") != std::string::npos)
                failed.push_back(line);
        }
        EXPECT_EQ(failed, failedLines) << windows.errors[0];
    }

    std::string copyFontFailed(const std::string& target, DWORD error) const
    {
        return "Copying \"" + sourceFolder + "\\duvalla.ttf\" to \"" + target + "\" failed: " + errorMessage(error);
    }

    // What a user without administrator rights meets: the system font folder
    // cannot be written.
    void denyTheMachineFontFolder()
    {
        fs::create_directories(box.host(box.fontFolder()));
        fs::create_directory(box.host(fontTarget));  // a folder in the font's place: the copy is denied
    }

    Sandbox box;
    const std::string sourceFolder = box.at("source");
    const std::string fontTarget = box.fontFolder() + "\\duvalla.ttf";
    const std::string program = awkwardBytes(150'000, 11);
    const std::string font = awkwardBytes(40'000, 12);
    fs::perms programPermissions{};
    fs::perms fontPermissions{};

    std::vector<std::string> events;
    RecordingWindows windows{events};
    DWORD programStartResult = ERROR_SUCCESS;
    DWORD fileManagerResult = ERROR_SUCCESS;
    LSTATUS machineRegistryResult = ERROR_SUCCESS;
    LSTATUS userRegistryResult = ERROR_SUCCESS;
    int addFontResult = 1;
    DWORD addFontError = ERROR_SUCCESS;
    LRESULT broadcastResult = 1;
    std::string localAppData = box.at("AppData\\Local");
    HRESULT localAppDataResult = S_OK;
    setup::FontDestination previousFontDestination;
    setup::FontSystem previousFontSystem;
    ProgramStarter previousProgramStarter;
    FileManagerStarter previousFileManagerStarter;
};

TEST_F(Installation, DefaultPathInstallsBothFilesThenShowsCompletionThenStartsTheRoller)
{
    if (!box.ownsDrives())
        GTEST_SKIP() << "writes C:\\Thalvor, which only a drive table of the test's own keeps in the sandbox";
    install("C:\\Thalvor\\", true);

    EXPECT_EQ(events, successEvents("C:\\Thalvor\\brindice.exe"));
    EXPECT_TRUE(fs::is_directory(box.host("C:\\Thalvor")));
    expectProgramAt("C:\\Thalvor\\brindice.exe");
    expectFontInstalled();
    expectSourcesIntact(sourceFolder);
}

TEST_F(Installation, TextWithoutTrailingBackslashGetsOne)
{
    const std::string games = box.at("Games");
    install(games, true);

    EXPECT_EQ(events, successEvents(games + "\\brindice.exe"));
    expectProgramAt(games + "\\brindice.exe");
    EXPECT_FALSE(fs::exists(box.host(games + "brindice.exe")));
    expectFontInstalled();
    expectSourcesIntact(sourceFolder);
}

TEST_F(Installation, NoStillOpensTheFontFolderButStartsNothing)
{
    install(box.at("Games\\"), false);

    EXPECT_EQ(events, successEvents(""));
    expectProgramAt(box.at("Games\\brindice.exe"));
    expectFontInstalled();
}

TEST_F(Installation, ExistingTargetsAreReplacedWhole)
{
    fs::create_directory(box.host(box.at("Games")));
    // Longer than the new files and with other permissions, so that a copy
    // that wrote over them in place would show.
    writeFile(box.host(box.at("Games\\brindice.exe")), awkwardBytes(400'000, 21), static_cast<fs::perms>(0600));
    fs::create_directories(box.host(box.fontFolder()));
    writeFile(box.host(fontTarget), awkwardBytes(90'000, 22), static_cast<fs::perms>(0600));

    install(box.at("Games\\"), true);

    EXPECT_EQ(events, successEvents(box.at("Games\\brindice.exe")));
    expectProgramAt(box.at("Games\\brindice.exe"));
    expectFontInstalled();
}

TEST_F(Installation, DriveRootAsSourceFolder)
{
    if (!box.ownsDrives())
        GTEST_SKIP() << "needs a drive whose root the test may write";
    putSources("D:");
    box.enter(box.host("D:\\"));

    install(box.at("Games\\"), true);

    EXPECT_EQ(events, successEvents(box.at("Games\\brindice.exe")));
    expectProgramAt(box.at("Games\\brindice.exe"));
    expectFontInstalled();
    expectSourcesIntact("D:");
}

TEST_F(Installation, ProgramPathWithBlanksIsQuotedWhenStarted)
{
    // A program planted where an unquoted command line would find it first.
    fs::create_directory(box.host(box.at("Program Files")));
    ASSERT_TRUE(CopyFileA((sourceFolder + "\\duvalla.ttf").c_str(), box.at("Program.exe").c_str(), FALSE));

    install(box.at("Program Files\\Thalvor\\"), true);

    EXPECT_EQ(events, successEvents(box.at("Program Files\\Thalvor\\brindice.exe")));
    expectProgramAt(box.at("Program Files\\Thalvor\\brindice.exe"));
}

TEST_F(Installation, PathsLongerThanTwoHundredCharactersAreUsedWhole)
{
    // Longer than the old 200-byte buffers held, short enough for Windows'
    // ANSI calls (MAX_PATH) wherever the temporary folder lies.
    const std::size_t wanted = 215;
    if (box.base().size() + 20 >= wanted)
        GTEST_SKIP() << "the temporary folder's path is already too long: " << box.base();
    const std::string directory = box.at(std::string(wanted - box.base().size(), 'd') + "\\");
    ASSERT_GT((directory + "brindice.exe").size(), 200u);

    install(directory, true);

    EXPECT_EQ(events, successEvents(directory + "brindice.exe"));
    expectProgramAt(directory + "brindice.exe");
}

TEST_F(Installation, MissingFileManagerIsNotAnError)
{
    fileManagerResult = ERROR_FILE_NOT_FOUND;
    install(box.at("Games\\"), true);

    EXPECT_EQ(events, successEvents(box.at("Games\\brindice.exe")));
    expectProgramAt(box.at("Games\\brindice.exe"));
}

TEST_F(Installation, EmptyOrBlankTextIsRefusedAndNothingIsTouched)
{
    for (const std::string text : {"", " ", "  \t "}) {
        SCOPED_TRACE("text: '" + text + "'");
        events.clear();
        windows.errors.clear();
        install(text, true);

        EXPECT_EQ(events, std::vector<std::string>{"error"});
        ASSERT_EQ(windows.errors.size(), 1u);
        EXPECT_EQ(windows.errors[0],
                  "Please type the directory to install the dice roller in (for example C:\\Thalvor\\)");
        expectNothingTouched();
        expectSourcesIntact(sourceFolder);
    }
}

TEST_F(Installation, UnreadableCurrentDirectoryIsReportedAndNothingIsTouched)
{
    if (!box.ownsDrives())
        GTEST_SKIP() << "needs a current directory that lies on no drive";
    box.enter(box.root());  // holds the sandbox's drives, but lies on none of them

    install(box.at("Games\\"), true);

    EXPECT_EQ(events, std::vector<std::string>{"error"});
    ASSERT_EQ(windows.errors.size(), 1u);
    EXPECT_EQ(
        linesOf(windows.errors[0]),
        (std::vector<std::string>{"Setup could not find the files to install.", "",
                                  "Reading the current directory failed: " + errorMessage(ERROR_PATH_NOT_FOUND)}));
    expectNothingTouched();
}

TEST_F(Installation, CurrentFolderWithoutAWindowsNameIsNotMistakenForAnother)
{
    if (!box.ownsDrives())
        GTEST_SKIP() << "Windows has no folder whose name holds a backslash";
    // The files lie in a folder named "a\b"; "a/b" holds a decoy that the
    // folder's name, read as a Windows path, would lead to.
    const fs::path current = box.host(box.base()) / "a\\b";
    fs::create_directories(current);
    writeFile(current / "brindice", program, static_cast<fs::perms>(0751));
    writeFile(current / "duvalla.ttf", font);
    fs::create_directories(box.host(box.at("a\\b")));
    writeFile(box.host(box.at("a\\b\\brindice.exe")), "a decoy", static_cast<fs::perms>(0751));
    writeFile(box.host(box.at("a\\b\\duvalla.ttf")), "a decoy");
    box.enter(current);

    install(box.at("Games\\"), true);

    EXPECT_EQ(events, std::vector<std::string>{"error"});
    ASSERT_EQ(windows.errors.size(), 1u);
    EXPECT_EQ(linesOf(windows.errors[0]),
              (std::vector<std::string>{"Setup could not find the files to install.", "",
                                        "Reading the current directory failed: " + errorMessage(ERROR_INVALID_NAME)}));
    EXPECT_FALSE(fs::exists(box.host(box.at("Games"))));
    EXPECT_FALSE(fs::exists(box.host(fontTarget)));
}

#ifndef _WIN32
TEST_F(Installation, HomeFolderThatCannotBeDriveCIsReported)
{
    // Drive C: and the font folder are unmapped, as with a relative HOME; the
    // files come from D:.
    DriveTable withoutHome = setDriveTable({});
    DriveTable table = withoutHome;
    table.drives.erase('C');
    table.fontFolder.clear();
    setDriveTable(table);
    putSources("D:");
    box.enter(box.host("D:\\"));

    install("C:\\Thalvor\\", true);

    setDriveTable(withoutHome);
    ASSERT_EQ(windows.errors.size(), 1u);
    const std::string reason = errorMessage(ERROR_PATH_NOT_FOUND);
    EXPECT_EQ(linesOf(windows.errors[0]),
              (std::vector<std::string>{
                  "Setup could not install the dice roller:",
                  "",
                  "Creating the directory \"C:\\Thalvor\\\" failed: " + reason,
                  "Copying \"D:\\\\brindice.exe\" to \"C:\\Thalvor\\brindice.exe\" failed: " + reason,
                  "Copying \"D:\\\\duvalla.ttf\" to \"" + fontTarget + "\" failed: " + reason,
                  "",
                  // NOLINTNEXTLINE(bugprone-suspicious-missing-comma): one sentence, its two halves joined on purpose
                  "Nothing that was copied has been removed. You can correct the installation directory and click "
                  "Continue to try again",
              }));
    EXPECT_EQ(events, std::vector<std::string>{"error"});
}
#endif

TEST_F(Installation, FailureMessageNamesEachStepItsPathAndTheReason)
{
    const std::string directory = box.at("absent\\Thalvor\\");
    install(directory, true);

    ASSERT_EQ(windows.errors.size(), 1u);
    const std::string reason = errorMessage(ERROR_PATH_NOT_FOUND);
    EXPECT_EQ(
        linesOf(windows.errors[0]),
        (std::vector<std::string>{
            "Setup could not install the dice roller:",
            "",
            "Creating the directory \"" + directory + "\" failed: " + reason,
            "Copying \"" + sourceFolder + "\\brindice.exe\" to \"" + directory + "brindice.exe\" failed: " + reason,
            "",
            // NOLINTNEXTLINE(bugprone-suspicious-missing-comma): one sentence, its two halves joined on purpose
            "Nothing that was copied has been removed. You can correct the installation directory and click "
            "Continue to try again",
        }));
}

// One failure each: the user gets one error box naming the failed steps, the
// roller is not started, the window stays open, and whatever could be copied
// is there, byte for byte.
struct FailureCase {
    std::string what;
    std::function<void(const Sandbox&)> prepare;
    std::string directory;  // relative to the sandbox
    // The failed steps, as "<what failed, with its paths>: <error code>",
    // with {source}, {dir} and {font} standing for the source folder, the
    // install directory and the font target.
    std::vector<std::pair<std::string, DWORD>> failures;
    bool programCopied;
    bool fontCopied;
};

void PrintTo(const FailureCase& c, std::ostream* out)
{
    *out << c.what;
}

class InstallationFailure : public Installation, public ::testing::WithParamInterface<FailureCase> {
protected:
    std::string expand(std::string text, const std::string& directory) const
    {
        for (const auto& [key, value] : {std::pair<std::string, std::string>{"{source}", sourceFolder},
                                         {"{dir}", directory},
                                         {"{font}", fontTarget}}) {
            for (std::size_t at; (at = text.find(key)) != std::string::npos;)
                text.replace(at, key.size(), value);
        }
        return text;
    }
};

TEST_P(InstallationFailure, IsReportedOnceAndStartsNothing)
{
    const FailureCase& c = GetParam();
    if (c.prepare)
        c.prepare(box);
    const std::string directory = box.at(c.directory);

    install(directory, true);

    // A font that was copied is installed all the same.
    std::vector<std::string> expectedEvents = c.fontCopied ? machineFontEvents() : std::vector<std::string>{};
    expectedEvents.push_back("error");
    EXPECT_EQ(events, expectedEvents);
    ASSERT_EQ(windows.errors.size(), 1u);
    const std::vector<std::string> lines = linesOf(windows.errors[0]);
    std::size_t failedLines = 0;
    for (const std::string& line : lines)
        failedLines += line.find(" failed: ") != std::string::npos;
    EXPECT_EQ(failedLines, c.failures.size()) << windows.errors[0];
    for (const auto& [step, code] : c.failures) {
        const std::string expected = expand(step, directory) + " failed: " + errorMessage(code);
        EXPECT_NE(std::find(lines.begin(), lines.end(), expected), lines.end())
            << "missing line: " << expected << "\nin:\n"
            << windows.errors[0];
    }

    if (c.programCopied)
        expectProgramAt(directory + "brindice.exe");
    if (c.fontCopied) {
        expectFontInstalled();
    } else {
        EXPECT_FALSE(fs::exists(box.host(fontTarget)));
    }
}

const std::string copyProgram = "Copying \"{source}\\brindice.exe\" to \"{dir}brindice.exe\"";
const std::string copyFont = "Copying \"{source}\\duvalla.ttf\" to \"{font}\"";

INSTANTIATE_TEST_SUITE_P(
    Installation, InstallationFailure,
    ::testing::Values(
        FailureCase{"MissingParent",
                    nullptr,
                    "absent\\Thalvor\\",
                    {{"Creating the directory \"{dir}\"", ERROR_PATH_NOT_FOUND}, {copyProgram, ERROR_PATH_NOT_FOUND}},
                    false,
                    true},
        FailureCase{"MissingProgram",
                    [](const Sandbox& box) { fs::remove(box.host(box.at("source\\brindice.exe"))); },
                    "Games\\",
                    {{copyProgram, ERROR_FILE_NOT_FOUND}},
                    false,
                    true},
        FailureCase{"MissingFont",
                    [](const Sandbox& box) { fs::remove(box.host(box.at("source\\duvalla.ttf"))); },
                    "Games\\",
                    {{copyFont, ERROR_FILE_NOT_FOUND}},
                    true,
                    false},
        FailureCase{"FolderInTheProgramsPlace",
                    [](const Sandbox& box) { fs::create_directories(box.host(box.at("Games\\brindice.exe"))); },
                    "Games\\",
                    {{copyProgram, ERROR_ACCESS_DENIED}},
                    false,
                    true},
        // Installing into the folder the files come from must not empty them.
        FailureCase{"SourceFolderAsTarget", nullptr, "source\\", {{copyProgram, ERROR_SHARING_VIOLATION}}, true, true},
        // A quote cannot make a folder, so it never reaches the command line
        // that starts the roller.
        FailureCase{"QuoteInTheName",
                    nullptr,
                    "x\" y\\",
                    {{"Creating the directory \"{dir}\"", ERROR_INVALID_NAME}, {copyProgram, ERROR_INVALID_NAME}},
                    false,
                    true},
        FailureCase{
            "NameTooLongForTheSystem",
            nullptr,
            std::string(300, 'n') + "\\",
            {{"Creating the directory \"{dir}\"", ERROR_FILENAME_EXCED_RANGE}, {copyProgram, ERROR_PATH_NOT_FOUND}},
            false,
            true}),
    [](const ::testing::TestParamInfo<FailureCase>& info) { return info.param.what; });

TEST_F(Installation, RollerThatCannotBeStartedIsReportedAndTheWindowStaysOpen)
{
    programStartResult = ERROR_ACCESS_DENIED;
    const std::string target = box.at("Games\\brindice.exe");
    install(box.at("Games\\"), true);

    std::vector<std::string> expectedEvents = machineFontEvents();
    expectedEvents.insert(expectedEvents.end(), {openFontFolder, "completion dialog", "start " + target, "error"});
    EXPECT_EQ(events, expectedEvents);
    ASSERT_EQ(windows.errors.size(), 1u);
    EXPECT_EQ(linesOf(windows.errors[0]),
              (std::vector<std::string>{"Setup has installed the dice roller, but could not start it.", "",
                                        "Starting \"" + target + "\" failed: " + errorMessage(ERROR_ACCESS_DENIED), "",
                                        "You can start it yourself from \"" + box.at("Games\\") + "\""}));
    expectProgramAt(target);
    expectFontInstalled();
}

TEST_F(Installation, BroadcastThatFailsLeavesTheInstallationComplete)
{
    broadcastResult = 0;  // timed out, or refused: running programs only miss the notice
    install(box.at("Games\\"), true);

    EXPECT_EQ(events, successEvents(box.at("Games\\brindice.exe")));
}

// Without administrator rights the font is installed for the current user,
// whichever part of the machine-wide installation is refused, and whatever
// levels of the user's font folder exist already.
struct UserFallbackCase {
    std::string what;
    bool folderDenied;
    bool keyDenied;
    std::string existingLevels;  // below the local application data folder
};

void PrintTo(const UserFallbackCase& c, std::ostream* out)
{
    *out << c.what;
}

class UserFallback : public Installation, public ::testing::WithParamInterface<UserFallbackCase> {};

TEST_P(UserFallback, InstallsTheFontForTheCurrentUser)
{
    const UserFallbackCase& c = GetParam();
    fs::create_directories(box.host(localAppData + c.existingLevels));
    if (c.folderDenied)
        denyTheMachineFontFolder();
    if (c.keyDenied)
        machineRegistryResult = ERROR_ACCESS_DENIED;

    install(box.at("Games\\"), true);

    std::vector<std::string> fontEvents;
    if (!c.folderDenied)
        fontEvents.push_back(machineFontEvents().front());  // the key, refused
    const std::vector<std::string> userEvents = userFontEvents();
    fontEvents.insert(fontEvents.end(), userEvents.begin(), userEvents.end());
    EXPECT_EQ(events, successEvents(box.at("Games\\brindice.exe"), fontEvents));
    EXPECT_TRUE(windows.errors.empty());
    expectUserFontInstalled();
    expectProgramAt(box.at("Games\\brindice.exe"));
    expectSourcesIntact(sourceFolder);
}

INSTANTIATE_TEST_SUITE_P(
    Installation, UserFallback,
    ::testing::Values(UserFallbackCase{"FontFolderDenied", true, false, ""},
                      UserFallbackCase{"FontsKeyDenied", false, true, ""},
                      UserFallbackCase{"FolderLevelsExistAlready", true, false, "\\Microsoft\\Windows"},
                      UserFallbackCase{"UserFontFolderExistsAlready", true, false, "\\Microsoft\\Windows\\Fonts"}),
    [](const ::testing::TestParamInfo<UserFallbackCase>& info) { return info.param.what; });

TEST_F(Installation, NoLocalApplicationDataFolderIsReportedWithTheRefusal)
{
    denyTheMachineFontFolder();
    // S_FALSE is the ANSI call's answer for a folder that does not exist.
    for (const HRESULT result : {HRESULT_FROM_WIN32(ERROR_PATH_NOT_FOUND), HRESULT(1)}) {
        SCOPED_TRACE(result);
        events.clear();
        windows.errors.clear();
        localAppDataResult = result;
        install(box.at("Games\\"), true);

        expectFontFailure({findLocalAppData},
                          {copyFontFailed(fontTarget, ERROR_ACCESS_DENIED),
                           "Finding the local application data folder failed: " + errorMessage(ERROR_PATH_NOT_FOUND)});
    }
}

TEST_F(Installation, UserFontFolderThatCannotBeMadeIsReportedWithTheRefusal)
{
    denyTheMachineFontFolder();  // and the local application data folder is missing too
    install(box.at("Games\\"), true);

    expectFontFailure(
        {findLocalAppData},
        {copyFontFailed(fontTarget, ERROR_ACCESS_DENIED),
         "Creating the directory \"" + localAppData + "\\Microsoft\\\" failed: " + errorMessage(ERROR_PATH_NOT_FOUND)});
}

TEST_F(Installation, UserCopyThatFailsIsReportedWithTheRefusal)
{
    denyTheMachineFontFolder();
    fs::create_directories(box.host(userFontTarget()));  // a folder in the user font's place too
    install(box.at("Games\\"), true);

    expectFontFailure(
        {findLocalAppData},
        {copyFontFailed(fontTarget, ERROR_ACCESS_DENIED), copyFontFailed(userFontTarget(), ERROR_ACCESS_DENIED)});
}

TEST_F(Installation, UserKeyThatIsDeniedIsReportedWithTheRefusal)
{
    fs::create_directories(box.host(localAppData));
    denyTheMachineFontFolder();
    userRegistryResult = ERROR_ACCESS_DENIED;
    install(box.at("Games\\"), true);

    expectFontFailure({findLocalAppData, userFontEvents()[1]},
                      {copyFontFailed(fontTarget, ERROR_ACCESS_DENIED),
                       "Registering the font \"Duvall (TrueType)\" under " + userFontsKey
                           + " failed: " + errorMessage(ERROR_ACCESS_DENIED)});
    expectUserFontInstalled();  // copied, and left there
}

// A failure that rights do not explain is not worked around: the font stays
// where it was copied, and the error says what went wrong.
TEST_F(Installation, MachineKeyThatFailsForAnotherReasonIsReported)
{
    machineRegistryResult = ERROR_NOT_ENOUGH_MEMORY;
    install(box.at("Games\\"), true);

    expectFontFailure({machineFontEvents().front()},
                      {"Registering the font \"Duvall (TrueType)\" under " + machineFontsKey
                       + " failed: " + errorMessage(ERROR_NOT_ENOUGH_MEMORY)});
    expectFontInstalled();
}

TEST_F(Installation, FontThatTheSystemDoesNotLoadIsReported)
{
    addFontResult = 0;
    // Windows says nothing when a file holds no font it can use.
    for (const auto& [error, reason] :
         {std::pair<DWORD, std::string>{ERROR_SUCCESS, "The system did not accept it as a font."},
          {ERROR_FILE_NOT_FOUND, errorMessage(ERROR_FILE_NOT_FOUND)}}) {
        SCOPED_TRACE(reason);
        events.clear();
        windows.errors.clear();
        addFontError = error;
        install(box.at("Games\\"), true);

        // Not announced, as it was not added.
        expectFontFailure({machineFontEvents()[0], machineFontEvents()[1]},
                          {"Loading the font \"" + fontTarget + "\" failed: " + reason});
    }
}

}  // namespace
