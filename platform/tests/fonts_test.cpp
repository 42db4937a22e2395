// Font registration calls: the registry's fonts key, the session's font
// table and the font-change notice, and the local application data folder.
// What Windows and the stand-in share is tested on both; where they differ by
// design (the stand-in's rules at the top of posix/fonts.cpp), each side is
// tested for its own. Nothing here writes the registry of a real Windows
// machine: registry writes run only against the stand-in and under Wine, whose
// prefix is the test run's own.

#include "platform.h"
#include "sandbox.h"
#include "system_fonts.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>

namespace fs = std::filesystem;
using namespace platform;
using testing_support::awkwardBytes;
using testing_support::readFile;
using testing_support::Sandbox;
using testing_support::writeFile;

namespace {

const std::string fontsKey = "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Fonts";
// A value name that no real font uses, so that a test cannot disturb one.
const std::string testValue = "Brindice Test Face (TrueType)";

LSTATUS setText(HKEY root, const std::string& key, const std::string& name, const std::string& text)
{
    return RegSetKeyValueA(root, key.c_str(), name.c_str(), REG_SZ, text.c_str(), static_cast<DWORD>(text.size() + 1));
}

bool mayWriteTheRegistry()
{
#ifdef _WIN32
    return testing_support::runningUnderWine();
#else
    return true;
#endif
}

TEST(FontRegistry, ValuesUnderBothFontsKeysAreWritten)
{
    if (!mayWriteTheRegistry())
        GTEST_SKIP() << "would write the registry of this Windows machine";
    for (const HKEY root : {HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER}) {
        SCOPED_TRACE(root == HKEY_LOCAL_MACHINE ? "HKEY_LOCAL_MACHINE" : "HKEY_CURRENT_USER");
        EXPECT_EQ(setText(root, fontsKey, testValue, "brindice-test.ttf"), LSTATUS(ERROR_SUCCESS));
        // Keys match without regard to case, as Windows' do.
        EXPECT_EQ(setText(root, "software\\microsoft\\windows nt\\currentversion\\fonts", testValue, "again.ttf"),
                  LSTATUS(ERROR_SUCCESS));
#ifdef _WIN32
        EXPECT_EQ(testing_support::registryText(root, fontsKey, testValue), "again.ttf");
        EXPECT_TRUE(testing_support::deleteRegistryValue(root, fontsKey, testValue));
#endif
    }
}

#ifndef _WIN32
TEST(FontRegistry, StandInRefusesEveryOtherKey)
{
    EXPECT_EQ(setText(HKEY_CURRENT_USER, "Software\\Thalvor", "Setting", "x"), LSTATUS(ERROR_ACCESS_DENIED));
    EXPECT_EQ(setText(HKEY_CURRENT_USER, fontsKey + "\\Sub", testValue, "x"), LSTATUS(ERROR_ACCESS_DENIED));
    EXPECT_EQ(RegSetKeyValueA(HKEY_CURRENT_USER, nullptr, testValue.c_str(), REG_SZ, "x", 2),
              LSTATUS(ERROR_ACCESS_DENIED));
}
#endif

class FontTable : public ::testing::Test {
protected:
    void SetUp() override { fs::create_directories(box.host(box.fontFolder())); }

    // The product's own font, laid into the sandbox's font folder.
    std::string putFont(const std::string& name)
    {
        std::string file = box.fontFolder() + "\\" + name;
        writeFile(box.host(file), readFile(fs::path(BRINDICE_TEST_FONT)));
        return file;
    }

