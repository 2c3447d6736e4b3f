// The second shared block: the Unicode table, consulted after the translation
// table, the commands and the macros have found nothing for a pair, and the
// only table of sequences of three and four keys.
//
// Like the first block it is the interface between processes, and since a
// 32-bit and a 64-bit library share it, every field has a fixed width and
// the layout is the same for both. Any program of the session can write it:
// a reader takes at most kUnicodeCapacity entries whatever the counts say,
// and an unsorted or repeated entry or a wrong index can make a lookup miss,
// never read elsewhere.
//
//   0     Count      two-key entries in use (SetUnicodeTable)
//   4     LongCount  entries of three and four keys, behind the two-key ones
//   6     FirstKeyWanted  nonzero: the controlling program asks for the first
//                    key of a pair, posted in the first key notification's
//                    lParam (it shows a hint of what the next key gives); set
//                    by the controller and kept by SetUnicodeTable; a library
//                    older than it wrote zero here
//   8     Start[256] per first character c: the index of the first two-key
//                    entry whose first character is c or above; the entries of
//                    c end where those of c + 1 start (those of 255 at Count)
//   520   Entries[1983] of 8 bytes:
//           [0, Count)                     two-key entries, ascending by
//                                          (First, Second), each pair once:
//             0 First  1 Second  2 Third (zero)  3 Fourth (zero)  4 CodePoint
//           [Count, Count + LongCount)     longer entries, ascending by their
//                                          four keys, each sequence once:
//             0 First  1 Second  2 Third  3 Fourth (zero for three keys)
//             4 CodePoint
//           [Count + LongCount, ...)       the text results' UTF-16 units,
//                                          behind the entries in use
//   16384 bytes: four pages.
//
// An entry's CodePoint is a code point that IsTypableCodePoint accepts, or
// a text result (IsTextResult): kTextResultMark, the index of its first
// UTF-16 unit among the block's 8192 (bits 8 to 20) and its length in units
// (bits 0 to 7). Its units lie where the block has room for them, behind
// the entries in use; a reader checks only that they lie inside the block,
// after the index, and types the characters they hold that it can type.
//
// A library older than the longer sequences reads Entries up to Count only
// and zero at offset 4 and 6 was all it ever wrote there: it never sees a
// longer entry, so it cannot type one's character for its first two keys,
// and a block it wrote holds no longer entries for this library. A library
// older than text results takes their CodePoint for a code point it cannot
// type, so it finds nothing for such an entry, and never reads the units
// behind the entries; a block it wrote holds no text result.
//
// The mapping holds one page more, the extension, behind the block:
//
//   0     IniPathLength  UTF-16 units in IniPath before its NUL; 0: none, and
//                        the first block's IniPath names the settings file
//   2     IniPath[260]   the settings file's path in UTF-16, which names a
//                        file that the ANSI code page cannot spell (a folder
//                        named after the user, say); written by the
//                        controlling program beside the first block's
//                        IniPath, which then holds the ANSI form or nothing
//                        (nothing: the first block's WideIniPath is set, and
//                        only then does a load read it), and emptied by
//                        SetIniFilePath
//   522   Sequence       how a sequence starts and how long it waits
//                        (TSequenceOptions), written by the controlling
//                        program; zero in a new mapping, and a library older
//                        than the fields never reads them, so it keeps the
//                        Ctrl tap and no time limit:
//     522   ComposeKey   TComposeKey; any other value: the Ctrl tap
//     523   Unused       zero
//     524   TimeoutMs    a key that comes later than this after the previous
//                        key of a sequence cancels it; 0: no limit
//   528   Unused[496]    zero
//   1024  LongerIndex    where the longer entries of each first pair begin
//                        (TLongerIndex, below), written by SetUnicodeTable
//   3072  Unused[1024]   zero
//   4096 bytes: one page.
//
// A library older than the extension made the mapping as long as the block
// alone: a library that finds such a mapping uses the block without the
// extension, and reads the first block's IniPath as that library does. The
// extension is written by any program of the session too: a length beyond
// the field is no path, and a path is read up to its length whatever it
// holds, with a NUL of the reader's own behind it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace kl {

inline constexpr const char* kUnicodeBlockName = "Keyloom.Unicode";
// The standard US Compose file has about a thousand two-key sequences and a
// quarter as many longer ones; twice that, and the index, fill the block's
// four pages. Entries of every length share the room.
inline constexpr std::size_t kUnicodeCapacity = 1983;
inline constexpr std::size_t kUnicodeBlockSize = 16384;
inline constexpr int kMaxSequenceKeys = 4;

// In a record given to SetUnicodeTable, the code point's top bit marks a
// sequence of three or four keys (Third nonzero). A library older than them
// takes the whole word as the code point, which it cannot type, and so leaves
// such a record out instead of storing its first two keys as a pair.
inline constexpr std::uint32_t kLongerSequenceMark = 0x80000000u;

#pragma pack(push, 1)

