// Lookup in the Unicode table. A pair: the same keys as the translation
// table's lookup, in the same order, each found by a binary search over the
// sorted entries of its first character. Three or four keys: a binary search
// over the longer entries for each of at most three forms of the keys (see
// below), or a few reads where the extension's index or the sequence's hint
// says where to look. Either costs a few dozen reads whatever the block holds.
#pragma once

#include <cstdint>

#include "engine/lookup.h"
#include "engine/unicode_block.h"

namespace kl {

// The lookups give what an entry holds (IsStoredResult): a code point, or
// a text result, whose characters ResultCodePoints reads.

// The code point that the table gives the pair (two characters and a zero),
// 0 when it gives none. block is null where the second block could not be
// opened. A pair with a zero character (a key that types nothing) finds
// nothing, and neither does an entry whose code point cannot be typed.
// With typedDone, the keys as typed are not looked up again: the caller has
// looked them up already (PairOptions) and found nothing; only the other
// forms that the options allow are.
std::uint32_t LookupUnicode(const TUnicodeBlock* block, const std::uint8_t pair[3], TLookupOptions options,
                            bool typedDone = false);

// The characters of a result the lookup gave: the code point, or the text
// result's characters that can be typed (a lone surrogate or a control
// character among its units is passed over), read from the block, whoever
// wrote it. Returns how many it wrote to cps.
int ResultCodePoints(const TUnicodeBlock& block, std::uint32_t result, std::uint32_t (&cps)[kTextResultMax]);

// The code point of the first entry for the key first, second among the
// block's entries in use, or 0 when there is none or it cannot be typed.
std::uint32_t FindUnicodeEntry(const TUnicodeBlock& block, std::uint8_t first, std::uint8_t second);

// The forms in which a sequence of three or four keys is looked up, in
// order: as typed; with IgnoreCase, then with every ASCII letter small, then
// with every one capital, each distinct form once. AllowReversed never
// applies to them: the order of a longer sequence is what tells its entries
// apart (( 1 ) and ) 1 ( ). The same forms of the first two or three keys
// decide whether a longer entry begins with them.

// Where a sequence's searches among the longer entries start: the entry
// that the last search found for its first keys. The entries that begin with
// those keys lie close behind it, so that the next key's search looks at a
// few entries instead of all. Any value gives the same results: a search
// that finds the entry before the hint not below what it seeks searches
// from the beginning, and one outside the entries in use is not taken.
using TLongerHint = std::uint16_t;
static_assert(kUnicodeCapacity <= 0xFFFF, "TLongerHint holds every entry's index");

// The code point of the entry for n keys (3 or 4), in the first of their
// forms that has one; 0 when none has, when a key is zero or the block null.
std::uint32_t LookupUnicodeSequence(const TUnicodeBlock* block, const std::uint8_t* keys, int n,
                                    TLookupOptions options, TLongerHint hint = 0);

// Whether a longer entry begins with the n keys (2 or 3) in one of their
// forms, so that the sequence stays open for another key. Where hint is
// given, the searches start from it, and it receives the entry found. Where
// the extension behind the block is given (null where the mapping has none),
// a pair as typed that its index holds is found there instead of by a
// search; the index changes no answer whatever it holds (TLongerIndex,
// engine/unicode_block.h).
bool BeginsLongerSequence(const TUnicodeBlock* block, const std::uint8_t* keys, int n, TLookupOptions options,
                          TLongerHint* hint = nullptr, const TUnicodeExtension* extension = nullptr);

// A longer sequence's third or fourth key taken (the n keys so far): the
// code point that they give under SequenceOptions' rule, or whether the
// sequence stays open for another key; neither when it ends unresolved.
// The same as LookupUnicodeSequence and BeginsLongerSequence under
// SequenceOptions, with each form of the keys looked up once; hint is the
// sequence's own, and moves on with it.
struct TSequenceStep {
  std::uint32_t CodePoint = 0;
  bool Open = false;
};
TSequenceStep TakeSequenceKey(const TUnicodeBlock* block, const std::uint8_t* keys, int n, TLookupOptions options,
                              TLongerHint& hint);

// The options under which every table looks up the pair (two characters and
// a zero): the keys as typed alone when the Unicode table gives them as
// typed, as a pair or as the beginning of a longer entry, so that such a
// sequence wins over a reversed or case-changed form of another entry in any
// table; otherwise options unchanged. Without a Unicode table, or with both
// options off, that is always options, and every pair resolves as it did
// before the rule. The macros keep their own variants (engine/macro_table.h):
// they win over the Unicode table. Where typed is given, it receives the
// Unicode table's code point for the keys as typed when the rule looked it
// up, 0 otherwise, so that the caller need not look it up again.
TLookupOptions PairOptions(const TUnicodeBlock* block, const std::uint8_t pair[3], TLookupOptions options,
                           std::uint32_t* typed = nullptr);

// The same rule for n keys (3 or 4) of a longer sequence: the keys as typed
// alone when an entry has them, or begins with them, as typed.
TLookupOptions SequenceOptions(const TUnicodeBlock* block, const std::uint8_t* keys, int n, TLookupOptions options);

}  // namespace kl
