// The configuration block that every process holding the library shares.
//
// It is the interface between the controlling program and the hook in every
// other process, so its layout is fixed byte for byte and checked below.
// Any program of the session can write it: readers never trust a count, a
// length or a missing terminator found here.
//
//   0     DecimalChar       2 DecimalReplace   3 AllowReversed   4 IgnoreCase
//   5     LowLevelTerminals  6 WideIniPath
//   8     BeepFlags         12 SimpleBeep       16 KeyLayout        20 NotifyWindow
//   24    KeyCharTable[512]                    (unshifted 0..255, shifted 256..511)
//   536   IniPath           (length byte + up to 127 characters)
//   664   TranslationTable  (up to 1023 characters + NUL)
//   1688  MacroCount        1692 Macros[75] of 131 bytes     11517..11519 unused
#pragma once

#include <cstddef>
#include <cstdint>

namespace kl {

inline constexpr const char* kBlockName = "Keyloom";
inline constexpr std::size_t kBlockSize = 11520;
inline constexpr std::size_t kKeyCharTableSize = 512;
inline constexpr std::size_t kIniPathMax = 127;
inline constexpr std::size_t kTranslationTableSize = 1024;
inline constexpr std::size_t kMacroSlots = 75;
inline constexpr std::size_t kMacroTextMax = 127;

// BeepFlags bits.
inline constexpr std::uint32_t bfBeepOnUnresolved = 1u << 0;
inline constexpr std::uint32_t bfBeepOnCancel = 1u << 1;

// CompatFlags bits (per program, from the settings file).
inline constexpr std::int32_t cfControlsAsKeys = 1 << 0;
inline constexpr std::int32_t cfNoMacroDelays = 1 << 1;
// The controlling program types in this program through its low-level path;
// the library hands every key on there, so that the two never both act.
inline constexpr std::int32_t cfControllerTypes = 1 << 2;
// Keyloom does nothing in this program: the library hands every key on
// there, and the controlling program's low-level path leaves it alone.
inline constexpr std::int32_t cfKeyloomOff = 1 << 3;
// Where the library hands every key on (TProcess::HandsKeysOn).
constexpr bool HandsKeysOnFor(std::int32_t compatFlags) {
  return (compatFlags & (cfControllerTypes | cfKeyloomOff)) != 0;
}

#pragma pack(push, 1)

struct TMacroSlot {
  std::uint8_t Key[3];  // two characters and a zero, compared as one 3-byte key
  std::uint8_t Length;  // at most 127 when written by AddMacro
  std::uint8_t Text[kMacroTextMax];
};

struct TSharedBlock {
  std::uint8_t DecimalChar;       // what the keypad decimal key types while replaced
  std::uint8_t Unused1;
  std::uint8_t DecimalReplace;    // SetSomeGlobals; flipped by the D D command
  std::uint8_t AllowReversed;     // SetSomeGlobals
  std::uint8_t IgnoreCase;        // SetSomeGlobals
  // The controlling program's low-level path serves Windows Terminal (its
  // mode auto): the library, loaded into the terminal while this is
  // nonzero, hands every key on there, so that the two never both act.
  std::uint8_t LowLevelTerminals;
  // Nonzero: the Unicode block's extension holds the settings file's path
  // in UTF-16, and IniPath does not name that file (the ANSI code page cannot
  // spell it). Start-up then opens the Unicode block to read the path; at
  // zero it reads IniPath alone and leaves that block for the first key that
  // can begin a gesture. Set by the controlling program that stores such a
  // path (and by SetKeyboardHook on finding one), cleared by SetIniFilePath,
  // which empties the wide path. A library older than it never reads the
  // byte; one that has the extension reads the wide path first whatever the
  // byte says, and finds the same file. Zero, as in a block that an older
  // controller wrote, is right for it: such a controller stores no wide path.
  std::uint8_t WideIniPath;
  std::uint8_t Unused7;
  std::uint32_t BeepFlags;        // SetSomeGlobals; bfBeepOn* bits
  std::uint8_t SimpleBeep;        // SetSomeGlobals; nonzero: MessageBeep(0xFFFF)
  std::uint8_t Unused13[3];
  // SetKeyboardHook: the low 32 bits of the keyboard layout KeyCharTable was
  // built from; 0 (as a library older than it leaves the field) when unknown,
  // and then the table is taken for the layout of every thread.
  std::uint32_t KeyLayout;
  std::uint32_t NotifyWindow;     // SetKeyboardHook; receives the notifications
  std::uint8_t KeyCharTable[kKeyCharTableSize];  // SetKeyboardHook, from the layout
  std::uint8_t IniPath[1 + kIniPathMax];         // SetIniFilePath; length-prefixed
  std::uint8_t TranslationTable[kTranslationTableSize];  // SetTranslationTable
  std::int32_t MacroCount;        // ClearMacros, AddMacro; below 1: no macros
  TMacroSlot Macros[kMacroSlots]; // ClearMacros, AddMacro
  std::uint8_t Unused11517[3];
};

#pragma pack(pop)

static_assert(sizeof(TMacroSlot) == 131);
static_assert(offsetof(TMacroSlot, Key) == 0);
static_assert(offsetof(TMacroSlot, Length) == 3);
static_assert(offsetof(TMacroSlot, Text) == 4);

static_assert(sizeof(TSharedBlock) == kBlockSize);
static_assert(offsetof(TSharedBlock, DecimalChar) == 0);
static_assert(offsetof(TSharedBlock, DecimalReplace) == 2);
static_assert(offsetof(TSharedBlock, AllowReversed) == 3);
static_assert(offsetof(TSharedBlock, IgnoreCase) == 4);
static_assert(offsetof(TSharedBlock, LowLevelTerminals) == 5);
static_assert(offsetof(TSharedBlock, WideIniPath) == 6);
static_assert(offsetof(TSharedBlock, BeepFlags) == 8);
static_assert(offsetof(TSharedBlock, SimpleBeep) == 12);
static_assert(offsetof(TSharedBlock, KeyLayout) == 16);
static_assert(offsetof(TSharedBlock, NotifyWindow) == 20);
static_assert(offsetof(TSharedBlock, KeyCharTable) == 24);
static_assert(offsetof(TSharedBlock, IniPath) == 536);
static_assert(offsetof(TSharedBlock, TranslationTable) == 664);
static_assert(offsetof(TSharedBlock, MacroCount) == 1688);
static_assert(offsetof(TSharedBlock, Macros) == 1692);
static_assert(offsetof(TSharedBlock, Unused11517) == 11517);

}  // namespace kl
