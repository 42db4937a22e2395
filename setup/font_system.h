// The calls that make an installed font usable, as the installation makes
// them (see runInstallation in install_procedure.h), kept apart so that the
// windows, which include install_procedure.h, do not take in the platform
// layer's Win32 names.
#pragma once

#include "platform.h"

#include <functional>

namespace setup {

// The registry, the font table and the font-change notice, and the call that
// finds the current user's folders. setup always uses the platform layer's
// own; tests put recording ones in place, so that no test writes the
// registry or the font table of the machine it runs on.
struct FontSystem {
    std::function<decltype(platform::RegSetKeyValueA)> regSetKeyValue = platform::RegSetKeyValueA;
    std::function<decltype(platform::AddFontResourceA)> addFontResource = platform::AddFontResourceA;
    std::function<decltype(platform::SendMessageTimeoutA)> sendMessageTimeout = platform::SendMessageTimeoutA;
    std::function<decltype(platform::SHGetFolderPathA)> getFolderPath = platform::SHGetFolderPathA;
};

// Puts calls in place for later runs and returns the ones they replace.
FontSystem setFontSystem(FontSystem system);

}  // namespace setup
