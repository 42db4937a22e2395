#include "sandbox.h"

#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#else
#include "seams.h"
#endif

#include <cctype>
#include <fstream>
#include <iterator>
#include <random>
#include <sstream>
#include <stdexcept>

namespace fs = std::filesystem;

namespace testing_support {

namespace {

fs::path freshTemporaryFolder()
{
    std::random_device random;
    for (int attempt = 0; attempt < 100; ++attempt) {
        fs::path folder = fs::temp_directory_path() / ("brindice-test-" + std::to_string(random()));
        if (fs::create_directory(folder))
            return folder;
    }
    throw std::runtime_error("cannot make a temporary folder");
}

#ifndef _WIN32
platform::DriveTable previousTable;
#endif

}  // namespace

Sandbox::Sandbox()
    : m_root(freshTemporaryFolder())
    , m_previousDirectory(fs::current_path())
{
#ifdef _WIN32
    fs::create_directory(m_root / "sandbox");
    m_base = (m_root / "sandbox").string() + "\\";
    fs::create_directory(m_root / "fonts");
    m_fontFolder = (m_root / "fonts").string();
#else
    fs::create_directory(m_root / "c");
    fs::create_directory(m_root / "d");
    fs::create_directory(m_root / "c" / "sandbox");
    platform::DriveTable table;
    table.drives['C'] = m_root / "c";
    table.drives['D'] = m_root / "d";
    table.fontFolder = m_root / "fonts";
    previousTable = platform::setDriveTable(table);
    m_base = "C:\\sandbox\\";
    m_fontFolder = "c:\\windows\\fonts";
#endif
}

Sandbox::~Sandbox()
{
    std::error_code ec;
    fs::current_path(m_previousDirectory, ec);
#ifndef _WIN32
    platform::setDriveTable(previousTable);
#endif
    fs::remove_all(m_root, ec);
}

bool Sandbox::ownsDrives() const
{
#ifdef _WIN32
    return false;
#else
    return true;
#endif
}

fs::path Sandbox::host(std::string_view windowsPath) const
{
#ifdef _WIN32
    return fs::path(std::string(windowsPath));
#else
    std::string path(windowsPath);
    fs::path folder;
    std::string rest;
    const std::string fonts = "c:\\windows\\fonts";
    if (path.size() >= fonts.size()) {
        std::string head = path.substr(0, fonts.size());
        for (char& c : head)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        if (head == fonts) {
            folder = m_root / "fonts";
            rest = path.substr(fonts.size());
        }
    }
    if (folder.empty()) {
        if (path.size() < 3 || path[1] != ':' || path[2] != '\\')
            throw std::invalid_argument("not a plain Windows path: " + path);
        const char drive = static_cast<char>(std::toupper(static_cast<unsigned char>(path[0])));
        folder = m_root / std::string(1, static_cast<char>(std::tolower(drive)));
        rest = path.substr(3);
    }
    // A program's file name drops ".exe", unless that would leave a name that
    // is empty or ends in a dot or a blank; a folder's name keeps it.
    if (rest.size() > 4 && rest.compare(rest.size() - 4, 4, ".exe") == 0) {
        const char before = rest[rest.size() - 5];
        if (before != '\\' && before != '.' && before != ' ')
            rest.resize(rest.size() - 4);
    }
    std::stringstream components(rest);
    for (std::string component; std::getline(components, component, '\\');) {
        if (!component.empty())
            folder /= component;
    }
    return folder;
#endif
}

void Sandbox::enter(const fs::path& folder) const
{
    fs::current_path(folder);
}

bool sameFile(const fs::path& a, const fs::path& b)
{
    const auto withoutTrailingSeparator = [](const fs::path& path) {
        return path.has_relative_path() && !path.has_filename() ? path.parent_path() : path;
    };
    return fs::equivalent(withoutTrailingSeparator(a), withoutTrailingSeparator(b));
}

bool runningUnderWine()
{
#ifdef _WIN32
    const HMODULE ntdll = ::GetModuleHandleA("ntdll.dll");
    return ntdll != nullptr && ::GetProcAddress(ntdll, "wine_get_version") != nullptr;
#else
    return false;
#endif
}

void writeFile(const fs::path& file, std::string_view contents, fs::perms permissions)
{
    {
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out.write(contents.data(), static_cast<std::streamsize>(contents.size()));
        if (!out)
            throw std::runtime_error("cannot write " + file.string());
    }
    fs::permissions(file, permissions);
}

std::string readFile(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    if (!in)
        throw std::runtime_error("cannot read " + file.string());
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

fs::perms permissionsOf(const fs::path& file)
{
    return fs::status(file).permissions();
}

std::string awkwardBytes(std::size_t size, unsigned seed)
{
    std::string bytes;
    bytes.reserve(size);
    std::mt19937 random(seed);
    const std::string start = std::string("\0\r\n\n\x1a\xff", 6);
    bytes += start.substr(0, std::min(size, start.size()));
    while (bytes.size() < size)
        bytes += static_cast<char>(random() & 0xff);
    return bytes;
}

}  // namespace testing_support
