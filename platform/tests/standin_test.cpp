// What only the posix stand-in does: where its drives lie, how it names host
// files, and how it starts programs and the file manager for real.
#ifndef _WIN32

#include "platform.h"
#include "sandbox.h"
#include "seams.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>

namespace fs = std::filesystem;
using namespace platform;
using testing_support::awkwardBytes;
using testing_support::permissionsOf;
using testing_support::readFile;
using testing_support::Sandbox;
using testing_support::writeFile;

namespace {

// Sets an environment variable for the life of a test.
class EnvironmentVariable {
public:
    EnvironmentVariable(const char* name, const char* value)
        : m_name(name)
    {
        if (const char* old = std::getenv(name))
            m_old = old;
        if (value)
            ::setenv(name, value, 1);
        else
            ::unsetenv(name);
    }
    ~EnvironmentVariable()
    {
        if (m_old)
            ::setenv(m_name, m_old->c_str(), 1);
        else
            ::unsetenv(m_name);
    }

private:
    const char* m_name;
    std::optional<std::string> m_old;
};

std::string currentDirectory()
{
    char buffer[4096] = {};
    return GetCurrentDirectoryA(sizeof buffer, buffer) > 0 ? std::string(buffer) : std::string("<failed>");
}

TEST(DefaultDriveTable, ComesFromTheHomeFolderAndXdgDataHome)
{
    EnvironmentVariable home("HOME", "/home/someone");
    {
        EnvironmentVariable data("XDG_DATA_HOME", "/data/someone");
        const DriveTable table = defaultDriveTable();
        EXPECT_EQ(table.drives.at('C'), fs::path("/home/someone"));
        EXPECT_EQ(table.drives.at('Z'), fs::path("/"));
        EXPECT_EQ(table.drives.size(), 2u);
        EXPECT_EQ(table.fontFolder, fs::path("/data/someone/fonts"));
    }
    for (const char* unusable : {static_cast<const char*>(nullptr), "relative/data"}) {
        EnvironmentVariable data("XDG_DATA_HOME", unusable);
        EXPECT_EQ(defaultDriveTable().fontFolder, fs::path("/home/someone/.local/share/fonts"));
    }
}

class StandIn : public ::testing::Test {
protected:
    Sandbox box;
};

TEST_F(StandIn, UnmappedDrivesAreNotFound)
{
    writeFile(box.host(box.at("file")), "x");
    EXPECT_FALSE(CreateDirectoryA("Q:\\folder", nullptr));
    EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);
    EXPECT_FALSE(CopyFileA(box.at("file").c_str(), "q:\\file", FALSE));
    EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);
    EXPECT_TRUE(CreateDirectoryA("d:\\lower-case drive letter", nullptr));
    EXPECT_TRUE(fs::is_directory(box.root() / "d" / "lower-case drive letter"));
}

TEST_F(StandIn, FontFolderIsTheUsersOwnAndIsCreatedWhenMissing)
{
    writeFile(box.host(box.at("font.ttf")), "glyphs");
    ASSERT_FALSE(fs::exists(box.root() / "fonts"));
    EXPECT_TRUE(CopyFileA(box.at("font.ttf").c_str(), "C:\\WINDOWS\\Fonts\\font.ttf", FALSE));
    EXPECT_EQ(readFile(box.root() / "fonts" / "font.ttf"), "glyphs");
    // Only c:\windows\fonts is special; the rest of c:\windows is the home folder's.
    EXPECT_FALSE(fs::exists(box.root() / "c" / "windows"));
}

TEST_F(StandIn, ExeNamesTheHostExecutableWithoutTheSuffix)
{
    writeFile(box.host(box.at("tool")), "#!/bin/sh\n", fs::perms::owner_all);
    EXPECT_TRUE(CopyFileA(box.at("TOOL.EXE").c_str(), box.at("copy.exe").c_str(), FALSE));
    EXPECT_EQ(readFile(box.root() / "c" / "sandbox" / "copy"), "#!/bin/sh\n");
    EXPECT_FALSE(fs::exists(box.root() / "c" / "sandbox" / "copy.exe"));
}

TEST_F(StandIn, ExactCaseWinsOverAnotherCase)
{
    writeFile(box.root() / "c" / "sandbox" / "Name", "upper");
    writeFile(box.root() / "c" / "sandbox" / "name", "lower");
    EXPECT_TRUE(CopyFileA(box.at("name").c_str(), box.at("picked").c_str(), FALSE));
    EXPECT_EQ(readFile(box.root() / "c" / "sandbox" / "picked"), "lower");
    EXPECT_TRUE(CopyFileA(box.at("Name").c_str(), box.at("picked").c_str(), FALSE));
    EXPECT_EQ(readFile(box.root() / "c" / "sandbox" / "picked"), "upper");
}

TEST_F(StandIn, CurrentDirectoryIsNamedByTheDriveThatHoldsItMostClosely)
{
    // Z: holds the whole sandbox and C: lies inside it, as the host root
    // holds the home folder.
    DriveTable table = setDriveTable({});
    DriveTable nested = table;
    nested.drives['Z'] = box.root();
    setDriveTable(nested);

    fs::create_directories(box.root() / "elsewhere" / "deeper");
    box.enter(box.root() / "c" / "sandbox");
    EXPECT_EQ(currentDirectory(), "C:\\sandbox");
    box.enter(box.root() / "elsewhere" / "deeper");
    EXPECT_EQ(currentDirectory(), "Z:\\elsewhere\\deeper");
    box.enter(box.root());
    EXPECT_EQ(currentDirectory(), "Z:\\");

    // Relative paths start from there.
    EXPECT_TRUE(CreateDirectoryA("elsewhere\\made", nullptr));
    EXPECT_TRUE(fs::is_directory(box.root() / "elsewhere" / "made"));
    EXPECT_TRUE(CreateDirectoryA("\\rooted", nullptr));
    EXPECT_TRUE(fs::is_directory(box.root() / "rooted"));

    setDriveTable(table);
    EXPECT_EQ(GetCurrentDirectoryA(0, nullptr), 0u);
    EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);
}

