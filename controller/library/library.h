// Keyloom32.dll or Keyloom64.dll, the one of this program's width, as this
// program uses it: loaded at run time, its ten exports found by name, and
// configured from the settings.
#pragma once

#include <windows.h>

#include <string>

#include "controller/config/settings.h"
#include "include/keyloom32.h"

namespace klctl {

struct TKeyloom {
  HMODULE Module = nullptr;
  decltype(&::PrintTargetName) PrintTargetName = nullptr;
  decltype(&::SetIniFilePath) SetIniFilePath = nullptr;
  decltype(&::SetTranslationTable) SetTranslationTable = nullptr;
  decltype(&::SetSomeGlobals) SetSomeGlobals = nullptr;
  decltype(&::SetKeyboardHook) SetKeyboardHook = nullptr;
  decltype(&::RemoveKeyboardHook) RemoveKeyboardHook = nullptr;
  decltype(&::GetDllIdentStr) GetDllIdentStr = nullptr;
  decltype(&::ClearMacros) ClearMacros = nullptr;
  decltype(&::AddMacro) AddMacro = nullptr;
  decltype(&::SetUnicodeTable) SetUnicodeTable = nullptr;  // null in an older library
};

// Loads the library at path and finds every export; on failure returns
// false with a message for the user in error ("<path>: what", for the
// program to put its name before). An older library without SetUnicodeTable
// is used without the Unicode table.
bool LoadKeyloom(const std::string& path, TKeyloom& keyloom, std::string& error);

// The one line that says a library loaded from path goes without the
// Unicode table ("<path>: what", as above), or empty when it has SetUnicodeTable.
std::string OlderLibraryNote(const TKeyloom& keyloom, const std::string& path);

// The name of a notification code: "compose start", "command HH", ...; null
// for a code the library does not send.
const char* NotificationName(WPARAM code);

// "Keyloom32 " or "Keyloom64 " followed by the library's identification text.
std::string IdentLine(const TKeyloom& keyloom);

// Asks the libraries of the session to tell the first key of each pair in
// the first key notification (the Unicode block's FirstKeyWanted), or to
// stop; false when the block does not exist.
bool AskForFirstKey(bool wanted);

// Tells the libraries of the session which key starts a sequence and how
// long a sequence waits for its next key (0: no limit), in the Unicode
// mapping's extension; false when there is none (no mapping, or one that a
// library older than the extension made, which keeps the Ctrl tap).
bool SetSequenceOptions(kl::TComposeKey key, std::uint32_t timeoutMs);

// Whether the session's Unicode mapping has the extension that holds the
// compose key and the time limit: false when a library older than it made
// the mapping (or there is none), and the Ctrl tap stays.
bool HasUnicodeExtension();

// Hands the settings to the library, in the order it expects: settings file
// path, table, options, macros, then the Unicode table where the library
// takes one, and the compose key and time limit. The compatibility file's
// path goes in both its forms (controller/config/compat_path.h), the wide one
// into the Unicode block's extension, and the first block's WideIniPath says
// whether a load must read it there (IniPath holds no form of it). Returns the one line that says no
// library reads that file, or empty. Installing the hook is left to the caller.
std::string ApplySettings(const TKeyloom& keyloom, const TSettings& settings);

}  // namespace klctl
