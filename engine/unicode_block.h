// The second shared block: the Unicode table, consulted after the translation
// table, the commands and the macros have found nothing for a pair.
//
// Like the first block it is the interface between processes, and since a
// 32-bit and a 64-bit library share it, every field has a fixed width and
// the layout is the same for both. Any program of the session can write it:
// a reader takes at most kUnicodeCapacity entries whatever Count says, and an
// unsorted or repeated entry or a wrong index can make a lookup miss, never
// read elsewhere.
//
//   0     Count      entries in use (SetUnicodeTable)
//   4     Reserved   zero
//   8     Start[256] per first character c: the index of the first entry whose
//                    first character is c or above; the entries of c end where
//                    those of c + 1 start (those of 255 at Count)
//   520   Entries[1983] of 8 bytes, ascending by (First, Second), each pair once:
//           0 First   1 Second   2 Reserved (zero)   4 CodePoint
//   16384 bytes: four pages.
#pragma once

#include <cstddef>
#include <cstdint>

namespace kl {

inline constexpr const char* kUnicodeBlockName = "Keyloom.Unicode";
// The standard US Compose file has about a thousand two-key sequences; twice
// that, and the index, fill the block's four pages.
inline constexpr std::size_t kUnicodeCapacity = 1983;
inline constexpr std::size_t kUnicodeBlockSize = 16384;

#pragma pack(push, 1)

struct TUnicodeEntry {
  std::uint8_t First;     // the pair's characters, as the key table gives them
  std::uint8_t Second;
  std::uint16_t Reserved;
  std::uint32_t CodePoint;
};

struct TUnicodeBlock {
  std::uint32_t Count;
  std::uint32_t Reserved;
  std::uint16_t Start[256];
  TUnicodeEntry Entries[kUnicodeCapacity];
};

#pragma pack(pop)

static_assert(sizeof(TUnicodeEntry) == 8);
static_assert(offsetof(TUnicodeEntry, First) == 0);
static_assert(offsetof(TUnicodeEntry, Second) == 1);
static_assert(offsetof(TUnicodeEntry, Reserved) == 2);
static_assert(offsetof(TUnicodeEntry, CodePoint) == 4);

static_assert(sizeof(TUnicodeBlock) == kUnicodeBlockSize);
static_assert(offsetof(TUnicodeBlock, Count) == 0);
static_assert(offsetof(TUnicodeBlock, Reserved) == 4);
static_assert(offsetof(TUnicodeBlock, Start) == 8);
static_assert(offsetof(TUnicodeBlock, Entries) == 520);

// What the table can type: no control character below U+0020, no surrogate,
// nothing beyond U+10FFFF.
constexpr bool IsTypableCodePoint(std::uint32_t cp) {
  return cp >= 0x20 && cp <= 0x10FFFF && !(cp >= 0xD800 && cp <= 0xDFFF);
}

// The order of the entries: by first character, then second.
constexpr std::uint32_t UnicodeKey(std::uint8_t first, std::uint8_t second) {
  return std::uint32_t{first} << 8 | second;
}

}  // namespace kl
