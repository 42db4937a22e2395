#include "system_fonts.h"

namespace {
// Taken before <windows.h> turns these names into macros.
const platform::HKEY ourMachine = platform::HKEY_LOCAL_MACHINE;
const platform::HKEY ourUser = platform::HKEY_CURRENT_USER;
}  // namespace

#ifndef NOMINMAX
#define NOMINMAX
#endif
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <cstring>
#include <vector>

namespace testing_support {

namespace {

::HKEY systemKey(platform::HKEY root)
{
    if (root == ourMachine)
        return HKEY_LOCAL_MACHINE;
    if (root == ourUser)
        return HKEY_CURRENT_USER;
    return reinterpret_cast<::HKEY>(root);
}

int CALLBACK countFamily(const LOGFONTA*, const TEXTMETRICA*, DWORD, LPARAM count)
{
    ++*reinterpret_cast<int*>(count);
    return 1;
}

}  // namespace

std::optional<std::string> registryText(platform::HKEY root, const std::string& key, const std::string& name)
{
    DWORD size = 0;
    if (::RegGetValueA(systemKey(root), key.c_str(), name.c_str(), RRF_RT_REG_SZ, nullptr, nullptr, &size)
        != ERROR_SUCCESS)
        return std::nullopt;
    std::vector<char> text(size + 1);
    if (::RegGetValueA(systemKey(root), key.c_str(), name.c_str(), RRF_RT_REG_SZ, nullptr, text.data(), &size)
        != ERROR_SUCCESS)
        return std::nullopt;
    return std::string(text.data());
}

bool deleteRegistryValue(platform::HKEY root, const std::string& key, const std::string& name)
{
    return ::RegDeleteKeyValueA(systemKey(root), key.c_str(), name.c_str()) == ERROR_SUCCESS;
}

bool familyIsEnumerable(const std::string& family)
{
    const HDC screen = ::GetDC(nullptr);
    if (screen == nullptr)
        return false;
    LOGFONTA wanted{};
    wanted.lfCharSet = DEFAULT_CHARSET;
    std::strncpy(wanted.lfFaceName, family.c_str(), LF_FACESIZE - 1);
    int count = 0;
    ::EnumFontFamiliesExA(screen, &wanted, countFamily, reinterpret_cast<LPARAM>(&count), 0);
    ::ReleaseDC(nullptr, screen);
    return count > 0;
}

bool removeFontResource(const std::string& file)
{
    return ::RemoveFontResourceA(file.c_str()) != FALSE;
}

}  // namespace testing_support
