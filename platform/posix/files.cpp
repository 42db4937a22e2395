// The current directory, directory creation and file copies of the posix
// stand-in (rules 5 and 6 at the top of mapping.cpp).

#include "standin.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

namespace platform {

using standin::fail;

DWORD GetCurrentDirectoryA(DWORD nBufferLength, LPSTR lpBuffer)
{
    const standin::WindowsPath current = standin::currentDirectory();
    if (current.error != ERROR_SUCCESS) {
        standin::setLastError(current.error);
        return 0;
    }
    const DWORD length = static_cast<DWORD>(current.path.size());
    if (lpBuffer == nullptr || nBufferLength <= length)
        return length + 1;
    std::memcpy(lpBuffer, current.path.c_str(), length + 1);
    return length;
}

BOOL CreateDirectoryA(LPCSTR lpPathName, LPSECURITY_ATTRIBUTES)
{
    if (lpPathName == nullptr)
        return fail(ERROR_PATH_NOT_FOUND);
    const standin::HostPath target = standin::toHost(lpPathName);
    if (target.error != ERROR_SUCCESS)
        return fail(target.error);
    if (::mkdir(target.path.c_str(), 0777) == 0)
        return TRUE;
    switch (errno) {
    case EEXIST:
        return fail(ERROR_ALREADY_EXISTS);
    case ENOENT:
    case ENOTDIR:
        return fail(ERROR_PATH_NOT_FOUND);
    default:
        return fail(standin::fromErrno(errno));
    }
}

namespace {

// A temporary file in the target's folder. Unless released (once renamed
// into place), it is removed on the way out, so that a failed copy leaves
// nothing behind.
class TemporaryFile {
public:
    explicit TemporaryFile(const std::filesystem::path& folder)
        : m_path((folder / ".copy.XXXXXX").string())
    {
        m_fd = ::mkstemp(m_path.data());
        m_openError = m_fd < 0 ? errno : 0;
        m_remove = m_fd >= 0;
    }
    ~TemporaryFile()
    {
        if (m_fd >= 0)
            ::close(m_fd);
        if (m_remove)
            ::unlink(m_path.c_str());
    }
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;

    int fd() const { return m_fd; }
    int openError() const { return m_openError; }
    const char* path() const { return m_path.c_str(); }

    int close()
    {
        int result = ::close(m_fd);
        m_fd = -1;
        return result;
    }
    void release() { m_remove = false; }

private:
    std::string m_path;
    int m_fd = -1;
    int m_openError = 0;
    bool m_remove = false;
};

class Descriptor {
public:
    explicit Descriptor(int fd)
        : m_fd(fd)
    {
    }
    ~Descriptor()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return m_fd; }

private:
    int m_fd;
};

bool writeAll(int fd, const char* data, std::size_t size)
{
    while (size > 0) {
        ssize_t written = ::write(fd, data, size);
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        data += written;
        size -= static_cast<std::size_t>(written);
    }
    return true;
}

bool copyContents(int from, int to)
{
    std::vector<char> buffer(1 << 16);
    while (true) {
        ssize_t got = ::read(from, buffer.data(), buffer.size());
        if (got < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        if (got == 0)
            return true;
        if (!writeAll(to, buffer.data(), static_cast<std::size_t>(got)))
            return false;
    }
}

}  // namespace

BOOL CopyFileA(LPCSTR lpExistingFileName, LPCSTR lpNewFileName, BOOL bFailIfExists)
{
    if (lpExistingFileName == nullptr || lpNewFileName == nullptr)
        return fail(ERROR_PATH_NOT_FOUND);
    const standin::HostPath source = standin::toHost(lpExistingFileName);
    if (source.error != ERROR_SUCCESS)
        return fail(source.error);
    const standin::HostPath target = standin::toHost(lpNewFileName);
    if (target.error != ERROR_SUCCESS)
        return fail(target.error);

    Descriptor in(::open(source.path.c_str(), O_RDONLY | O_CLOEXEC));
    if (in.get() < 0)
        return fail(errno == ENOENT ? standin::missingError(source.path) : standin::fromErrno(errno));
    struct stat from {};
    if (::fstat(in.get(), &from) != 0)
        return fail(standin::fromErrno(errno));
    if (S_ISDIR(from.st_mode))
        return fail(ERROR_ACCESS_DENIED);

    struct stat existing {};
    if (::stat(target.path.c_str(), &existing) == 0) {
        if (bFailIfExists)
            return fail(ERROR_FILE_EXISTS);
        // The target is the source under another name: writing it would
        // destroy what is being read.
        if (existing.st_dev == from.st_dev && existing.st_ino == from.st_ino)
            return fail(ERROR_SHARING_VIOLATION);
        if (S_ISDIR(existing.st_mode))
            return fail(ERROR_ACCESS_DENIED);
    } else if (errno == ENOENT) {
        if (standin::missingError(target.path) == ERROR_PATH_NOT_FOUND)
            return fail(ERROR_PATH_NOT_FOUND);
    } else {
        const int error = errno;
        // A folder on the way whose name is too long cannot exist: Windows
        // reports the path as not found, as for any missing folder.
        if (error == ENOTDIR
            || (error == ENAMETOOLONG && standin::missingError(target.path) == ERROR_PATH_NOT_FOUND))
            return fail(ERROR_PATH_NOT_FOUND);
        return fail(standin::fromErrno(error));
    }

    TemporaryFile temporary(target.path.parent_path());
    if (temporary.fd() < 0) {
        const int error = temporary.openError();
        return fail(error == ENOENT || error == ENOTDIR ? ERROR_PATH_NOT_FOUND : standin::fromErrno(error));
    }
    const timespec times[2] = {from.st_atim, from.st_mtim};
    if (!copyContents(in.get(), temporary.fd()) || ::fchmod(temporary.fd(), from.st_mode & 0777) != 0
        || ::futimens(temporary.fd(), times) != 0 || ::fsync(temporary.fd()) != 0 || temporary.close() != 0)
        return fail(standin::fromErrno(errno));

    if (bFailIfExists) {
        // link() refuses an existing name, so a target that appeared since
        // the check above is not replaced either.
        if (::link(temporary.path(), target.path.c_str()) != 0)
            return fail(errno == EEXIST ? ERROR_FILE_EXISTS : standin::fromErrno(errno));
        return TRUE;  // the temporary name is removed on the way out
    }
    if (::rename(temporary.path(), target.path.c_str()) != 0)
        return fail(standin::fromErrno(errno));
    temporary.release();
    return TRUE;
}

}  // namespace platform
