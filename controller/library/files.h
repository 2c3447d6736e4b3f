// The files a controlling program reads and writes: the reader's way into
// the settings (TReadFile), and the settings file written in place.
// Windows-only. Paths are UTF-8, opened with the wide calls, so that a
// folder the ANSI code page cannot spell is found.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "controller/config/settings.h"
#include "controller/config/whole_file.h"

namespace klctl {

// Whether a file or folder is at path.
bool FileExists(const std::string& path);

// Writes bytes over the file at path, in place: the file must exist, and
// stays the same file (a hard link to it stays one, as Scoop keeps a
// portable keyloom.ini across updates); false when it cannot be written.
bool WriteInPlace(const std::string& path, std::string_view bytes);

// Writes bytes into the file at path: in place as above when it exists,
// into a new file when it does not; false when it cannot be written.
bool WriteWholeFile(const std::string& path, std::string_view bytes);

// What the settings reader needs on this system: files read as above, the
// system's ANSI code page, the bundled tables in bundledFolder, the user's
// own sequences in %APPDATA%\Keyloom and the profile (%USERPROFILE%).
TSettingsContext SettingsContextHere(const std::string& bundledFolder);

}  // namespace klctl
