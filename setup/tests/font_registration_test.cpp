// The font installed for real: the installation with the system's own
// registry, font table and font folders, checked through the system's own
// calls. It changes the system it runs on, so it runs only under Wine and only
// in a prefix that the run owns: font_registration_wine.sh makes a fresh one
// and says so through BRINDICE_OWN_WINE_PREFIX. Everywhere else these tests
// are skipped; the other installation tests record the same calls instead.

#ifdef _WIN32

#include "install_procedure.h"

#include "platform.h"
#include "sandbox.h"
#include "seams.h"
#include "system_fonts.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using namespace platform;
using testing_support::readFile;
using testing_support::Sandbox;
using testing_support::writeFile;

namespace {

const std::string fontsKey = "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Fonts";
const std::string fontValue = "Duvall (TrueType)";
const std::string systemFontFile = "c:\\windows\\fonts\\duvalla.ttf";

class WindowsThatRecord : public setup::InstallWindows {
public:
    void showCompletion() override { events.push_back("completion dialog"); }
    void showError(const std::string& message) override { events.push_back("error: " + message); }
    void closeSetupWindow() override { events.push_back("close"); }
    std::vector<std::string> events;
};

class RealFontInstallation : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!testing_support::runningUnderWine() || std::getenv("BRINDICE_OWN_WINE_PREFIX") == nullptr)
            GTEST_SKIP() << "installs a font into the system it runs on: only in a Wine prefix of its own "
                            "(setup/tests/font_registration_wine.sh)";
        fs::create_directory(box.host(box.at("source")));
        writeFile(box.host(box.at("source\\brindice.exe")), "not run: the program starter only records");
        font = readFile(fs::path(BRINDICE_TEST_FONT));
        writeFile(box.host(box.at("source\\duvalla.ttf")), font);
        box.enter(box.host(box.at("source")));
        // Nothing is started: no Explorer, no roller.
        previousProgramStarter = setProgramStarter([](const ProgramStart&) { return ERROR_SUCCESS; });
        previousFileManagerStarter = setFileManagerStarter([](const fs::path&, UINT) { return ERROR_SUCCESS; });
    }

    void TearDown() override
    {
        setProgramStarter(previousProgramStarter);
        setFileManagerStarter(previousFileManagerStarter);
    }

    void install()
    {
        ASSERT_FALSE(testing_support::familyIsEnumerable("Duvall")) << "the prefix has the font already";
        setup::runInstallation(box.at("Games\\"), false, windows);
        EXPECT_EQ(windows.events, (std::vector<std::string>{"completion dialog", "close"}));
    }

    // Where Windows 10 1809 and later keep the current user's fonts.
    static std::string userFontFile()
    {
        char base[MAX_PATH] = {};
        EXPECT_EQ(SHGetFolderPathA(nullptr, CSIDL_LOCAL_APPDATA, nullptr, SHGFP_TYPE_CURRENT, base), S_OK);
        // The folder that %LOCALAPPDATA% names.
        const char* variable = std::getenv("LOCALAPPDATA");
        EXPECT_TRUE(variable != nullptr && testing_support::sameFile(fs::path(variable), fs::path(base)))
            << base << " against " << (variable ? variable : "(unset)");
        return std::string(base) + "\\Microsoft\\Windows\\Fonts\\duvalla.ttf";
    }

    Sandbox box;
    std::string font;
    WindowsThatRecord windows;
    ProgramStarter previousProgramStarter;
    FileManagerStarter previousFileManagerStarter;
};

TEST_F(RealFontInstallation, ForEveryUser)
{
    ASSERT_NO_FATAL_FAILURE(install());

    ASSERT_TRUE(fs::is_regular_file(fs::path(systemFontFile)));
    EXPECT_EQ(readFile(fs::path(systemFontFile)), font);
    EXPECT_EQ(testing_support::registryText(HKEY_LOCAL_MACHINE, fontsKey, fontValue), "duvalla.ttf");
    EXPECT_EQ(testing_support::registryText(HKEY_CURRENT_USER, fontsKey, fontValue), std::nullopt);
    EXPECT_TRUE(testing_support::familyIsEnumerable("Duvall")) << "not added to the font table";
}

// A folder in the font's place refuses the copy as a user without
// administrator rights is refused (Wine has no such users to run as).
TEST_F(RealFontInstallation, ForTheCurrentUserWhenTheSystemFontFolderIsDenied)
{
    ASSERT_TRUE(fs::create_directory(fs::path(systemFontFile)));
    ASSERT_NO_FATAL_FAILURE(install());
    fs::remove(fs::path(systemFontFile));

    const std::string userFile = userFontFile();
    ASSERT_TRUE(fs::is_regular_file(fs::path(userFile))) << userFile;
    EXPECT_EQ(readFile(fs::path(userFile)), font);
    EXPECT_EQ(testing_support::registryText(HKEY_CURRENT_USER, fontsKey, fontValue), userFile);
    EXPECT_EQ(testing_support::registryText(HKEY_LOCAL_MACHINE, fontsKey, fontValue), std::nullopt);
    EXPECT_TRUE(testing_support::familyIsEnumerable("Duvall")) << "not added to the font table";
}

// Run as a new process after ForEveryUser, as the roller that setup starts
// is: the font is there without adding it again. (Wine finds it by scanning
// its fonts folder; Windows by the session's font table, and after the next
// logon by the machine's fonts key, checked above.)
TEST_F(RealFontInstallation, MachineFontIsThereForTheNextProgram)
{
    ASSERT_EQ(testing_support::registryText(HKEY_LOCAL_MACHINE, fontsKey, fontValue), "duvalla.ttf")
        << "run ForEveryUser first";
    ASSERT_TRUE(fs::is_regular_file(fs::path(systemFontFile)));
    EXPECT_TRUE(testing_support::familyIsEnumerable("Duvall"));
}

}  // namespace

#endif