TEST_F(StandIn, CopyCarriesPermissionBitsAndReplacesTheTargetAtomically)
{
    const fs::path source = box.root() / "c" / "sandbox" / "prog";
    const fs::path target = box.root() / "c" / "sandbox" / "installed";
    const fs::path oldName = box.root() / "c" / "sandbox" / "old-name";
    const std::string contents = awkwardBytes(70'000, 3);
    writeFile(source, contents, static_cast<fs::perms>(0751));
    writeFile(target, "old contents", static_cast<fs::perms>(0600));
    fs::create_hard_link(target, oldName);

    ASSERT_TRUE(CopyFileA(box.at("prog.exe").c_str(), box.at("installed.exe").c_str(), FALSE));

    EXPECT_EQ(readFile(target), contents);
    EXPECT_EQ(permissionsOf(target), static_cast<fs::perms>(0751));
    // The old file was replaced by a new one, not written over: a reader
    // that had it open still sees it whole.
    EXPECT_EQ(readFile(oldName), "old contents");
    EXPECT_EQ(std::distance(fs::directory_iterator(box.host(box.base())), fs::directory_iterator()), 3);
}

TEST_F(StandIn, CopyOntoAHardLinkOfTheSourceLeavesItIntact)
{
    const fs::path source = box.root() / "c" / "sandbox" / "font.ttf";
    writeFile(source, "glyphs");
    fs::create_hard_link(source, box.root() / "c" / "sandbox" / "link.ttf");
    EXPECT_FALSE(CopyFileA(box.at("font.ttf").c_str(), box.at("link.ttf").c_str(), FALSE));
    EXPECT_EQ(GetLastError(), ERROR_SHARING_VIOLATION);
    EXPECT_EQ(readFile(source), "glyphs");
}

// Waits for a file that a started process writes; the processes end by
// themselves, so nothing is left behind.
std::optional<std::string> awaitFile(const fs::path& file)
{
    for (int i = 0; i < 1000; ++i) {
        if (fs::exists(file))
            return readFile(file);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return std::nullopt;
}

// A shell script that writes its arguments, one a line, to a file, and
// renames it into place so that the test never reads half of it.
std::string recorder(const fs::path& marker)
{
    return "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > '" + marker.string() + ".part'\nmv '"
        + marker.string() + ".part' '" + marker.string() + "'\n";
}

TEST_F(StandIn, ProgramsReallyStartDetached)
{
    const fs::path marker = box.root() / "program-ran";
    writeFile(box.root() / "c" / "sandbox" / "probe", recorder(marker), fs::perms::owner_all);
    const std::string line = "\"" + box.at("probe.exe") + "\" first \"second one\"";

    EXPECT_GT(WinExec(line.c_str(), SW_SHOWNORMAL), 31u);
    EXPECT_EQ(awaitFile(marker), std::optional<std::string>("first\nsecond one\n"));
}

TEST_F(StandIn, ProgramsThatCannotRunReportWhy)
{
    writeFile(box.root() / "c" / "sandbox" / "not-executable", "#!/bin/sh\n", fs::perms::owner_read);
    writeFile(box.root() / "c" / "sandbox" / "garbage", std::string("\x7f\x01\x02", 3), fs::perms::owner_all);
    struct Case {
        const char* name;
        UINT result;
    };
    for (const Case& c : {Case{"not-executable.exe", ERROR_ACCESS_DENIED}, Case{"garbage.exe", ERROR_BAD_FORMAT}}) {
        SCOPED_TRACE(c.name);
        const std::string line = "\"" + box.at(c.name) + "\"";
        EXPECT_EQ(WinExec(line.c_str(), SW_SHOWNORMAL), c.result);
        EXPECT_EQ(GetLastError(), c.result);
    }
}

TEST_F(StandIn, ExplorerOpensTheFolderWithXdgOpen)
{
    const fs::path bin = box.root() / "bin";
    const fs::path marker = box.root() / "xdg-open-ran";
    fs::create_directory(bin);
    writeFile(bin / "xdg-open", recorder(marker), fs::perms::owner_all);
    EnvironmentVariable path("PATH", (bin.string() + ":/usr/bin:/bin").c_str());

    EXPECT_GT(WinExec("c:\\windows\\explorer /n,/e,c:\\windows\\fonts\\", SW_SHOWMINIMIZED), 31u);
    EXPECT_EQ(awaitFile(marker), std::optional<std::string>((box.root() / "fonts").string() + "\n"));
}

TEST_F(StandIn, ExplorerWithoutXdgOpenIsNotFound)
{
    const fs::path empty = box.root() / "empty-bin";
    fs::create_directory(empty);
    EnvironmentVariable path("PATH", empty.c_str());
    EXPECT_EQ(WinExec("c:\\windows\\explorer /n,/e,c:\\windows\\fonts\\", SW_SHOWMINIMIZED), ERROR_FILE_NOT_FOUND);
}

}  // namespace

#endif
