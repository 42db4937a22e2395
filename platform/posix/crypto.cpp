// The secure random source, the hashes and the atomic file of the posix
// backend: getrandom, OpenSSL's libcrypto, and a new file renamed into place.

#include "crypto.h"
#include "common/commandline.h"
#include "standin.h"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/params.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>

namespace platform {

namespace {

DWORD systemRandom(std::span<std::uint8_t> buffer)
{
    std::size_t filled = 0;
    while (filled < buffer.size()) {
        // Blocks only until the kernel's pool has been seeded once at boot.
        const ssize_t got = ::getrandom(buffer.data() + filled, buffer.size() - filled, 0);
        if (got < 0) {
            if (errno == EINTR)
                continue;
            return errno == ENOSYS ? ERROR_INVALID_FUNCTION : standin::fromErrno(errno);
        }
        filled += static_cast<std::size_t>(got);
    }
    return ERROR_SUCCESS;
}

}  // namespace

DWORD GenerateSecureRandom(std::span<std::uint8_t> buffer)
{
    const SecureRandomSource& replaced = detail::secureRandomSource();
    const DWORD error = replaced ? replaced(buffer) : systemRandom(buffer);
    if (error != ERROR_SUCCESS)
        std::fill(buffer.begin(), buffer.end(), std::uint8_t{0});
    return error;
}

namespace {

// The algorithms fetched once, and a context a thread kept for the next call: an implicit
// fetch and a new context on every call cost several times the hash of the few bytes that a
// chain's link or a roll's block is. A context is set up afresh on each call, so that no call
// sees anything of the one before.
const EVP_MD* sha256Algorithm()
{
    static EVP_MD* const md = EVP_MD_fetch(nullptr, "SHA256", nullptr);
    return md;
}

struct DigestContext {
    EVP_MD_CTX* ctx = EVP_MD_CTX_new();
    DigestContext() = default;
    DigestContext(const DigestContext&) = delete;
    DigestContext& operator=(const DigestContext&) = delete;
    ~DigestContext() { EVP_MD_CTX_free(ctx); }
};

// An HMAC context that has SHA-256 as its digest; null when OpenSSL cannot make one.
EVP_MAC_CTX* newHmacContext()
{
    static EVP_MAC* const mac = EVP_MAC_fetch(nullptr, "HMAC", nullptr);
    if (mac == nullptr)
        return nullptr;
    EVP_MAC_CTX* ctx = EVP_MAC_CTX_new(mac);
    char digestName[] = "SHA256";
    const OSSL_PARAM params[] = {OSSL_PARAM_construct_utf8_string(OSSL_MAC_PARAM_DIGEST, digestName, 0),
                                 OSSL_PARAM_construct_end()};
    if (ctx != nullptr && EVP_MAC_CTX_set_params(ctx, params) != 1) {
        EVP_MAC_CTX_free(ctx);
        return nullptr;
    }
    return ctx;
}

struct HmacContext {
    EVP_MAC_CTX* ctx = newHmacContext();
    HmacContext() = default;
    HmacContext(const HmacContext&) = delete;
    HmacContext& operator=(const HmacContext&) = delete;
    ~HmacContext() { EVP_MAC_CTX_free(ctx); }
};

}  // namespace

DWORD Sha256(std::span<const std::uint8_t> data, Sha256Digest& digest)
{
    thread_local const DigestContext context;
    const EVP_MD* md = sha256Algorithm();
    unsigned int length = 0;
    if (md == nullptr || context.ctx == nullptr || EVP_DigestInit_ex2(context.ctx, md, nullptr) != 1
        || EVP_DigestUpdate(context.ctx, data.data(), data.size()) != 1
        || EVP_DigestFinal_ex(context.ctx, digest.data(), &length) != 1 || length != digest.size())
        return ERROR_GEN_FAILURE;
    return ERROR_SUCCESS;
}

DWORD HmacSha256(std::span<const std::uint8_t> key, std::span<const std::uint8_t> message, Sha256Digest& digest)
{
    thread_local const HmacContext context;
    // A key that is not null: a null one would keep the key of the call before. A zero-length key
    // still needs a pointer.
    static const std::uint8_t noKey = 0;
    std::size_t length = 0;
    if (context.ctx == nullptr || EVP_MAC_init(context.ctx, key.empty() ? &noKey : key.data(), key.size(), nullptr) != 1
        || EVP_MAC_update(context.ctx, message.data(), message.size()) != 1
        || EVP_MAC_final(context.ctx, digest.data(), &length, digest.size()) != 1 || length != digest.size())
        return ERROR_GEN_FAILURE;
    return ERROR_SUCCESS;
}

namespace {

DWORD writeAll(int fd, std::string_view contents)
{
    while (!contents.empty()) {
        const ssize_t written = ::write(fd, contents.data(), contents.size());
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return standin::fromErrno(errno);
        }
        contents.remove_prefix(static_cast<std::size_t>(written));
    }
    return ERROR_SUCCESS;
}

// Makes a rename in `folder` itself durable.
DWORD syncFolder(const std::filesystem::path& folder)
{
    const int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return standin::fromErrno(errno);
    const DWORD error = ::fsync(fd) == 0 || errno == EINVAL ? ERROR_SUCCESS : standin::fromErrno(errno);
    ::close(fd);
    return error;
}

}  // namespace

DWORD WriteFileAtomically(const std::filesystem::path& file, std::string_view contents)
{
    const std::filesystem::path folder = file.parent_path();
    // mkstemp makes the file 0600 and never takes an existing name.
    std::string name = (folder / ("." + file.filename().string() + ".XXXXXX")).string();
    const int fd = ::mkostemp(name.data(), O_CLOEXEC);
    if (fd < 0)
        return errno == ENOENT ? ERROR_PATH_NOT_FOUND : standin::fromErrno(errno);
    DWORD error = writeAll(fd, contents);
    if (error == ERROR_SUCCESS && ::fsync(fd) != 0)
        error = standin::fromErrno(errno);
    if (::close(fd) != 0 && error == ERROR_SUCCESS)
        error = standin::fromErrno(errno);
    if (error == ERROR_SUCCESS && ::rename(name.c_str(), file.c_str()) != 0)
        error = standin::fromErrno(errno);
    if (error != ERROR_SUCCESS) {
        ::unlink(name.c_str());
        return error;
    }
    return syncFolder(folder);
}

}  // namespace platform
