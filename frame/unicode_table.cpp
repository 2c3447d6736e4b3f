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
// four keys with no zero among them; its result a code point, or a text
// result given as its length, which the caller reads from the records behind.
bool ToStoredEntry(const TUnicodeEntry& given, TUnicodeEntry& e, bool& longer) {
  e = given;
  longer = (e.CodePoint & kLongerSequenceMark) != 0;
  e.CodePoint &= ~kLongerSequenceMark;
  const std::uint32_t units = e.CodePoint ^ kTextResultMark;
  const bool text = units >= 1 && units <= kTextResultMax;
  if (e.First == 0 || e.Second == 0 || !(text || IsTypableCodePoint(e.CodePoint))) return false;
  if (!longer) return e.Third == 0 && e.Fourth == 0;
  return e.Third != 0;
}

// The units of a text result of n units from the records at given (First
// 0, Second the record's units, the units at bytes 2 to 7) into text; false
// when the records are not all there. What the units hold is the reader's
// to judge (ResultCodePoints), as it is in a block another program wrote.
bool ReadText(const TUnicodeEntry* given, std::int32_t left, std::uint32_t n, std::uint16_t* text) {
  for (std::uint32_t taken = 0; taken < n; ++given, --left) {
    if (left <= 0) return false;
    const std::uint32_t units = given->Second;
    if (given->First != 0 || units < 1 || units > 3 || units > n - taken) return false;
    std::memcpy(text + taken, reinterpret_cast<const unsigned char*>(given) + 2, 2 * units);
    taken += units;
  }
  return true;
}

// Sorts by key, then by the order given, and keeps the first of each key.
// The key is a function's address, not a type: both kinds of entry share
// one sort in the library, a kilobyte less than two.
std::uint32_t SortUnique(TGiven* given, std::uint32_t n, std::uint32_t (*key)(const TUnicodeEntry&)) {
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

void WriteLongerIndex(TLongerIndex& index, const TUnicodeBlock& block, std::uint32_t first, std::uint32_t end) {
  std::memset(&index, 0, sizeof index);
  std::uint32_t previous = 0;  // no pair: a longer entry's keys are never zero
  for (std::uint32_t i = first; i < end && i < kUnicodeCapacity; ++i) {
    const std::uint32_t pair = UnicodeKey(block.Entries[i].First, block.Entries[i].Second);
    if (pair == previous) continue;
    previous = pair;
    for (std::uint32_t probe = 0; probe < kLongerIndexProbes; ++probe) {
      std::uint32_t& slot = index.Slots[(LongerIndexSlot(pair) + probe) % kLongerIndexSlots];
      if (slot != 0) continue;
      slot = LongerIndexWord(pair, i);
      break;
    }
  }
}

std::int32_t SetUnicodeTable(TUnicodeBlock* block, const TUnicodeEntry* entries, std::int32_t count,
                             TUnicodeExtension* extension) {
  if (block == nullptr) return 0;
  // Built apart and copied in behind zero counts: a hook in another process
  // meanwhile finds an empty table, never a half-sorted one.
  TGiven pairs[kUnicodeCapacity], longer[kUnicodeCapacity];
  // The text results' units, as they are to follow the entries; an entry's
  // text is at first its offset here.
  std::uint16_t text[kUnicodeCapacity * 4];
  std::uint32_t nPairs = 0, nLonger = 0, nText = 0;
  for (std::int32_t i = 0; entries != nullptr && i < count && nPairs + nLonger < kUnicodeCapacity; ++i) {
    TUnicodeEntry e;
    bool isLonger = false;
    if (!ToStoredEntry(entries[i], e, isLonger)) continue;
    const std::uint32_t n = IsTypableCodePoint(e.CodePoint) ? 0 : e.CodePoint ^ kTextResultMark;
    // Room for the entries taken, this one, and every text's units.
    if ((nPairs + nLonger + 1) * 4 + nText + n > kUnicodeCapacity * 4) continue;
    if (n > 0) {
      if (!ReadText(entries + i + 1, count - i - 1, n, text + nText)) continue;
      e.CodePoint = TextResult(nText, n);
      nText += n;
    }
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
  // The units behind the entries kept; each text result's index moves there.
  const std::uint32_t textAt = kFirstTextUnit + 4 * (nPairs + nLonger);
  auto stored = [&](TUnicodeEntry e) {
    if (!IsTypableCodePoint(e.CodePoint))
      e.CodePoint = TextResult(textAt + TextFirstUnit(e.CodePoint), TextUnits(e.CodePoint));
    return e;
  };
  for (std::uint32_t i = 0; i < nPairs; ++i) block->Entries[i] = stored(pairs[i].Entry);
  for (std::uint32_t i = 0; i < nLonger; ++i) block->Entries[nPairs + i] = stored(longer[i].Entry);
  std::memcpy(reinterpret_cast<unsigned char*>(block) + 2 * textAt, text, 2 * nText);
  std::uint32_t at = 0;
  for (int c = 0; c < 256; ++c) {
    while (at < nPairs && pairs[at].Entry.First < c) ++at;
    block->Start[c] = static_cast<std::uint16_t>(at);
  }
  if (extension != nullptr) WriteLongerIndex(extension->LongerIndex, *block, nPairs, nPairs + nLonger);
  // The pairs' count first: the longer entries begin where it ends.
  StoreCount(block->Count, nPairs);
  StoreCount(block->LongCount, static_cast<std::uint16_t>(nLonger));
  return static_cast<std::int32_t>(nPairs + nLonger);
}

}  // namespace kl
