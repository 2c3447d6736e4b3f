// The files a controlling program reads: whole files, the reader's way into
// the settings (TReadFile). Windows-only.
#pragma once

#include <optional>
#include <string>

#include "controller/settings.h"

namespace klctl {

// The bytes of the file at path, or nothing when it cannot be read. Others
// may keep it open for writing, as an editor saving it does.
std::optional<std::string> ReadWholeFile(const std::string& path);

// What the settings reader needs on this system: files read as above, the
// system's ANSI code page, and the bundled tables in bundledFolder.
TSettingsContext SettingsContextHere(const std::string& bundledFolder);

}  // namespace klctl
