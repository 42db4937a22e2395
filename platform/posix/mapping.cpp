// The posix stand-in shows the programs a Windows-style file system. Its rules:
//
// 1. Drive C: is the user's home folder and drive Z: the root of the host file
//    system; other drive letters are not mapped (path not found). Tests may
//    supply their own drive table.
// 2. The system font folder, c:\windows\fonts, is the user's font folder
//    ($XDG_DATA_HOME/fonts, by default ~/.local/share/fonts), created when
//    missing.
// 3. "\" and "/" both separate; repeated separators collapse; "." is dropped;
//    ".." removes the parent but never climbs above the drive root. Drive
//    letters and known folders match without regard to case, and so does a
//    component that does not exist in the exact case but does in another (the
//    exact name is tried first). A name with a character that Windows forbids
//    in names (< > " | ? * or a control character) is invalid, as it is
//    there: no host file is made that Windows could not name, and no quote
//    slips into a command line through a folder's name.
// 4. A last component ending in ".exe" names the host executable without that
//    suffix, so C:\Thalvor\brindice.exe is ~/Thalvor/brindice.
// 5. The current directory is reported in the same terms: under the home
//    folder as C:\..., elsewhere as Z:\...; a drive root keeps its backslash.
// 6. A copy carries the permission bits, replaces the target atomically (a
//    temporary file in the target's folder, then rename), and never harms its
//    source: copying a file onto itself fails with the sharing-violation error
//    and leaves it intact.
// 7. c:\windows\explorer is the desktop's file manager: its folder argument is
//    opened with xdg-open, and its switches (/n, /e,) are accepted and
//    ignored. Other programs are started detached. A show mode that the host
//    cannot honour is ignored.
//
// This file holds rules 1 to 5; files.cpp holds rule 6 and exec.cpp rule 7.

#include "standin.h"

#include <pwd.h>
#include <unistd.h>

#include <cctype>
#include <cstdlib>
#include <optional>
#include <system_error>
#include <vector>

namespace fs = std::filesystem;

namespace platform {

namespace {

// Characters that Windows refuses in file and folder names. The separators
// and a drive's colon are taken off before names are checked.
constexpr std::string_view forbiddenInNames{"<>\"|?*"
                                            "\x01\x02\x03\x04\x05\x06\x07\x08\x09\x0a\x0b\x0c\x0d\x0e\x0f"
                                            "\x10\x11\x12\x13\x14\x15\x16\x17\x18\x19\x1a\x1b\x1c\x1d\x1e\x1f"};

bool isSeparator(char c)
{
    return c == '\\' || c == '/';
}

char upper(char c)
{
    return static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
}

bool sameIgnoringCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (upper(a[i]) != upper(b[i]))
            return false;
    }
    return true;
}

bool endsWithIgnoringCase(std::string_view text, std::string_view suffix)
{
    return text.size() >= suffix.size() && sameIgnoringCase(text.substr(text.size() - suffix.size()), suffix);
}

fs::path homeFolder()
{
    if (const char* home = std::getenv("HOME"); home && *home)
        return home;
    if (const passwd* entry = getpwuid(getuid()); entry && entry->pw_dir)
        return entry->pw_dir;
    return "/";
}

std::optional<DriveTable>& installedTable()
{
    static std::optional<DriveTable> table;
    return table;
}

// A Windows path taken apart: its drive letter and its components, with "."
// and ".." already applied.
struct WindowsParts {
    char drive = 0;
    std::vector<std::string> components;
};

void appendComponents(std::string_view text, std::vector<std::string>& components)
{
    std::size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && isSeparator(text[i]))
            ++i;
        std::size_t end = i;
        while (end < text.size() && !isSeparator(text[end]))
            ++end;
        std::string_view component = text.substr(i, end - i);
        if (component == "..") {
            if (!components.empty())
                components.pop_back();
        } else if (!component.empty() && component != ".") {
            components.emplace_back(component);
        }
        i = end;
    }
}

struct CurrentParts {
    WindowsParts parts;
    DWORD error = ERROR_SUCCESS;
};

CurrentParts currentParts()
{
    std::error_code ec;
    const fs::path cwd = fs::current_path(ec);
    if (ec)
        return {{}, standin::fromErrno(ec.value())};

    // The drive whose root holds the current directory most closely: the
    // home folder (C:) wins over the host root (Z:) that also holds it.
    std::optional<WindowsParts> best;
    std::size_t bestDepth = 0;
    for (const auto& [letter, root] : standin::driveTable().drives) {
        const fs::path canonicalRoot = fs::weakly_canonical(root, ec);
        if (ec)
            continue;
        auto rootIt = canonicalRoot.begin();
        auto cwdIt = cwd.begin();
        std::size_t depth = 0;
        bool inside = true;
        for (; rootIt != canonicalRoot.end(); ++rootIt) {
            if (rootIt->empty())
                continue;  // the empty last element of a root with a trailing separator
            if (cwdIt == cwd.end() || *cwdIt != *rootIt) {
                inside = false;
                break;
            }
            ++cwdIt;
            ++depth;
        }
        if (!inside || (best && depth <= bestDepth))
            continue;
        WindowsParts parts{letter, {}};
        for (; cwdIt != cwd.end(); ++cwdIt) {
            if (!cwdIt->empty())
                parts.components.push_back(cwdIt->string());
        }
        best = std::move(parts);
        bestDepth = depth;
    }
    if (!best)
        return {{}, ERROR_PATH_NOT_FOUND};
    return {*best, ERROR_SUCCESS};
}

