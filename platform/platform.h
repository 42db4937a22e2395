// The few operating-system calls that the programs make, under their Win32
// names and with Win32's own results and error codes. CMake picks the backend:
// win32/ forwards to the real calls, posix/ stands in for them elsewhere (its
// rules are stated at the top of posix/mapping.cpp).
//
// Include this header before <windows.h>, if at all: the constants below
// share their names with that header's macros.
#pragma once

#include <cstdint>
#include <string>

namespace platform {

using BOOL = int;
using WORD = std::uint16_t;
using DWORD = std::uint32_t;
using UINT = unsigned int;
using LPSTR = char*;
using LPCSTR = const char*;
using LONG = std::int32_t;
using LSTATUS = LONG;
using HRESULT = LONG;
using WPARAM = std::uintptr_t;
using LPARAM = std::intptr_t;
using LRESULT = std::intptr_t;
using DWORD_PTR = std::uintptr_t;
using PDWORD_PTR = DWORD_PTR*;
using LPCVOID = const void*;
using HANDLE = void*;
// Handles are opaque: only the predefined ones below are made here. Their
// structs are declared here, so that they are this namespace's own even where
// <windows.h> (which has global ones of the same names) came first.
struct HWND__;
struct HKEY__;
using HWND = HWND__*;
using HKEY = HKEY__*;

inline constexpr BOOL FALSE = 0;
inline constexpr BOOL TRUE = 1;

// Show modes for WinExec.
inline constexpr UINT SW_SHOWNORMAL = 1;
inline constexpr UINT SW_SHOWMINIMIZED = 2;

// Error codes, as GetLastError reports them.
inline constexpr DWORD ERROR_SUCCESS = 0;
inline constexpr DWORD ERROR_INVALID_FUNCTION = 1;
inline constexpr DWORD ERROR_FILE_NOT_FOUND = 2;
inline constexpr DWORD ERROR_PATH_NOT_FOUND = 3;
inline constexpr DWORD ERROR_TOO_MANY_OPEN_FILES = 4;
inline constexpr DWORD ERROR_ACCESS_DENIED = 5;
inline constexpr DWORD ERROR_NOT_ENOUGH_MEMORY = 8;
inline constexpr DWORD ERROR_BAD_FORMAT = 11;
inline constexpr DWORD ERROR_INVALID_DATA = 13;
inline constexpr DWORD ERROR_NOT_SAME_DEVICE = 17;
inline constexpr DWORD ERROR_WRITE_PROTECT = 19;
inline constexpr DWORD ERROR_GEN_FAILURE = 31;
inline constexpr DWORD ERROR_SHARING_VIOLATION = 32;
inline constexpr DWORD ERROR_FILE_EXISTS = 80;
inline constexpr DWORD ERROR_INVALID_PARAMETER = 87;
inline constexpr DWORD ERROR_DISK_FULL = 112;
inline constexpr DWORD ERROR_INSUFFICIENT_BUFFER = 122;
inline constexpr DWORD ERROR_INVALID_NAME = 123;
inline constexpr DWORD ERROR_ALREADY_EXISTS = 183;
inline constexpr DWORD ERROR_FILENAME_EXCED_RANGE = 206;
inline constexpr DWORD ERROR_DIRECTORY = 267;
inline constexpr DWORD ERROR_IO_DEVICE = 1117;
inline constexpr DWORD ERROR_INVALID_WINDOW_HANDLE = 1400;
inline constexpr DWORD ERROR_CANT_RESOLVE_FILENAME = 1921;

// Results of the shell's calls (HRESULT); a Win32 error code travels inside
// one as HRESULT_FROM_WIN32(code).
inline constexpr HRESULT S_OK = 0;
inline constexpr HRESULT E_INVALIDARG = static_cast<HRESULT>(0x80070057);
constexpr HRESULT HRESULT_FROM_WIN32(DWORD code)
{
    return code == 0 ? S_OK : static_cast<HRESULT>((code & 0x0000ffffu) | 0x80070000u);
}

// The registry's predefined keys, with Windows' own values.
inline const HKEY HKEY_CURRENT_USER = reinterpret_cast<HKEY>(static_cast<std::intptr_t>(LONG(0x80000001)));
inline const HKEY HKEY_LOCAL_MACHINE = reinterpret_cast<HKEY>(static_cast<std::intptr_t>(LONG(0x80000002)));
inline constexpr DWORD REG_SZ = 1;

// Every top-level window, as the target of a message.
inline const HWND HWND_BROADCAST = reinterpret_cast<HWND>(std::intptr_t(0xffff));
inline constexpr UINT WM_FONTCHANGE = 0x001D;
inline constexpr UINT SMTO_ABORTIFHUNG = 0x0002;

// Folders for SHGetFolderPathA.
inline constexpr int CSIDL_LOCAL_APPDATA = 0x001c;
inline constexpr DWORD SHGFP_TYPE_CURRENT = 0;
inline constexpr DWORD MAX_PATH = 260;

struct SYSTEMTIME {
    WORD wYear;
    WORD wMonth;
    WORD wDayOfWeek;
    WORD wDay;
    WORD wHour;
    WORD wMinute;
    WORD wSecond;
    WORD wMilliseconds;
};

struct SECURITY_ATTRIBUTES {
    DWORD nLength;
    void* lpSecurityDescriptor;
    BOOL bInheritHandle;
};
using LPSECURITY_ATTRIBUTES = SECURITY_ATTRIBUTES*;

// Current date and time in UTC (Coordinated Universal Time).
void GetSystemTime(SYSTEMTIME* time);

// Writes the current directory, NUL-terminated, without a trailing backslash
// except at a drive root ("C:\"), and returns its length without the NUL.
// When the buffer is too small it writes nothing and returns the size needed,
// NUL included. Returns 0 on failure (see GetLastError).
DWORD GetCurrentDirectoryA(DWORD nBufferLength, LPSTR lpBuffer);

// Creates the last level of the path; the parent must exist. The security
// attributes may be null. Fails with ERROR_ALREADY_EXISTS when the name is
// taken and ERROR_PATH_NOT_FOUND when the parent is missing.
BOOL CreateDirectoryA(LPCSTR lpPathName, LPSECURITY_ATTRIBUTES lpSecurityAttributes);

// Copies a file. With bFailIfExists false an existing target is replaced;
// with it true the copy fails with ERROR_FILE_EXISTS instead.
BOOL CopyFileA(LPCSTR lpExistingFileName, LPCSTR lpNewFileName, BOOL bFailIfExists);

// Starts the program named by the command line's first token (quote it when
// the path holds blanks) and returns at once. Returns a value above 31 when
// the program was started, otherwise 0 or an error code such as
// ERROR_FILE_NOT_FOUND, ERROR_PATH_NOT_FOUND or ERROR_BAD_FORMAT.
UINT WinExec(LPCSTR lpCmdLine, UINT uCmdShow);

// Writes one value under a registry key, creating the key when it is
// missing, and returns ERROR_SUCCESS or the error code. For REG_SZ the data is
// the text with its NUL, and cbData counts the NUL.
LSTATUS RegSetKeyValueA(HKEY hKey, LPCSTR lpSubKey, LPCSTR lpValueName, DWORD dwType, LPCVOID lpData, DWORD cbData);

// Adds the fonts of a font file to the system's font table for this session,
// so that programs can use them at once, and returns how many it added; 0 on
// failure. The table forgets them at the end of the session: only the fonts
// registry key brings a font back after the next logon.
int AddFontResourceA(LPCSTR lpFileName);

// Sends a message and waits at most uTimeout milliseconds for each window;
// with SMTO_ABORTIFHUNG a hung window is skipped. hWnd may be HWND_BROADCAST.
// Returns nonzero on success, 0 on failure or time-out (see GetLastError).
LRESULT SendMessageTimeoutA(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam, UINT fuFlags, UINT uTimeout,
                            PDWORD_PTR lpdwResult);

// Writes the path of a special folder (at most MAX_PATH characters with the
// NUL) into pszPath and returns S_OK; anything else is a failure, including
// S_FALSE, which the ANSI call returns for a folder that does not exist.
HRESULT SHGetFolderPathA(HWND hwnd, int csidl, HANDLE hToken, DWORD dwFlags, LPSTR pszPath);

// The calling thread's last error code, and setting it.
DWORD GetLastError();
void SetLastError(DWORD dwErrCode);

// The system's own description of an error code, one line without a final
// line break (Windows' FormatMessage text; the stand-in carries the same
// English texts for the codes it produces).
std::string errorMessage(DWORD code);

}  // namespace platform
