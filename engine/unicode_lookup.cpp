#include "engine/unicode_lookup.h"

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

// The first longer entry that begins with the pair (UnicodeKey) as the
// index gives it, when the entries confirm it: it lies among the longer
// entries in use, begins with the pair (a third key not zero), and the entry
// before it, if a longer one, is below the pair's first. In longer entries
// that are sorted, only the first entry of the pair passes, so that what
// the index says changes no answer. range.End where the index holds no slot
// for the pair, or one that does not pass. Each slot is read once: another
// process may be writing it. In line, so that the pair's check calls nothing.
[[gnu::always_inline]] inline std::uint32_t IndexedStart(const TUnicodeBlock& block, TLongRange range,
                                                         const TLongerIndex& index, std::uint32_t pair) {
  const std::uint32_t least = pair << 16 | 0x100;  // the pair's smallest longer key
  const std::uint32_t home = LongerIndexSlot(pair);
  for (std::uint32_t probe = 0; probe < kLongerIndexProbes; ++probe) {
    const std::uint32_t word =
        *static_cast<const volatile std::uint32_t*>(&index.Slots[(home + probe) % kLongerIndexSlots]);
    if (word == 0) break;
    if ((word & 0xFFFF) != pair) continue;
    const std::uint32_t at = word >> 16;
    if (at - range.First >= range.End - range.First) break;
    if (SequenceKey(block.Entries[at]) - least > 0xFEFF) break;
    if (at > range.First && SequenceKey(block.Entries[at - 1]) >= least) break;
    return at;
  }
  return range.End;
}

// The n keys as SequenceKey orders them, the keys after the n zero; 0 when
// one of them is zero, which no entry has.
std::uint32_t Packed(const std::uint8_t* keys, int n) {
  std::uint32_t packed = 0;
  for (int i = 0; i < n; ++i) {
    if (keys[i] == 0) return 0;
    packed |= std::uint32_t{keys[i]} << (24 - 8 * i);
  }
  return packed;
}

// The forms of the keys after the one as typed (engine/unicode_lookup.h),
// each written once and none as typed, to forms[0] and forms[1]. Returns
// how many (0 to 2).
[[gnu::cold]] int OtherForms(std::uint32_t typed, std::uint32_t* forms) {
  // 0x20 in each byte that holds an ASCII letter, small or capital: the
  // byte with 0x20 set lies in a to z, tested four bytes at a time (no sum
  // carries into the next byte, and a byte from 0x80 up is no letter).
  const std::uint32_t folded = (typed | 0x20202020u) & 0x7F7F7F7Fu;
  const std::uint32_t letters = (folded + 0x1F1F1F1Fu) & ~(folded + 0x05050505u) & ~typed & 0x80808080u;
  const std::uint32_t small = typed | letters >> 2, capital = typed & ~(letters >> 2);
  int count = 0;
  if (small != typed) forms[count++] = small;
  if (capital != typed && capital != small) forms[count++] = capital;
  return count;
}

// What the entry for one form of the keys gives (Stored), or 0.
std::uint32_t ResultAs(const TUnicodeBlock& block, TLongRange range, std::uint32_t form, std::uint32_t hint) {
  const std::uint32_t at = LowerBound(block, range, form, hint);
  if (at >= range.End || SequenceKey(block.Entries[at]) != form) return 0;
  return Stored(block.Entries[at].CodePoint);
}

// Whether the first longer entry that begins with one form of the n keys
// (2 or 3) holds a result; the search starts from hint, which receives it
// then.
bool BeginsAs(const TUnicodeBlock& block, TLongRange range, std::uint32_t form, int n, TLongerHint& hint) {
  const int shift = 8 * (kMaxSequenceKeys - n);  // the bits of the keys after the n
  // The smallest longer key behind the n keys has key n + 1 at 1.
  const std::uint32_t least = form | std::uint32_t{1} << (shift - 8);
  const std::uint32_t at = LowerBound(block, range, least, hint);
  if (at >= range.End || SequenceKey(block.Entries[at]) >> shift != form >> shift ||
      !Stored(block.Entries[at].CodePoint))
    return false;
  hint = static_cast<TLongerHint>(at);
  return true;
}

