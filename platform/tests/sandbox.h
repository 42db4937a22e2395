// A folder of a test's own, named in Windows terms, for tests that must hold
// against the posix stand-in and against real Windows alike.
//
// With the stand-in, the sandbox puts a drive table of its own in place:
// C: and D: are temporary folders, c:\windows\fonts is a third, so no test
// touches the real home folder. On Windows it is a fresh folder in the
// temporary directory, and fontFolder() is a folder of the sandbox's own that
// tests install fonts into instead of the real c:\windows\fonts.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace testing_support {

class Sandbox {
public:
    Sandbox();
    ~Sandbox();
    Sandbox(const Sandbox&) = delete;
    Sandbox& operator=(const Sandbox&) = delete;

    // The sandbox folder in Windows terms, with a trailing backslash.
    const std::string& base() const { return m_base; }
    // base() followed by a relative path.
    std::string at(std::string_view relative) const { return m_base + std::string(relative); }
    // The root of base()'s drive, such as "C:\".
    std::string driveRoot() const { return m_base.substr(0, 3); }
    // Whether the sandbox has drives of its own, so that a test may write at
    // a drive root or in C:\ itself.
    bool ownsDrives() const;

    // The host file that a plain Windows path (a drive letter, a backslash,
    // components in their exact case) names, by the stand-in's rules for the
    // drive table above and for ".exe" names (a path that ends in a backslash
    // names a folder, which keeps its ".exe"); the path itself on Windows.
    std::filesystem::path host(std::string_view windowsPath) const;

    // The folder that stands for the system font folder, in Windows terms,
    // without a trailing backslash: c:\windows\fonts with the stand-in (its
    // drive table maps it into the sandbox), a folder beside base() on Windows.
    const std::string& fontFolder() const { return m_fontFolder; }

    // The temporary folder that holds everything of this sandbox.
    const std::filesystem::path& root() const { return m_root; }

    // Makes a host folder the current directory until the sandbox ends.
    void enter(const std::filesystem::path& folder) const;

private:
    std::filesystem::path m_root;
    std::string m_base;
    std::string m_fontFolder;
    std::filesystem::path m_previousDirectory;
};

// Whether two paths name the same file or folder. A trailing separator is
// dropped first: the Windows C runtime's stat() fails on "c:\windows\fonts\".
bool sameFile(const std::filesystem::path& a, const std::filesystem::path& b);

// Whether the test runs on Wine rather than on Windows itself (always false
// with the posix stand-in). Wine's system messages are worded its own way.
bool runningUnderWine();

// Small helpers for the files that tests lay out and check byte for byte.
void writeFile(const std::filesystem::path& file, std::string_view contents,
               std::filesystem::perms permissions = std::filesystem::perms::owner_read
                   | std::filesystem::perms::owner_write);
std::string readFile(const std::filesystem::path& file);
std::filesystem::perms permissionsOf(const std::filesystem::path& file);

// Bytes that no text-mode or truncating copy leaves alone: every byte value,
// NULs, line ends of both kinds, and more than one read buffer's worth.
std::string awkwardBytes(std::size_t size, unsigned seed);

}  // namespace testing_support