struct TUnicodeEntry {
  std::uint8_t First;     // the keys' characters, as the key table gives them
  std::uint8_t Second;
  std::uint8_t Third;     // zero for a pair
  std::uint8_t Fourth;    // zero for a pair or three keys
  std::uint32_t CodePoint;
};

struct TUnicodeBlock {
  std::uint32_t Count;
  std::uint16_t LongCount;
  std::uint16_t FirstKeyWanted;
  std::uint16_t Start[256];
  TUnicodeEntry Entries[kUnicodeCapacity];
};

#pragma pack(pop)

static_assert(sizeof(TUnicodeEntry) == 8);
static_assert(offsetof(TUnicodeEntry, First) == 0);
static_assert(offsetof(TUnicodeEntry, Second) == 1);
static_assert(offsetof(TUnicodeEntry, Third) == 2);
static_assert(offsetof(TUnicodeEntry, Fourth) == 3);
static_assert(offsetof(TUnicodeEntry, CodePoint) == 4);

static_assert(sizeof(TUnicodeBlock) == kUnicodeBlockSize);
static_assert(offsetof(TUnicodeBlock, Count) == 0);
static_assert(offsetof(TUnicodeBlock, LongCount) == 4);
static_assert(offsetof(TUnicodeBlock, FirstKeyWanted) == 6);
static_assert(offsetof(TUnicodeBlock, Start) == 8);
static_assert(offsetof(TUnicodeBlock, Entries) == 520);

inline constexpr std::size_t kWideIniPathMax = 259;  // UTF-16 units, without the NUL (MAX_PATH with it)
inline constexpr std::size_t kUnicodeExtensionSize = 4096;
inline constexpr std::size_t kUnicodeMappingSize = kUnicodeBlockSize + kUnicodeExtensionSize;

#pragma pack(push, 1)

// The key whose tap alone starts a sequence (ComposeKey= in the settings),
// or for ckDoubleShift two taps of Shift.
enum TComposeKey : std::uint8_t {
  ckCtrl = 0,  // either Ctrl, as the gesture always was
  ckRightAlt = 1,  // for layouts without AltGr
  ckRightCtrl = 2,
  ckMenu = 3,  // the application key
  ckCapsLock = 4,
  ckScrollLock = 5,
  ckPause = 6,
  ckInsert = 7,
  ckDoubleShift = 8,
  kComposeKeyCount = 9,
};

struct TSequenceOptions {
  std::uint8_t ComposeKey;
  std::uint8_t Unused;
  std::uint32_t TimeoutMs;
};

// The index of the longer entries by their first two keys, so that the
// second key of a gesture learns in a few reads whether a longer entry
// begins with its pair, and where the sequence's later searches start. An
// open-addressed hash: a pair's slots are LongerIndexSlot's and the ones
// after it, at most kLongerIndexProbes of them, up to an empty one (0); each
// pair that begins longer entries holds one slot, LongerIndexWord: the pair
// (UnicodeKey) in bits 0 to 15 and, in bits 16 to 31, the index in Entries of
// the first longer entry that begins with it. A pair that finds no free slot
// within its probes is left out.
//
// SetUnicodeTable writes it before the counts. A library older than the
// index leaves it as it was, so that it may describe another table, and
// any program of the session may write it: a reader takes a slot's entry
// only when the entries in use confirm it (it is a longer entry, begins with
// the pair, and the one before it does not), and otherwise searches as
// without the index. A pair that the index lacks is searched for too, since
// a stale index lacks pairs of the table in use. An index can so make a
// lookup slower, never give another answer or read elsewhere.
inline constexpr std::size_t kLongerIndexSlots = 512;
inline constexpr std::size_t kLongerIndexProbes = 8;

struct TLongerIndex {
  std::uint32_t Slots[kLongerIndexSlots];
};

struct TUnicodeExtension {
  std::uint16_t IniPathLength;
  char16_t IniPath[kWideIniPathMax + 1];
  TSequenceOptions Sequence;
  std::uint8_t Unused[1024 - 2 - 2 * (kWideIniPathMax + 1) - sizeof(TSequenceOptions)];
  TLongerIndex LongerIndex;
  std::uint8_t Unused3072[kUnicodeExtensionSize - 1024 - sizeof(TLongerIndex)];
};

#pragma pack(pop)

static_assert(sizeof(TLongerIndex) == 2048);
static_assert(kUnicodeCapacity <= 0xFFFF, "a slot's 16 bits hold every entry's index");

// The first slot of a pair's probes (UnicodeKey): the top bits of a
// multiplicative hash, which spreads pairs that differ in one key.
constexpr std::uint32_t LongerIndexSlot(std::uint32_t pair) { return pair * 0x9E3779B1u >> 23; }
constexpr std::uint32_t LongerIndexWord(std::uint32_t pair, std::uint32_t at) { return pair | at << 16; }
static_assert(kLongerIndexSlots == 1u << (32 - 23));