// A sequence's step (Step below) in the other forms of its keys than the
// one as typed (IgnoreCase), in the rules' order: each looked up (where
// lookup is true), then each tested for the beginning of a longer entry.
// Out of line, and made small: the keys as typed are the common case.
[[gnu::noinline, gnu::cold]] TSequenceStep StepInOtherForms(const TUnicodeBlock& block, TLongRange range,
                                                            std::uint32_t typed, int n, bool lookup,
                                                            TLongerHint& hint) {
  std::uint32_t forms[2];
  const int count = OtherForms(typed, forms);
  for (int f = 0; f < count && lookup; ++f)
    if (const std::uint32_t cp = ResultAs(block, range, forms[f], hint)) return {cp, false};
  for (int f = 0; f < count && n < kMaxSequenceKeys; ++f)
    if (BeginsAs(block, range, forms[f], n, hint)) return {0, true};
  return {};
}

// BeginsLongerSequence (lookup false, n of 2 or 3) and TakeSequenceKey
// (lookup true, n of 3 or 4) in one: SequenceOptions' rule with each lookup
// made once, the keys as typed, and only when they neither give nor begin an
// entry, the other forms. A pair as typed that the extension's index holds
// takes its first entry from there, which is all that the search could find
// for it; the other forms, and a pair that the index lacks or gives wrong,
// are searched for. One copy for both: the library's code is held to its
// size.
[[gnu::noinline]] TSequenceStep Step(const TUnicodeBlock* block, const std::uint8_t* keys, int n, bool ignoreCase,
                                     bool lookup, TLongerHint& hint, const TUnicodeExtension* extension) {
  if (block == nullptr || n < 2 + lookup || n > kMaxSequenceKeys - 1 + lookup) return {};
  const std::uint32_t typed = Packed(keys, n);
  if (typed == 0) return {};
  const TLongRange range = LongEntries(*block);
  if (lookup) {
    if (const std::uint32_t cp = ResultAs(*block, range, typed, hint)) return {cp, false};
  } else if (n == 2 && extension != nullptr) {
    const std::uint32_t at = IndexedStart(*block, range, extension->LongerIndex, typed >> 16);
    if (at != range.End && Stored(block->Entries[at].CodePoint)) {
      hint = static_cast<TLongerHint>(at);
      return {0, true};
    }
  }
  if (n < kMaxSequenceKeys && BeginsAs(*block, range, typed, n, hint)) return {0, true};
  return ignoreCase ? StepInOtherForms(*block, range, typed, n, lookup, hint) : TSequenceStep{};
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

std::uint32_t LookupUnicode(const TUnicodeBlock* block, const std::uint8_t pair[3], TLookupOptions options,
                            bool typedDone) {
  if (block == nullptr || pair[0] == 0 || pair[1] == 0) return 0;
  const std::uint32_t count = EntriesInUse(*block);
  if (count == 0) return 0;
  TPairKeys keys;
  keys.AddAttempts(pair, options);
  for (int k = typedDone; k < keys.Count; ++k)  // the keys as typed are the first attempt
    if (std::uint32_t cp = Find(*block, count, keys.First[k], keys.Second[k])) return cp;
  return 0;
}

std::uint32_t LookupUnicodeSequence(const TUnicodeBlock* block, const std::uint8_t* keys, int n,
                                    TLookupOptions options, TLongerHint hint) {
  if (block == nullptr || n < 3 || n > kMaxSequenceKeys) return 0;
  const std::uint32_t typed = Packed(keys, n);
  if (typed == 0) return 0;
  const TLongRange range = LongEntries(*block);
  if (const std::uint32_t cp = ResultAs(*block, range, typed, hint)) return cp;
  if (!options.IgnoreCase) return 0;
  std::uint32_t forms[2];
  const int count = OtherForms(typed, forms);
  for (int f = 0; f < count; ++f)
    if (const std::uint32_t cp = ResultAs(*block, range, forms[f], hint)) return cp;
  return 0;
}

bool BeginsLongerSequence(const TUnicodeBlock* block, const std::uint8_t* keys, int n, TLookupOptions options,
                          TLongerHint* hint, const TUnicodeExtension* extension) {
  TLongerHint none = 0;  // where the caller keeps no hint
  return Step(block, keys, n, options.IgnoreCase, false, hint != nullptr ? *hint : none, extension).Open;
}

TSequenceStep TakeSequenceKey(const TUnicodeBlock* block, const std::uint8_t* keys, int n, TLookupOptions options,
                              TLongerHint& hint) {
  return Step(block, keys, n, options.IgnoreCase, true, hint, nullptr);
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
