// Windows only: what a test needs to see for itself whether a font is
// registered and usable, through the system's own calls rather than the
// platform layer's. The posix stand-in keeps no registry and no font table,
// so there is nothing there to look at.
#pragma once

#ifdef _WIN32

#include "platform.h"

#include <optional>
#include <string>

namespace testing_support {

// The text of a REG_SZ value, or nothing when the key or value is missing.
std::optional<std::string> registryText(platform::HKEY root, const std::string& key, const std::string& name);

// Deletes a value; true when it was there.
bool deleteRegistryValue(platform::HKEY root, const std::string& key, const std::string& name);

// Whether the font family is in this process's view of the font table
// (EnumFontFamiliesExA on the screen, any character set).
bool familyIsEnumerable(const std::string& family);

// RemoveFontResourceA: undoes one AddFontResourceA of that file.
bool removeFontResource(const std::string& file);

}  // namespace testing_support

#endif
