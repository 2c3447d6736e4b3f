#include "frame/unicode_table.h"

#include <algorithm>
#include <atomic>
#include <cstring>

namespace kl {
namespace {

// One store the compiler neither drops nor moves across the copy of the entries.
void StoreCount(TUnicodeBlock& block, std::uint32_t count) {
  std::atomic_signal_fence(std::memory_order_seq_cst);
  *static_cast<volatile std::uint32_t*>(&block.Count) = count;
  std::atomic_signal_fence(std::memory_order_seq_cst);
}

}  // namespace

std::int32_t SetUnicodeTable(TUnicodeBlock* block, const TUnicodeEntry* entries, std::int32_t count) {
  if (block == nullptr) return 0;
  // Built apart and copied in behind a zero count: a hook in another process
  // meanwhile finds an empty table, never a half-sorted one.
  TUnicodeEntry sorted[kUnicodeCapacity];
  std::uint32_t n = 0;
  for (std::int32_t i = 0; entries != nullptr && i < count && n < kUnicodeCapacity; ++i) {
    TUnicodeEntry e = entries[i];
    if (e.First == 0 || e.Second == 0 || !IsTypableCodePoint(e.CodePoint)) continue;
    e.Reserved = static_cast<std::uint16_t>(n);  // the order given, for the sort; cleared below
    sorted[n++] = e;
  }
  std::sort(sorted, sorted + n, [](const TUnicodeEntry& a, const TUnicodeEntry& b) {
    const std::uint32_t ka = UnicodeKey(a.First, a.Second), kb = UnicodeKey(b.First, b.Second);
    return ka != kb ? ka < kb : a.Reserved < b.Reserved;
  });
  std::uint32_t kept = 0;
  for (std::uint32_t i = 0; i < n; ++i) {
    if (kept > 0 && UnicodeKey(sorted[kept - 1].First, sorted[kept - 1].Second) ==
                        UnicodeKey(sorted[i].First, sorted[i].Second))
      continue;
    sorted[kept] = sorted[i];
    sorted[kept].Reserved = 0;
    ++kept;
  }
  StoreCount(*block, 0);
  block->Reserved = 0;
  std::memcpy(block->Entries, sorted, kept * sizeof(TUnicodeEntry));
  std::uint32_t at = 0;
  for (int c = 0; c < 256; ++c) {
    while (at < kept && sorted[at].First < c) ++at;
    block->Start[c] = static_cast<std::uint16_t>(at);
  }
  StoreCount(*block, kept);
  return static_cast<std::int32_t>(kept);
}

}  // namespace kl
