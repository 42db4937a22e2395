// Internals of the posix stand-in, shared by its files. The rules it follows
// are stated once, at the top of mapping.cpp.
#pragma once

#include "platform.h"
#include "seams.h"

#include <filesystem>
#include <string>
#include <string_view>

namespace platform::standin {

void setLastError(DWORD code);

// Sets the last error and returns the value a failed call returns.
inline BOOL fail(DWORD code)
{
    setLastError(code);
    return FALSE;
}

const DriveTable& driveTable();

// What a Windows path is taken to name: a folder (CreateDirectoryA, the
// folder that the file manager opens) or a file (the source and target of a
// copy, a program to start). Only a file's last name drops ".exe" (rule 4).
enum class Naming { Folder, File };

// The host path that a Windows path names, or the reason it names none.
struct HostPath {
    std::filesystem::path path;
    DWORD error = ERROR_SUCCESS;
    // The Windows path ends in a separator, so it can only name a folder.
    bool endsWithSeparator = false;
};
HostPath toHost(std::string_view windowsPath, Naming naming);

// The current directory in Windows terms, or the reason it has none.
struct WindowsPath {
    std::string path;
    DWORD error = ERROR_SUCCESS;
};
WindowsPath currentDirectory();

// Whether copies may write unnamed files (O_TMPFILE) where the file system
// has them; on by default. Tests switch it off to exercise the named
// temporaries that copies fall back on elsewhere.
void allowUnnamedTemporaryFiles(bool allowed);

// The Win32 error code for an errno value.
DWORD fromErrno(int error);

// ENOENT on a path says too little: Windows tells a missing file (its folder
// exists) from a missing folder.
DWORD missingError(const std::filesystem::path& hostPath);

}  // namespace platform::standin
