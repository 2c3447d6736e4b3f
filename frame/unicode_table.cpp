#include "frame/unicode_table.h"

#include <algorithm>
#include <atomic>
#include <cstring>

namespace kl {
namespace {

// One store the compiler neither drops nor moves across the copy of the entries.
template <typename T>
void StoreCount(T& field, T count) {
  std::atomic_signal_fence(std::memory_order_seq_cst);
  *static_cast<volatile T*>(&field) = count;
  std::atomic_signal_fence(std::memory_order_seq_cst);
}

struct TGiven {
  TUnicodeEntry Entry;
  std::uint16_t Order;  // in the records given, for the sort: the first of a sequence is kept
};

// The record as the block stores it, or false when it is none the library
// can type: a pair (Third and Fourth zero, no mark) or, marked, three or
// four keys with no zero among them.
bool ToStoredEntry(const TUnicodeEntry& given, TUnicodeEntry& e, bool& longer) {
  e = given;
  longer = (e.CodePoint & kLongerSequenceMark) != 0;
  e.CodePoint &= ~kLongerSequenceMark;
  if (e.First == 0 || e.Second == 0 || !IsTypableCodePoint(e.CodePoint)) return false;
  if (!longer) return e.Third == 0 && e.Fourth == 0;
  return e.Third != 0;
}

// Sorts by key, then by the order given, and keeps the first of each key.
template <typename Key>
std::uint32_t SortUnique(TGiven* given, std::uint32_t n, Key key) {
  std::sort(given, given + n, [&](const TGiven& a, const TGiven& b) {
    const std::uint32_t ka = key(a.Entry), kb = key(b.Entry);
    return ka != kb ? ka < kb : a.Order < b.Order;
  });
  std::uint32_t kept = 0;
  for (std::uint32_t i = 0; i < n; ++i) {
    if (kept > 0 && key(given[kept - 1].Entry) == key(given[i].Entry)) continue;
    given[kept++] = given[i];
  }
  return kept;
}

}  // namespace

std::int32_t SetUnicodeTable(TUnicodeBlock* block, const TUnicodeEntry* entries, std::int32_t count) {
  if (block == nullptr) return 0;
  // Built apart and copied in behind zero counts: a hook in another process
  // meanwhile finds an empty table, never a half-sorted one.
  TGiven pairs[kUnicodeCapacity], longer[kUnicodeCapacity];
  std::uint32_t nPairs = 0, nLonger = 0;
  for (std::int32_t i = 0; entries != nullptr && i < count && nPairs + nLonger < kUnicodeCapacity; ++i) {
    TUnicodeEntry e;
    bool isLonger = false;
    if (!ToStoredEntry(entries[i], e, isLonger)) continue;
    const auto order = static_cast<std::uint16_t>(nPairs + nLonger);
    if (isLonger)
      longer[nLonger++] = {e, order};
    else
      pairs[nPairs++] = {e, order};
  }
  nPairs = SortUnique(pairs, nPairs, [](const TUnicodeEntry& e) { return UnicodeKey(e.First, e.Second); });
  nLonger = SortUnique(longer, nLonger, [](const TUnicodeEntry& e) { return SequenceKey(e); });

  StoreCount(block->LongCount, std::uint16_t{0});
  StoreCount(block->Count, std::uint32_t{0});
  for (std::uint32_t i = 0; i < nPairs; ++i) block->Entries[i] = pairs[i].Entry;
  for (std::uint32_t i = 0; i < nLonger; ++i) block->Entries[nPairs + i] = longer[i].Entry;
  std::uint32_t at = 0;
  for (int c = 0; c < 256; ++c) {
    while (at < nPairs && pairs[at].Entry.First < c) ++at;
    block->Start[c] = static_cast<std::uint16_t>(at);
  }
  // The pairs' count first: the longer entries begin where it ends.
  StoreCount(block->Count, nPairs);
  StoreCount(block->LongCount, static_cast<std::uint16_t>(nLonger));
  return static_cast<std::int32_t>(nPairs + nLonger);
}

}  // namespace kl
