// Font registration in the posix stand-in. On Windows a font file in a fonts
// folder is not yet usable: it is named in the fonts registry key, which
// brings it back at every logon, added to the session's font table with
// AddFontResourceA, and announced to running programs with a WM_FONTCHANGE
// broadcast. Here fontconfig does all of that by itself for the user's font
// folder, which is what c:\windows\fonts names (rule 2 at the top of
// mapping.cpp): a program that starts after a font was copied there finds it,
// because fontconfig rescans a folder that has changed since its cache was
// written. So the calls do no work of their own; they check what Windows would
// check and say what fontconfig will do. Their rules:
//
// 1. There is no registry. RegSetKeyValueA accepts a value under the fonts key
//    of HKEY_LOCAL_MACHINE or HKEY_CURRENT_USER
//    (SOFTWARE\Microsoft\Windows NT\CurrentVersion\Fonts, in any case) and
//    keeps nothing, since fontconfig needs no list of fonts; any other key is
//    refused with ERROR_ACCESS_DENIED rather than written nowhere.
// 2. AddFontResourceA returns the number of fonts in a TrueType or OpenType
//    file (one, or a collection's count) that lies in the user's font folder
//    or below it, where fontconfig reads it. It returns 0 for a missing file
//    (ERROR_FILE_NOT_FOUND or ERROR_PATH_NOT_FOUND), a file that is not such a
//    font (ERROR_INVALID_DATA), and a font elsewhere (ERROR_INVALID_PARAMETER):
//    fontconfig would not see that one, and a font that no program can use is
//    not reported as added.
// 3. SendMessageTimeoutA to HWND_BROADCAST reaches no window and succeeds:
//    the stand-in knows no other program's windows, and fontconfig has no such
//    notice (a running Qt program keeps the font list it read at its start; a
//    program started afterwards, such as the roller that setup starts, finds
//    the font). Any other window handle is ERROR_INVALID_WINDOW_HANDLE.
// 4. The per-user font folder that Windows keeps under the local application
//    data folder has no counterpart: the user's font folder is
//    c:\windows\fonts already, and a font that cannot be written there has
//    nowhere else to go that fontconfig reads. SHGetFolderPathA therefore
//    reports CSIDL_LOCAL_APPDATA as not found
//    (HRESULT_FROM_WIN32(ERROR_PATH_NOT_FOUND)) and other folders as unknown
//    (E_INVALIDARG).
//
// Running fc-cache after a copy was considered and left out: it would only
// write the cache that the next program writes anyway, and it would add a
// program to depend on and a process to wait for.

#include "standin.h"

#include <array>
#include <fstream>
#include <string_view>
#include <system_error>

namespace fs = std::filesystem;

namespace platform {

namespace {

constexpr std::string_view fontsKey = "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Fonts";

bool sameIgnoringCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
        if (lower(a[i]) != lower(b[i]))
            return false;
    }
    return true;
}

// Whether `file` lies in `folder` or below it.
bool isWithin(const fs::path& file, const fs::path& folder)
{
    std::error_code ec;
    const fs::path base = fs::canonical(folder, ec);
    if (ec)
        return false;
    const fs::path where = fs::canonical(file.parent_path(), ec);
    if (ec)
        return false;
    auto b = base.begin();
    auto w = where.begin();
    for (; b != base.end(); ++b, ++w) {
        if (w == where.end() || *b != *w)
            return false;
    }
    return true;
}

std::uint32_t bigEndian(const unsigned char* bytes)
{
    return (std::uint32_t{bytes[0]} << 24) | (std::uint32_t{bytes[1]} << 16) | (std::uint32_t{bytes[2]} << 8)
        | std::uint32_t{bytes[3]};
}

// How many fonts an sfnt file (TrueType, OpenType, or a collection of them)
// holds, read from its first bytes; 0 when it is none of those.
int fontsInFile(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    std::array<unsigned char, 12> head{};
    if (!in.read(reinterpret_cast<char*>(head.data()), head.size()))
        return 0;
    const std::uint32_t tag = bigEndian(head.data());
    if (tag == 0x00010000u || tag == 0x74727565u /* true */ || tag == 0x4f54544fu /* OTTO */)
        return 1;
    if (tag == 0x74746366u /* ttcf */) {
        const std::uint32_t count = bigEndian(head.data() + 8);
        return count > 0 && count < 0x10000 ? static_cast<int>(count) : 0;
    }
    return 0;
}

}  // namespace

LSTATUS RegSetKeyValueA(HKEY hKey, LPCSTR lpSubKey, LPCSTR, DWORD, LPCVOID, DWORD)
{
    const bool fontsRoot = hKey == HKEY_LOCAL_MACHINE || hKey == HKEY_CURRENT_USER;
    if (!fontsRoot || lpSubKey == nullptr || !sameIgnoringCase(lpSubKey, fontsKey))
        return static_cast<LSTATUS>(ERROR_ACCESS_DENIED);
    return static_cast<LSTATUS>(ERROR_SUCCESS);
}

int AddFontResourceA(LPCSTR lpFileName)
{
    if (lpFileName == nullptr) {
        standin::setLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    const standin::HostPath font = standin::toHost(lpFileName, standin::Naming::File);
    if (font.error != ERROR_SUCCESS) {
        standin::setLastError(font.error);
        return 0;
    }
    std::error_code ec;
    const fs::file_status status = fs::status(font.path, ec);
    if (!fs::exists(status)) {
        standin::setLastError(standin::missingError(font.path));
        return 0;
    }
    const int fonts = fs::is_regular_file(status) ? fontsInFile(font.path) : 0;
    if (fonts == 0) {
        standin::setLastError(ERROR_INVALID_DATA);
        return 0;
    }
    if (!isWithin(font.path, standin::driveTable().fontFolder)) {
        standin::setLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    return fonts;
}

LRESULT SendMessageTimeoutA(HWND hWnd, UINT, WPARAM, LPARAM, UINT, UINT, PDWORD_PTR lpdwResult)
{
    if (hWnd != HWND_BROADCAST) {
        standin::setLastError(ERROR_INVALID_WINDOW_HANDLE);
        return 0;
    }
    if (lpdwResult != nullptr)
        *lpdwResult = 0;
    return 1;
}

HRESULT SHGetFolderPathA(HWND, int csidl, HANDLE, DWORD, LPSTR pszPath)
{
    if (pszPath != nullptr)
        pszPath[0] = '\0';
    constexpr int flagMask = 0xff00;  // CSIDL_FLAG_CREATE and its kind ride in the high byte
    if ((csidl & ~flagMask) == CSIDL_LOCAL_APPDATA)
        return HRESULT_FROM_WIN32(ERROR_PATH_NOT_FOUND);
    return E_INVALIDARG;
}

}  // namespace platform
