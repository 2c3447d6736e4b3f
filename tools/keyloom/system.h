// What the tray program asks of Windows beyond its windows: the Run value,
// integrity levels, the user's folders and editor.
#pragma once

#include <windows.h>

#include <cstdint>
#include <optional>
#include <string>

namespace keyloom {

// The Run value's text, empty when there is none.
std::wstring ReadRunValue();
bool WriteRunValue(const std::wstring& command);
bool RemoveRunValue();

// The integrity level of this process and of the desktop shell's process
// (the owner of GetShellWindow()); nothing when it cannot be read.
std::optional<std::uint32_t> OwnIntegrity();
std::optional<std::uint32_t> ShellIntegrity();

// %APPDATA% (UTF-8, as every path of the program), empty when unknown.
std::string AppDataFolder();

// This program's full path.
std::wstring ProgramPath();

// Opens the file in the program the user has for it, Notepad when none.
void OpenInEditor(const std::string& path);

// Deletes the files in folder (ending in a backslash) that an update moved
// aside while programs held them (controller/tray/moved_aside.h), as far as
// nothing holds them now.
void DeleteMovedAside(const std::string& folder);

}  // namespace keyloom
