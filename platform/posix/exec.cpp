// Program start of the posix stand-in (rule 9 at the top of mapping.cpp).

#include "common/commandline.h"
#include "standin.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

namespace platform {

namespace {

// What a successful WinExec returns: any value above 31 says "started".
constexpr UINT started = 33;

// Starts a program in a grandchild that init adopts, so that nothing is left
// for us to reap and the program outlives us. The exec error, if any, comes
// back through a close-on-exec pipe. Everything the children use is prepared
// before fork, because only async-signal-safe calls are allowed after it.
DWORD spawnDetached(const std::string& file, const std::vector<std::string>& arguments)
{
    std::vector<std::string> storage;
    storage.reserve(arguments.size() + 1);
    storage.push_back(file);
    storage.insert(storage.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    argv.reserve(storage.size() + 1);
    for (std::string& argument : storage)
        argv.push_back(argument.data());
    argv.push_back(nullptr);

    int report[2];
    if (::pipe2(report, O_CLOEXEC) != 0)
        return standin::fromErrno(errno);

    const pid_t child = ::fork();
    if (child < 0) {
        const int error = errno;
        ::close(report[0]);
        ::close(report[1]);
        return standin::fromErrno(error);
    }
    if (child == 0) {
        ::setsid();
        const pid_t grandchild = ::fork();
        if (grandchild != 0) {
            if (grandchild < 0) {
                const int error = errno;
                (void)!::write(report[1], &error, sizeof error);
            }
            ::_exit(0);
        }
        const int devNull = ::open("/dev/null", O_RDONLY);
        if (devNull >= 0) {
            ::dup2(devNull, STDIN_FILENO);
            ::close(devNull);
        }
        ::execv(argv[0], argv.data());
        const int error = errno;
        (void)!::write(report[1], &error, sizeof error);
        ::_exit(127);
    }

    ::close(report[1]);
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {}
    int error = 0;
    ssize_t got;
    while ((got = ::read(report[0], &error, sizeof error)) < 0 && errno == EINTR) {}
    ::close(report[0]);
    if (got == static_cast<ssize_t>(sizeof error))
        return error == ENOENT ? ERROR_FILE_NOT_FOUND : standin::fromErrno(error);
    return ERROR_SUCCESS;
}

std::optional<std::string> findInPath(const std::string& name)
{
    const char* path = std::getenv("PATH");
    std::string folders = path ? path : "/usr/local/bin:/usr/bin:/bin";
    std::size_t start = 0;
    while (start <= folders.size()) {
        std::size_t colon = folders.find(':', start);
        std::string folder = folders.substr(start, colon == std::string::npos ? std::string::npos : colon - start);
        std::string candidate = (folder.empty() ? std::string(".") : folder) + "/" + name;
        if (::access(candidate.c_str(), X_OK) == 0)
            return candidate;
        if (colon == std::string::npos)
            break;
        start = colon + 1;
    }
    return std::nullopt;
}

DWORD openFolder(const std::filesystem::path& folder, UINT)
{
    std::optional<std::string> opener = findInPath("xdg-open");
    if (!opener)
        return ERROR_FILE_NOT_FOUND;
    return spawnDetached(*opener, {folder.string()});
}

DWORD startProgram(const ProgramStart& start)
{
    return spawnDetached(start.file.string(), start.arguments);
}

DWORD lookUpProgram(const std::string& program)
{
    const standin::HostPath file = standin::toHost(program, standin::Naming::File);
    if (file.error != ERROR_SUCCESS)
        return file.error;
    struct stat info {};
    if (::stat(file.path.c_str(), &info) != 0)
        return errno == ENOENT ? standin::missingError(file.path) : standin::fromErrno(errno);
    return S_ISDIR(info.st_mode) ? ERROR_ACCESS_DENIED : ERROR_SUCCESS;
}

UINT result(DWORD error)
{
    if (error == ERROR_SUCCESS)
        return started;
    standin::setLastError(error);
    return error < 32 ? error : 0;
}

}  // namespace

UINT WinExec(LPCSTR lpCmdLine, UINT uCmdShow)
{
    if (lpCmdLine == nullptr)
        return result(ERROR_FILE_NOT_FOUND);
    const detail::ReadCommandLine read = detail::readCommandLine(lpCmdLine, lookUpProgram);
    switch (read.kind) {
    case detail::ReadCommandLine::Kind::Missing:
        return result(read.error);
    case detail::ReadCommandLine::Kind::FileManager: {
        const standin::HostPath folder = standin::toHost(read.folder, standin::Naming::Folder);
        if (folder.error != ERROR_SUCCESS)
            return result(folder.error);
        const FileManagerStarter& starter = detail::fileManagerStarter();
        return result(starter ? starter(folder.path, uCmdShow) : openFolder(folder.path, uCmdShow));
    }
    case detail::ReadCommandLine::Kind::Program: {
        const ProgramStart start{read.program, standin::toHost(read.program, standin::Naming::File).path,
                                 read.arguments, uCmdShow};
        const ProgramStarter& starter = detail::programStarter();
        return result(starter ? starter(start) : startProgram(start));
    }
    }
    return result(ERROR_GEN_FAILURE);
}

}  // namespace platform