static_assert(sizeof(char16_t) == 2);
static_assert(sizeof(TUnicodeExtension) == kUnicodeExtensionSize);
static_assert(offsetof(TUnicodeExtension, IniPathLength) == 0);
static_assert(offsetof(TUnicodeExtension, IniPath) == 2);
static_assert(sizeof(TSequenceOptions) == 6);
static_assert(offsetof(TSequenceOptions, ComposeKey) == 0);
static_assert(offsetof(TSequenceOptions, TimeoutMs) == 2);
static_assert(offsetof(TUnicodeExtension, Sequence) == 522);
static_assert(offsetof(TUnicodeExtension, Unused) == 528);
static_assert(offsetof(TUnicodeExtension, LongerIndex) == 1024);
static_assert(offsetof(TUnicodeExtension, Unused3072) == 3072);
static_assert(kUnicodeMappingSize == 20480, "five pages: the block's four and the extension");

// The extension's path, with a NUL of our own, in path; false when it holds
// none (a length of 0, or one beyond the field). The length is read once:
// another process may write it meanwhile.
inline bool WideIniPathOf(const TUnicodeExtension& extension, char16_t (&path)[kWideIniPathMax + 1]) {
  const std::size_t length = extension.IniPathLength;
  if (length == 0 || length > kWideIniPathMax) return false;
  std::memcpy(path, extension.IniPath, length * sizeof(char16_t));
  path[length] = 0;
  return true;
}

// Stores the path of length units and its NUL, the length last; a path that
// does not fit, or none (length 0), leaves the field empty. False when the
// path was too long to store.
inline bool StoreWideIniPath(TUnicodeExtension& extension, const char16_t* path, std::size_t length) {
  extension.IniPathLength = 0;
  if (length == 0 || length > kWideIniPathMax) return length == 0;
  std::memcpy(extension.IniPath, path, length * sizeof(char16_t));
  extension.IniPath[length] = 0;
  extension.IniPathLength = static_cast<std::uint16_t>(length);
  return true;
}

// What the table can type: no control character below U+0020, no surrogate,
// nothing beyond U+10FFFF.
constexpr bool IsTypableCodePoint(std::uint32_t cp) {
  return cp >= 0x20 && cp <= 0x10FFFF && !(cp >= 0xD800 && cp <= 0xDFFF);
}

// A result of several characters, stored in the block (see above).
inline constexpr std::uint32_t kTextResultMark = 0x40000000u;
inline constexpr std::uint32_t kTextResultMax = 64;  // UTF-16 units
inline constexpr std::uint32_t kBlockUnits = kUnicodeBlockSize / 2;
inline constexpr std::uint32_t kFirstTextUnit = offsetof(TUnicodeBlock, Entries) / 2;
static_assert(kBlockUnits <= 1u << 13, "a text result's index has 13 bits");
static_assert(offsetof(TUnicodeBlock, Entries) % 2 == 0);

constexpr std::uint32_t TextResult(std::uint32_t firstUnit, std::uint32_t units) {
  return kTextResultMark | firstUnit << 8 | units;
}
constexpr std::uint32_t TextFirstUnit(std::uint32_t result) { return result >> 8 & 0x1FFF; }
constexpr std::uint32_t TextUnits(std::uint32_t result) { return result & 0xFF; }

// Whether an entry's CodePoint is a text result whose units lie inside the
// block, after the index.
constexpr bool IsTextResult(std::uint32_t result) {
  return (result & 0xFFE00000u) == kTextResultMark && TextUnits(result) >= 1 &&
         TextUnits(result) <= kTextResultMax && TextFirstUnit(result) >= kFirstTextUnit &&
         TextFirstUnit(result) + TextUnits(result) <= kBlockUnits;
}
static_assert(!IsTypableCodePoint(TextResult(kFirstTextUnit, 1)), "an older library types no text result");
static_assert(IsTextResult(TextResult(kBlockUnits - kTextResultMax, kTextResultMax)));
static_assert(!IsTextResult(TextResult(kBlockUnits - 1, 2)) && !IsTextResult(TextResult(kFirstTextUnit - 1, 1)));

// What the lookup takes from an entry: a code point it can type or a text result.
constexpr bool IsStoredResult(std::uint32_t result) { return IsTypableCodePoint(result) || IsTextResult(result); }

// The order of the two-key entries: by first character, then second.
constexpr std::uint32_t UnicodeKey(std::uint8_t first, std::uint8_t second) {
  return std::uint32_t{first} << 8 | second;
}

// The order of the longer entries: by their four keys, the first highest.
constexpr std::uint32_t SequenceKey(const std::uint8_t keys[kMaxSequenceKeys]) {
  return std::uint32_t{keys[0]} << 24 | std::uint32_t{keys[1]} << 16 | std::uint32_t{keys[2]} << 8 | keys[3];
}
constexpr std::uint32_t SequenceKey(const TUnicodeEntry& e) {
  return std::uint32_t{e.First} << 24 | std::uint32_t{e.Second} << 16 | std::uint32_t{e.Third} << 8 | e.Fourth;
}

}  // namespace kl