    Sandbox box;
};

TEST_F(FontTable, AddingAFontFileMakesItsFamilyUsable)
{
    const std::string file = putFont("duvalla.ttf");
#ifdef _WIN32
    const bool installedBefore = testing_support::familyIsEnumerable("Duvall");
#endif

    EXPECT_EQ(AddFontResourceA(file.c_str()), 1);

#ifdef _WIN32
    EXPECT_TRUE(testing_support::familyIsEnumerable("Duvall"));
    EXPECT_TRUE(testing_support::removeFontResource(file));
    if (!installedBefore) {
        EXPECT_FALSE(testing_support::familyIsEnumerable("Duvall")) << "the family came from somewhere else";
    }
#endif
}

TEST_F(FontTable, FilesThatHoldNoFontAreNotAdded)
{
    writeFile(box.host(box.fontFolder() + "\\noise.ttf"), awkwardBytes(5000, 3));
    writeFile(box.host(box.fontFolder() + "\\short.ttf"), std::string("\0\1", 2));
    fs::create_directories(box.host(box.fontFolder() + "\\folder.ttf"));
    for (const std::string name : {"missing.ttf", "noise.ttf", "short.ttf", "folder.ttf"}) {
        SCOPED_TRACE(name);
        SetLastError(ERROR_SUCCESS);
        EXPECT_EQ(AddFontResourceA((box.fontFolder() + "\\" + name).c_str()), 0);
#ifndef _WIN32
        // Windows does not say why; the stand-in does.
        EXPECT_EQ(GetLastError(), name == "missing.ttf" ? ERROR_FILE_NOT_FOUND : ERROR_INVALID_DATA);
#endif
    }
}

#ifndef _WIN32
TEST_F(FontTable, StandInAddsOnlyFontsThatFontconfigReads)
{
    // Below the font folder, as fontconfig reads folders.
    fs::create_directories(box.host(box.fontFolder() + "\\Thalvor"));
    EXPECT_EQ(AddFontResourceA(putFont("Thalvor\\duvalla.ttf").c_str()), 1);

    // Beside it, where fontconfig never looks.
    const std::string elsewhere = box.at("duvalla.ttf");
    writeFile(box.host(elsewhere), readFile(fs::path(BRINDICE_TEST_FONT)));
    SetLastError(ERROR_SUCCESS);
    EXPECT_EQ(AddFontResourceA(elsewhere.c_str()), 0);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
}

TEST_F(FontTable, StandInCountsTheFontsOfACollection)
{
    const std::string header("ttcf\0\1\0\0\0\0\0\3", 12);
    writeFile(box.host(box.fontFolder() + "\\three.ttc"), header + awkwardBytes(100, 4));
    EXPECT_EQ(AddFontResourceA((box.fontFolder() + "\\three.ttc").c_str()), 3);
}
#endif

TEST(FontChange, BroadcastSucceedsAndAHandleThatIsNoWindowFails)
{
    DWORD_PTR result = 99;
    EXPECT_NE(SendMessageTimeoutA(HWND_BROADCAST, WM_FONTCHANGE, 0, 0, SMTO_ABORTIFHUNG, 1000, &result), 0);

    SetLastError(ERROR_SUCCESS);
    const HWND noWindow = reinterpret_cast<HWND>(std::intptr_t(0x1234560));
    EXPECT_EQ(SendMessageTimeoutA(noWindow, WM_FONTCHANGE, 0, 0, SMTO_ABORTIFHUNG, 1000, &result), 0);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_WINDOW_HANDLE);
}

TEST(SpecialFolders, LocalApplicationData)
{
    char path[MAX_PATH] = "stale";
    const HRESULT found = SHGetFolderPathA(nullptr, CSIDL_LOCAL_APPDATA, nullptr, SHGFP_TYPE_CURRENT, path);
#ifdef _WIN32
    ASSERT_EQ(found, S_OK);
    EXPECT_TRUE(fs::is_directory(fs::path(path))) << path;
#else
    // There is no per-user font folder apart from c:\windows\fonts here.
    EXPECT_EQ(found, HRESULT_FROM_WIN32(ERROR_PATH_NOT_FOUND));
    EXPECT_STREQ(path, "");
#endif
    EXPECT_EQ(SHGetFolderPathA(nullptr, 0x7777, nullptr, SHGFP_TYPE_CURRENT, path), E_INVALIDARG);
}

}  // namespace
