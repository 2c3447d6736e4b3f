#include "engine/lookup.h"

#include "engine/letter_case.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace kl {
namespace {

constexpr int kFieldSize = static_cast<int>(kTranslationTableSize);

// First start s below limit with text[s] == a (and text[s + 1] == b when
// width is 2), or -1. Sixteen starts at a time while both loads stay inside
// the field; the last few one by one.
int FirstMatch(const std::uint8_t* text, int limit, std::uint8_t a, std::uint8_t b, int width) {
  int s = 0;
#if defined(__SSE2__)
  const __m128i va = _mm_set1_epi8(static_cast<char>(a));
  const __m128i vb = _mm_set1_epi8(static_cast<char>(b));
  for (; s < limit && s + 17 <= kFieldSize; s += 16) {
    auto here = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + s));
    unsigned hits = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(here, va)));
    if (width == 2) {
      auto next = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + s + 1));
      hits &= static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(next, vb)));
    }
    if (limit - s < 16) hits &= (1u << (limit - s)) - 1;
    if (hits) return s + __builtin_ctz(hits);
  }
#endif
  for (; s < limit; ++s)
    if (text[s] == a && (width == 1 || text[s + 1] == b)) return s;
  return -1;
}

int TextLength(const std::uint8_t* text) {
  int nul = FirstMatch(text, kFieldSize, 0, 0, 1);
  return nul < 0 ? kFieldSize : nul;
}

int KeyWidth(const std::uint8_t key[3]) { return key[0] == 0 ? 0 : key[1] == 0 ? 1 : 2; }

int Find(const std::uint8_t* text, int length, const std::uint8_t key[3]) {
  int width = KeyWidth(key);
  if (width == 0 || width > length) return -1;
  return FirstMatch(text, length - width + 1, key[0], key[1], width);
}

// One lookup: the attempts in order, each skipped when an earlier one searched
// the same key (it would find nothing the earlier one missed).
struct Search {
  const std::uint8_t* text;
  int length;
  std::uint16_t tried[10];
  int triedCount = 0;
  int found = -1;

  bool Attempt(const std::uint8_t key[3]) {
    int width = KeyWidth(key);
    auto id = static_cast<std::uint16_t>(width == 0 ? 0 : key[0] | (width == 2 ? key[1] << 8 : 0));
    for (int i = 0; i < triedCount; ++i)
      if (tried[i] == id) return false;
    tried[triedCount++] = id;
    found = Find(text, length, key);
    return found >= 0;
  }

  // Edits the working key in place and searches after each change.
  bool CaseVariants(std::uint8_t key[3]) {
    if (Attempt(key)) return true;
    key[1] = Capital(key[1]);
    if (Attempt(key)) return true;
    key[0] = Capital(key[0]);
    if (Attempt(key)) return true;
    key[1] = Small(key[1]);
    return Attempt(key);
  }

  bool Run(const std::uint8_t pair[3], TLookupOptions options) {
    std::uint8_t key[3] = {pair[0], pair[1], 0};
    if (Attempt(key)) return true;
    if (options.AllowReversed) {
      std::uint8_t reversed[3] = {pair[1], pair[0], 0};
      if (Attempt(reversed)) return true;
    }
    if (options.IgnoreCase) {
      std::uint8_t work[3] = {Small(pair[0]), pair[0] ? Small(pair[1]) : std::uint8_t{0}, 0};
      if (CaseVariants(work)) return true;
    }
    if (options.AllowReversed && options.IgnoreCase) {
      std::uint8_t work[3] = {Small(pair[1]), Small(pair[0]), 0};
      if (CaseVariants(work)) return true;
    }
    return false;
  }
};

}  // namespace

int FindKey(const std::uint8_t (&text)[kTranslationTableSize], const std::uint8_t key[3]) {
  return Find(text, TextLength(text), key);
}

int FindPairOccurrence(const std::uint8_t (&text)[kTranslationTableSize], const std::uint8_t pair[3],
                       TLookupOptions options) {
  Search search{text, TextLength(text), {}};
  return search.Run(pair, options) ? search.found : -1;
}

std::uint8_t LookupPair(const std::uint8_t (&text)[kTranslationTableSize], const std::uint8_t pair[3],
                        TLookupOptions options) {
  Search search{text, TextLength(text), {}};
  if (!search.Run(pair, options)) return 0;
  // The result stands two positions after the occurrence's start; at or past
  // the text's end there is none.
  int at = search.found + 2;
  return at < search.length ? text[at] : 0;
}

}  // namespace kl
