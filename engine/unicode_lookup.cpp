#include "engine/unicode_lookup.h"

#include "engine/letter_case.h"
#include "engine/pair_keys.h"

namespace kl {
namespace {

// The counts as one read each: the controlling program may be rewriting them.
std::uint32_t EntriesInUse(const TUnicodeBlock& block) {
  const std::uint32_t count = *static_cast<const volatile std::uint32_t*>(&block.Count);
  return count < kUnicodeCapacity ? count : std::uint32_t{kUnicodeCapacity};
}

// The longer entries, [first, end), cut to the block's room.
struct TLongRange {
  std::uint32_t First = 0, End = 0;
};
TLongRange LongEntries(const TUnicodeBlock& block) {
  const std::uint32_t first = EntriesInUse(block);
  const std::uint32_t count = *static_cast<const volatile std::uint16_t*>(&block.LongCount);
  const std::uint32_t room = static_cast<std::uint32_t>(kUnicodeCapacity) - first;
  return {first, first + (count < room ? count : room)};
}

// What an entry holds when the lookup can give it (IsStoredResult), else 0.
// Out of line: the lookups share one copy.
[[gnu::noinline]] std::uint32_t Stored(std::uint32_t cp) { return IsStoredResult(cp) ? cp : 0; }

std::uint32_t EntryKey(const TUnicodeEntry& e) { return UnicodeKey(e.First, e.Second); }

// The first of the entries [low, end) whose key (KeyOf) is not below key, or
// end: a lower bound. Every probe stays inside the range, whatever order the
// entries are in.
template <std::uint32_t (*KeyOf)(const TUnicodeEntry&)>
std::uint32_t LowerBound(const TUnicodeBlock& block, std::uint32_t low, std::uint32_t end, std::uint32_t key) {
  std::uint32_t n = end - low;
  while (n > 0) {
    const std::uint32_t half = n / 2;
    if (KeyOf(block.Entries[low + half]) < key) {
      low += half + 1;
      n -= half + 1;
    } else {
      n = half;
    }
  }
  return low;
}

// The pair's entry among those of its first character as the index gives
// them, the range cut to the entries in use, whatever the index holds.
std::uint32_t Find(const TUnicodeBlock& block, std::uint32_t count, std::uint8_t first, std::uint8_t second) {
  const std::uint32_t key = UnicodeKey(first, second);
  const std::uint32_t low = block.Start[first];
  std::uint32_t end = first == 255 ? count : block.Start[first + 1];
  if (end > count) end = count;
  if (low >= end) return 0;
  const std::uint32_t at = LowerBound<EntryKey>(block, low, end, key);
  if (at >= end || EntryKey(block.Entries[at]) != key) return 0;
  const std::uint32_t cp = block.Entries[at].CodePoint;
  return Stored(cp);
}

// The first longer entry whose four keys are not below key, or range.End.
// Where the entry before hint (see TLongerHint) is below key, the entry
// sought lies at or behind hint: the few entries from hint are looked at one
// by one, and only past them does a binary search take the rest. A hint
// outside the range, or one behind the entry sought, is not taken. Either
// way the result is the same.
std::uint32_t LowerBound(const TUnicodeBlock& block, TLongRange range, std::uint32_t key, std::uint32_t hint) {
  std::uint32_t low = range.First, end = range.End;
  if (hint > low && hint <= end) {
    if (SequenceKey(block.Entries[hint - 1]) >= key) {
      end = hint - 1;
    } else {
      for (low = hint; low < end && low < hint + 4; ++low)
        if (SequenceKey(block.Entries[low]) >= key) return low;
    }
  }
  return LowerBound<SequenceKey>(block, low, end, key);
}

bool HasZero(const std::uint8_t* keys, int n) {
  for (int i = 0; i < n; ++i)
    if (keys[i] == 0) return true;
  return false;
}

}  // namespace

int ResultCodePoints(const TUnicodeBlock& block, std::uint32_t result, std::uint32_t (&cps)[kTextResultMax]) {
  if (IsTypableCodePoint(result)) {
    cps[0] = result;
    return 1;
  }
  if (!IsTextResult(result)) return 0;
  const auto* units = reinterpret_cast<const volatile unsigned char*>(&block) + 2 * TextFirstUnit(result);
  const std::uint32_t n = TextUnits(result);
  auto unit = [&](std::uint32_t i) -> std::uint32_t { return units[2 * i] | std::uint32_t{units[2 * i + 1]} << 8; };
  int count = 0;
  for (std::uint32_t i = 0; i < n; ++i) {
    std::uint32_t cp = unit(i);
    if (cp >= 0xD800 && cp < 0xDC00 && i + 1 < n) {
      const std::uint32_t low = unit(i + 1);
      if (low >= 0xDC00 && low < 0xE000) {
        cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
        ++i;
      }
    }
    if (IsTypableCodePoint(cp)) cps[count++] = cp;
  }
  return count;
}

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

int SequenceForms(const std::uint8_t* keys, int n, TLookupOptions options, std::uint8_t forms[3][kMaxSequenceKeys]) {
  int count = 0;
  auto add = [&](std::uint8_t (*change)(std::uint8_t)) {
    std::uint8_t form[kMaxSequenceKeys] = {};
    for (int i = 0; i < n && i < kMaxSequenceKeys; ++i) form[i] = change(keys[i]);
    for (int f = 0; f < count; ++f)
      if (SequenceKey(forms[f]) == SequenceKey(form)) return;
    for (int i = 0; i < kMaxSequenceKeys; ++i) forms[count][i] = form[i];
    ++count;
  };
  add([](std::uint8_t c) { return c; });
  if (options.IgnoreCase) {
    add(Small);
    add(Capital);
  }
  return count;
}

std::uint32_t LookupUnicodeSequence(const TUnicodeBlock* block, const std::uint8_t* keys, int n,
                                    TLookupOptions options, TLongerHint hint) {
  if (block == nullptr || n < 3 || n > kMaxSequenceKeys || HasZero(keys, n)) return 0;
  const TLongRange range = LongEntries(*block);
  std::uint8_t forms[3][kMaxSequenceKeys];
  const int count = SequenceForms(keys, n, options, forms);
  for (int f = 0; f < count; ++f) {
    const std::uint32_t key = SequenceKey(forms[f]);
    const std::uint32_t at = LowerBound(*block, range, key, hint);
    if (at < range.End && SequenceKey(block->Entries[at]) == key) {
      const std::uint32_t cp = block->Entries[at].CodePoint;
      if (Stored(cp)) return cp;
    }
  }
  return 0;
}

bool BeginsLongerSequence(const TUnicodeBlock* block, const std::uint8_t* keys, int n, TLookupOptions options,
                          TLongerHint* hint) {
  if (block == nullptr || n < 2 || n >= kMaxSequenceKeys || HasZero(keys, n)) return false;
  const TLongRange range = LongEntries(*block);
  std::uint8_t forms[3][kMaxSequenceKeys];
  const int count = SequenceForms(keys, n, options, forms);
  const int shift = 8 * (kMaxSequenceKeys - n);  // the bits of the keys after the n
  for (int f = 0; f < count; ++f) {
    // The smallest longer key behind the n keys has key n + 1 at 1.
    const std::uint32_t prefix = SequenceKey(forms[f]);
    const std::uint32_t at =
        LowerBound(*block, range, prefix | std::uint32_t{1} << (shift - 8), hint != nullptr ? *hint : 0);
    if (at < range.End && SequenceKey(block->Entries[at]) >> shift == prefix >> shift &&
        Stored(block->Entries[at].CodePoint)) {
      if (hint != nullptr) *hint = static_cast<TLongerHint>(at);
      return true;
    }
  }
  return false;
}

TSequenceStep TakeSequenceKey(const TUnicodeBlock* block, const std::uint8_t* keys, int n, TLookupOptions options,
                              TLongerHint& hint) {
  // SequenceOptions' rule with each lookup made once: the keys as typed,
  // and only when they neither give nor begin an entry, every form of them.
  constexpr TLookupOptions asTyped{};
  for (int pass = options.IgnoreCase ? 0 : 1; pass < 2; ++pass) {
    const TLookupOptions o = pass == 0 ? asTyped : options;
    if (const std::uint32_t cp = LookupUnicodeSequence(block, keys, n, o, hint)) return {cp, false};
    if (n < kMaxSequenceKeys && BeginsLongerSequence(block, keys, n, o, &hint)) return {0, true};
  }
  return {};
}

TLookupOptions PairOptions(const TUnicodeBlock* block, const std::uint8_t pair[3], TLookupOptions options,
                           std::uint32_t* typed) {
  if (typed != nullptr) *typed = 0;
  if (!options.AllowReversed && !options.IgnoreCase) return options;
  constexpr TLookupOptions asTyped{};
  const std::uint32_t cp = LookupUnicode(block, pair, asTyped);
  if (typed != nullptr) *typed = cp;
  if (cp != 0 || BeginsLongerSequence(block, pair, 2, asTyped)) return asTyped;
  return options;
}

TLookupOptions SequenceOptions(const TUnicodeBlock* block, const std::uint8_t* keys, int n, TLookupOptions options) {
  if (!options.IgnoreCase) return options;  // the only option that longer sequences know
  constexpr TLookupOptions typed{};
  if (LookupUnicodeSequence(block, keys, n, typed) != 0 || BeginsLongerSequence(block, keys, n, typed)) return typed;
  return options;
}

}  // namespace kl
