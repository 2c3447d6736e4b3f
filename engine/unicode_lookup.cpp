#include "engine/unicode_lookup.h"

#include "engine/pair_keys.h"

namespace kl {
namespace {

// The count as one read: the controlling program may be rewriting it.
std::uint32_t EntriesInUse(const TUnicodeBlock& block) {
  const std::uint32_t count = *static_cast<const volatile std::uint32_t*>(&block.Count);
  return count < kUnicodeCapacity ? count : std::uint32_t{kUnicodeCapacity};
}

std::uint32_t EntryKey(const TUnicodeEntry& e) { return UnicodeKey(e.First, e.Second); }

// The first entry whose key is not below key (a lower bound), among the
// entries of the key's first character as the index gives them: the range is
// cut to the entries in use, and every probe stays inside it, whatever order
// the entries are in and whatever the index holds.
std::uint32_t Find(const TUnicodeBlock& block, std::uint32_t count, std::uint8_t first, std::uint8_t second) {
  const std::uint32_t key = UnicodeKey(first, second);
  std::uint32_t low = block.Start[first];
  std::uint32_t end = first == 255 ? count : block.Start[first + 1];
  if (end > count) end = count;
  if (low >= end) return 0;
  std::uint32_t n = end - low;
  while (n > 0) {
    const std::uint32_t half = n / 2;
    if (EntryKey(block.Entries[low + half]) < key) {
      low += half + 1;
      n -= half + 1;
    } else {
      n = half;
    }
  }
  if (low >= end || EntryKey(block.Entries[low]) != key) return 0;
  const std::uint32_t cp = block.Entries[low].CodePoint;
  return IsTypableCodePoint(cp) ? cp : 0;
}

}  // namespace

std::uint32_t FindUnicodeEntry(const TUnicodeBlock& block, std::uint8_t first, std::uint8_t second) {
  return Find(block, EntriesInUse(block), first, second);
}

std::uint32_t LookupUnicode(const TUnicodeBlock* block, const std::uint8_t pair[3], TLookupOptions options) {
  if (block == nullptr || pair[0] == 0 || pair[1] == 0) return 0;
  const std::uint32_t count = EntriesInUse(*block);
  if (count == 0) return 0;
  TPairKeys keys;
  keys.AddAttempts(pair, options);
  for (int k = 0; k < keys.Count; ++k)
    if (std::uint32_t cp = Find(*block, count, keys.First[k], keys.Second[k])) return cp;
  return 0;
}

}  // namespace kl
