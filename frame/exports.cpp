#include "frame/exports.h"

#include <algorithm>
#include <cstring>

#include "engine/hook.h"
#include "engine/key_chars.h"

namespace kl {

void SetIniFilePath(TSharedBlock& block, const char* path) {
  // The path and its NUL. A path that does not fit with its NUL (127
  // characters or more) is no path the system could open: a cut one would
  // name another file, so none is stored, as for the null address.
  if (path == nullptr || strnlen(path, kIniPathMax) >= kIniPathMax) path = "";
  std::size_t stored = std::strlen(path) + 1;
  std::memcpy(block.IniPath + 1, path, stored);
  block.IniPath[0] = static_cast<std::uint8_t>(stored);
}

void SetIniFilePath(TProcess& process, const char* path) {
  // The controlling program calls this first: the Unicode block is opened
  // here, so that it has the mapping that it writes the wide path into.
  FinishStartup(process);
  SetIniFilePath(*process.Block, path);
  // A path given this way replaces the wide one a controller stored beside
  // the last: a library of the extension reads the wide one first.
  process.Block->WideIniPath = 0;
  if (process.UnicodeExtension != nullptr) StoreWideIniPath(*process.UnicodeExtension, nullptr, 0);
}

void SetTranslationTable(TSharedBlock& block, const char* table) {
  if (table == nullptr) table = "";  // no table
  std::size_t length = strnlen(table, kTranslationTableSize - 1);
  std::memcpy(block.TranslationTable, table, length);
  block.TranslationTable[length] = 0;
}

void SetSomeGlobals(TSharedBlock& block, const std::uint8_t* settings) {
  namespace g = some_globals;
  static constexpr std::uint8_t kNoOptions[g::Size] = {};
  if (settings == nullptr) settings = kNoOptions;
  std::uint32_t beepFlags;
  std::memcpy(&beepFlags, settings + g::BeepFlags, sizeof beepFlags);
  // One store each, in this order: readers in other processes see each field whole.
  block.BeepFlags = beepFlags;
  block.AllowReversed = settings[g::AllowReversed];
  block.IgnoreCase = settings[g::IgnoreCase];
  block.DecimalReplace = settings[g::DecimalReplace];
  block.SimpleBeep = settings[g::SimpleBeep];
  block.DecimalChar = settings[g::DecimalChar];
}

std::int32_t SetKeyboardHook(TProcess& process, win::HWND window) {
  // The Unicode block stays mapped in the installing process while the hook
  // serves, whatever the controlling program calls.
  FinishStartup(process);
  BuildKeyCharTable(*process.Block);
  process.Block->NotifyWindow = static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(window));
  process.ShiftDown = false;
  process.Composing = false;
  std::memset(process.PendingPair, 0, sizeof process.PendingPair);
  // The library's own instance, as DllMain got it: a module found again by
  // its file name would be lost where the ANSI code page cannot spell the
  // folder the library lies in.
  process.HookHandle = win::SetWindowsHookExA(win::WH_KEYBOARD, KeyboardHookProc, process.Instance, 0);
  const std::int32_t status = process.HookHandle == nullptr ? kHookNotInstalled : 0;
  process.ComposeState = csIdle;
  return status;
}

win::BOOL RemoveKeyboardHook(TProcess& process) { return win::UnhookWindowsHookEx(process.HookHandle); }

void GetDllIdentStr(std::uint8_t* buffer) {
  if (buffer == nullptr) return;
  buffer[0] = static_cast<std::uint8_t>(kIdentSize - 1);
  std::memcpy(buffer + 1, kIdentText, kIdentSize - 1);
}

}  // namespace kl