// The entry of a folder whose name matches without regard to case, if any.
std::optional<std::string> entryIgnoringCase(const fs::path& folder, const std::string& name)
{
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        std::string entry = it->path().filename().string();
        if (sameIgnoringCase(entry, name))
            return entry;
    }
    return std::nullopt;
}

}  // namespace

DriveTable defaultDriveTable()
{
    DriveTable table;
    const fs::path home = homeFolder();
    table.drives['C'] = home;
    table.drives['Z'] = "/";
    const char* dataHome = std::getenv("XDG_DATA_HOME");
    if (dataHome && fs::path(dataHome).is_absolute())
        table.fontFolder = fs::path(dataHome) / "fonts";
    else
        table.fontFolder = home / ".local" / "share" / "fonts";
    return table;
}

DriveTable setDriveTable(DriveTable table)
{
    DriveTable previous = standin::driveTable();
    installedTable() = std::move(table);
    return previous;
}

namespace standin {

const DriveTable& driveTable()
{
    std::optional<DriveTable>& table = installedTable();
    if (!table)
        table = defaultDriveTable();
    return *table;
}

WindowsPath currentDirectory()
{
    CurrentParts current = currentParts();
    if (current.error != ERROR_SUCCESS)
        return {{}, current.error};
    std::string path{current.parts.drive, ':', '\\'};
    for (std::size_t i = 0; i < current.parts.components.size(); ++i) {
        if (i > 0)
            path += '\\';
        path += current.parts.components[i];
    }
    return {path, ERROR_SUCCESS};
}

HostPath toHost(std::string_view windowsPath)
{
    if (windowsPath.empty())
        return {{}, ERROR_PATH_NOT_FOUND};

    WindowsParts parts;
    std::string_view rest = windowsPath;
    const bool hasDrive = rest.size() >= 2 && std::isalpha(static_cast<unsigned char>(rest[0])) && rest[1] == ':';
    if (hasDrive) {
        parts.drive = upper(rest[0]);
        rest.remove_prefix(2);
    }
    const bool rooted = !rest.empty() && isSeparator(rest.front());
    if (!hasDrive || !rooted) {
        // Relative to the current directory, or to the root of its drive; a
        // drive-relative path on another drive starts at that drive's root.
        CurrentParts current = currentParts();
        if (!hasDrive && current.error != ERROR_SUCCESS)
            return {{}, current.error};
        if (current.error == ERROR_SUCCESS && (!hasDrive || current.parts.drive == parts.drive)) {
            parts.drive = current.parts.drive;
            if (!rooted)
                parts.components = current.parts.components;
        }
    }
    if (rest.find_first_of(forbiddenInNames) != std::string_view::npos)
        return {{}, ERROR_INVALID_NAME};
    appendComponents(rest, parts.components);

    const DriveTable& table = driveTable();
    auto drive = table.drives.find(parts.drive);
    if (drive == table.drives.end())
        return {{}, ERROR_PATH_NOT_FOUND};

    fs::path host = drive->second;
    std::size_t first = 0;
    std::vector<std::string>& components = parts.components;
    if (parts.drive == 'C' && components.size() >= 2 && sameIgnoringCase(components[0], "windows")
        && sameIgnoringCase(components[1], "fonts")) {
        host = table.fontFolder;
        std::error_code ec;
        fs::create_directories(host, ec);
        first = 2;
    }

    if (components.size() > first) {
        std::string& last = components.back();
        if (last.size() > 4 && endsWithIgnoringCase(last, ".exe"))
            last.resize(last.size() - 4);
    }

    bool lookUp = true;
    for (std::size_t i = first; i < components.size(); ++i) {
        const std::string& component = components[i];
        if (lookUp) {
            std::error_code ec;
            if (fs::exists(fs::symlink_status(host / component, ec))) {
                host /= component;
                continue;
            }
            if (std::optional<std::string> entry = entryIgnoringCase(host, component)) {
                host /= *entry;
                continue;
            }
            lookUp = false;  // nothing below a missing folder exists in any case
        }
        host /= component;
    }
    return {host, ERROR_SUCCESS};
}

}  // namespace standin

}  // namespace platform
