#include "controller/library/library.h"

#include <algorithm>
#include <cstring>

#include "controller/config/compat_path.h"
#include "controller/config/macro_text.h"
#include "controller/library/find_export.h"
#include "controller/library/utf16.h"
#include "engine/shared_block.h"
#include "engine/unicode_block.h"

namespace klctl {

bool LoadKeyloom(const std::string& path, TKeyloom& keyloom, std::string& error) {
  keyloom.Module = LoadLibraryW(Utf16FromUtf8(path).c_str());
  if (keyloom.Module == nullptr) {
    const DWORD code = GetLastError();
    // The library's start-up fails only where its shared block cannot be had
    // whole; it has shown its box then. No export has written anything.
    if (code == ERROR_DLL_INIT_FAILED)
      error = path + ": the library cannot map its shared block \"Keyloom\" (another program holds the name, or "
                     "made it smaller): end that program and start again";
    else
      error = path + ": cannot load the library (error " + std::to_string(code) + ")";
    return false;
  }
  struct TExport {
    const char* Name;
    bool Found;
  };
  const TExport exports[] = {
      {"PrintTargetName", Find(keyloom.Module, "PrintTargetName", keyloom.PrintTargetName)},
      {"SetIniFilePath", Find(keyloom.Module, "SetIniFilePath", keyloom.SetIniFilePath)},
      {"SetTranslationTable", Find(keyloom.Module, "SetTranslationTable", keyloom.SetTranslationTable)},
      {"SetSomeGlobals", Find(keyloom.Module, "SetSomeGlobals", keyloom.SetSomeGlobals)},
      {"SetKeyboardHook", Find(keyloom.Module, "SetKeyboardHook", keyloom.SetKeyboardHook)},
      {"RemoveKeyboardHook", Find(keyloom.Module, "RemoveKeyboardHook", keyloom.RemoveKeyboardHook)},
      {"GetDllIdentStr", Find(keyloom.Module, "GetDllIdentStr", keyloom.GetDllIdentStr)},
      {"ClearMacros", Find(keyloom.Module, "ClearMacros", keyloom.ClearMacros)},
      {"AddMacro", Find(keyloom.Module, "AddMacro", keyloom.AddMacro)},
  };
  for (const TExport& e : exports) {
    if (e.Found) continue;
    error = path + ": the library has no export " + e.Name;
    return false;
  }
  Find(keyloom.Module, "SetUnicodeTable", keyloom.SetUnicodeTable);  // optional
  return true;
}

std::string OlderLibraryNote(const TKeyloom& keyloom, const std::string& path) {
  if (keyloom.SetUnicodeTable != nullptr) return {};
  return path + ": an older library without SetUnicodeTable: no Unicode table";
}

const char* NotificationName(WPARAM code) {
  switch (code) {
    case KEYLOOM_NC_COMPOSE_START: return "compose start";
    case KEYLOOM_NC_FIRST_KEY: return "first key";
    case KEYLOOM_NC_COMPOSE_END: return "compose end";
    case KEYLOOM_NC_DECIMAL_TOGGLED: return "decimal toggled";
    case KEYLOOM_NC_COMMAND_HH: return "command HH";
    case KEYLOOM_NC_COMMAND_MM: return "command MM";
    default: return nullptr;
  }
}

std::string IdentLine(const TKeyloom& keyloom) {
  unsigned char ident[256] = {};  // the library writes 16 bytes; room for any length byte
  keyloom.GetDllIdentStr(ident);
  return "Keyloom" + std::to_string(8 * sizeof(void*)) + " " +
         std::string(reinterpret_cast<const char*>(ident + 1), ident[0]);
}

namespace {

// Calls change on a view of the first size bytes of the session's mapping
// name and returns what it returns; false when there is no such mapping, or
// it is smaller (the view is refused).
template <typename TChange>
bool ChangeMapping(const char* name, std::size_t size, TChange change) {
  HANDLE mapping = OpenFileMappingA(FILE_MAP_WRITE, FALSE, name);
  if (mapping == nullptr) return false;
  auto* view = static_cast<std::uint8_t*>(MapViewOfFile(mapping, FILE_MAP_WRITE, 0, 0, size));
  bool changed = false;
  if (view != nullptr) {
    changed = change(view);
    UnmapViewOfFile(view);
  }
  CloseHandle(mapping);
  return changed;
}

// Calls change on the Unicode block's extension and returns what it
// returns; false when the session's block has none (a library older than the
// extension made the mapping the block's size, and the view is refused) or
// there is no block.
template <typename TChange>
bool ChangeExtension(TChange change) {
  return ChangeMapping(kl::kUnicodeBlockName, kl::kUnicodeMappingSize, [&](std::uint8_t* view) {
    return change(*reinterpret_cast<kl::TUnicodeExtension*>(view + kl::kUnicodeBlockSize));
  });
}

// Stores the wide path (none: empties it) in the Unicode block's extension;
// false when the session's block has none (an older library made it) or
// there is no block.
bool StoreWideCompatPath(const std::u16string& path) {
  return ChangeExtension(
      [&](kl::TUnicodeExtension& extension) { return kl::StoreWideIniPath(extension, path.data(), path.size()); });
}

// Tells later loads whether they must read the wide path (the first block's
// WideIniPath): only where IniPath holds no form of it, so that everywhere
// else a hooked program's load leaves the Unicode block for later. Written
// whatever the library is: an older one's SetIniFilePath leaves the byte.
void MarkWideCompatPath(bool needed) {
  ChangeMapping(kl::kBlockName, sizeof(kl::TSharedBlock), [&](std::uint8_t* view) {
    reinterpret_cast<kl::TSharedBlock*>(view)->WideIniPath = needed ? 1 : 0;
    return true;
  });
}

}  // namespace

std::string ApplySettings(const TKeyloom& keyloom, const TSettings& settings) {
  // The ANSI form first: SetIniFilePath empties the wide path.
  const TCodePage page = SystemCodePage(GetACP());
  const TCompatPath forms = CompatPathForms(settings.CompatibilityFile, page);
  keyloom.SetIniFilePath(forms.Ansi.c_str());
  const bool wideStored = StoreWideCompatPath(forms.Wide) && !forms.Wide.empty();
  MarkWideCompatPath(wideStored && forms.Ansi.empty());
  keyloom.SetTranslationTable(settings.Table.c_str());
  TSomeGlobals globals = ToSomeGlobals(settings);
  keyloom.SetSomeGlobals(&globals);
  keyloom.ClearMacros();
  for (const TMacro& macro : settings.Macros) {
    TMacroStrings strings = MacroStrings(macro);
    keyloom.AddMacro(strings.Key, strings.Text);
  }
  if (keyloom.SetUnicodeTable != nullptr)
    keyloom.SetUnicodeTable(settings.Unicode.data(), static_cast<std::int32_t>(settings.Unicode.size()));
  SetSequenceOptions(settings.ComposeKey, settings.SequenceTimeout * 1000u);
  return CompatPathNote(settings.CompatibilityFile, forms, wideStored, page);
}

bool SetSequenceOptions(kl::TComposeKey key, std::uint32_t timeoutMs) {
  // A library older than the extension keeps the Ctrl tap and no limit.
  return ChangeExtension([&](kl::TUnicodeExtension& extension) {
    extension.Sequence.TimeoutMs = timeoutMs;
    extension.Sequence.ComposeKey = key;
    return true;
  });
}

bool HasUnicodeExtension() {
  return ChangeExtension([](kl::TUnicodeExtension&) { return true; });
}

bool AskForFirstKey(bool wanted) {
  return ChangeMapping(kl::kUnicodeBlockName, sizeof(kl::TUnicodeBlock), [&](std::uint8_t* view) {
    reinterpret_cast<kl::TUnicodeBlock*>(view)->FirstKeyWanted = wanted ? 1 : 0;
    return true;
  });
}

}  // namespace klctl
