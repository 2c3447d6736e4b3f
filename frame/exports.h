// What the exported functions do, over explicit state. The DLL's exports
// (exports_win32.cpp) call these with this process's state.
#pragma once

#include <cstdint>

#include "engine/process.h"

namespace kl {

inline constexpr std::int32_t kHookNotInstalled = 603;
// KEYLOOM_IDENT in include/keyloom32.h; the host build says what Keyloom32.dll says.
#if defined(_WIN64)
inline constexpr char kIdentText[] = "v2.01 for Win64";
#else
inline constexpr char kIdentText[] = "v2.01 for Win95";
#endif
inline constexpr std::size_t kIdentSize = 1 + sizeof kIdentText - 1;  // length byte + 15 characters
static_assert(kIdentSize == 16, "both widths write the same 16-byte framing");

// The settings record of SetSomeGlobals, as the controlling program lays it out.
namespace some_globals {
inline constexpr std::size_t AllowReversed = 0;
inline constexpr std::size_t IgnoreCase = 1;
inline constexpr std::size_t BeepFlags = 4;
inline constexpr std::size_t SimpleBeep = 8;
inline constexpr std::size_t DecimalReplace = 9;
inline constexpr std::size_t DecimalChar = 10;
inline constexpr std::size_t Size = 11;  // bytes read
}  // namespace some_globals

// Null, or a path of more than 126 characters: the empty path (no settings file).
void SetIniFilePath(TSharedBlock& block, const char* path);
// The export: as above, and the Unicode block's wide path emptied.
void SetIniFilePath(TProcess& process, const char* path);
void SetTranslationTable(TSharedBlock& block, const char* table);  // null: the empty table
void SetSomeGlobals(TSharedBlock& block, const std::uint8_t* settings);  // null: every field 0
std::int32_t SetKeyboardHook(TProcess& process, win::HWND window);
win::BOOL RemoveKeyboardHook(TProcess& process);
void GetDllIdentStr(std::uint8_t* buffer);  // writes exactly kIdentSize bytes; null: nothing

}  // namespace kl
