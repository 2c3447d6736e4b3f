#include "engine/lookup.h"

#include "engine/letter_case.h"
#include "engine/pair_keys.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace kl {
namespace {

constexpr int kFieldSize = static_cast<int>(kTranslationTableSize);

using TKeys = TPairKeys;

// The search of all keys at once, for where the deciding occurrence starts
// (-1 for none). A key's first occurrence decides only when
// no earlier key occurs anywhere, so one pass from the start serves them all:
// once key k is found, only the keys before k can still change the result,
// and the pass ends early only when the first key is found. The text ends at
// its first NUL or at the field's end; nothing at or behind the NUL is a
// candidate. A pass looks at each position once, whatever the text holds, so
// no input makes a lookup much slower than a scan of the whole text.
#if defined(__SSE2__)

template <int Width>
struct TBlock {
  __m128i Here, Next;  // the characters at sixteen starts, and one position on

  TBlock(const std::uint8_t* text, int s) : Here(_mm_loadu_si128(reinterpret_cast<const __m128i*>(text + s))) {
    // The last block takes the next characters from its own load, shifted in
    // a zero, so that no read leaves the field: a key of two characters
    // cannot start at the field's last byte.
    if (Width == 2) {
      Next = s + 17 <= kFieldSize ? _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + s + 1))
                                  : _mm_srli_si128(Here, 1);
    } else {
      Next = Here;
    }
  }

  __m128i Hits(__m128i first, __m128i second) const {
    __m128i m = _mm_cmpeq_epi8(Here, first);
    return Width == 2 ? _mm_and_si128(m, _mm_cmpeq_epi8(Next, second)) : m;
  }
};

struct TKeyVectors {
  __m128i First[TKeys::kMax], Second[TKeys::kMax];
};

template <int Width>
int ScanFrom(const std::uint8_t* text, int s, const TKeyVectors& keys, int count, int found);

// Scans from block s with the first Keys keys, which have not been found
// before s. Keys is a constant, so that the test of all keys in a block is
// straight-line code.
// Whether the block at s holds one of the Keys keys or the text's end.
template <int Width, int Keys>
__m128i Stops(const TBlock<Width>& block, const TKeyVectors& keys) {
  __m128i any = _mm_cmpeq_epi8(block.Here, _mm_setzero_si128());
#pragma GCC unroll 8
  for (int k = 0; k < Keys; ++k) any = _mm_or_si128(any, block.Hits(keys.First[k], keys.Second[k]));
  return any;
}

template <int Width, int Keys>
int Scan(const std::uint8_t* text, int s, const TKeyVectors& keys, int found) {
  // A pair searched as typed, or as typed and reversed: four blocks at a
  // time while they lie whole in the field, to the first group where the
  // scan stops; the loop below then takes its blocks one by one. Most of a
  // gesture's time is this loop. More keys fill a block's time with their
  // tests already, and keep the one loop (and the library its size).
  if constexpr (Width == 2 && Keys <= 2) {
    for (; s + 65 <= kFieldSize; s += 64) {
      const TBlock<Width> b0(text, s), b1(text, s + 16), b2(text, s + 32), b3(text, s + 48);
      const __m128i any = _mm_or_si128(_mm_or_si128(Stops<Width, Keys>(b0, keys), Stops<Width, Keys>(b1, keys)),
                                       _mm_or_si128(Stops<Width, Keys>(b2, keys), Stops<Width, Keys>(b3, keys)));
      if (_mm_movemask_epi8(any) != 0) break;
    }
  }
  const __m128i zero = _mm_setzero_si128();
  for (; s < kFieldSize; s += 16) {
    const TBlock<Width> block(text, s);
    const __m128i nulVector = _mm_cmpeq_epi8(block.Here, zero);
    __m128i any = nulVector;
#pragma GCC unroll 8
    for (int k = 0; k < Keys; ++k) any = _mm_or_si128(any, block.Hits(keys.First[k], keys.Second[k]));
    if (_mm_movemask_epi8(any) == 0) continue;

    const unsigned nul = static_cast<unsigned>(_mm_movemask_epi8(nulVector));
    const unsigned inText = nul ? (nul & (0u - nul)) - 1 : 0xFFFFu;  // the starts before the NUL
    for (int k = 0; k < Keys; ++k) {
      // The lowest key that occurs here; its first start in this block is its
      // first occurrence. The keys before it do not occur in this block.
      const unsigned hits = static_cast<unsigned>(_mm_movemask_epi8(block.Hits(keys.First[k], keys.Second[k]))) & inText;
      if (hits) {
        found = s + __builtin_ctz(hits);
        return nul ? found : ScanFrom<Width>(text, s + 16, keys, k, found);
      }
    }
    if (nul) break;
  }
  return found;
}

template <int Width>
int ScanFrom(const std::uint8_t* text, int s, const TKeyVectors& keys, int count, int found) {
  switch (count) {
    case 1: return Scan<Width, 1>(text, s, keys, found);
    case 2: return Scan<Width, 2>(text, s, keys, found);
    case 3: return Scan<Width, 3>(text, s, keys, found);
    case 4: return Scan<Width, 4>(text, s, keys, found);
    case 5: return Scan<Width, 5>(text, s, keys, found);
    case 6: return Scan<Width, 6>(text, s, keys, found);
    case 7: return Scan<Width, 7>(text, s, keys, found);
    case 8: return Scan<Width, 8>(text, s, keys, found);
    default: return found;  // no key left: the first key was found
  }
}

template <int Width>
int SearchKeys(const std::uint8_t* text, const TKeys& keys) {
  TKeyVectors vectors;
  for (int k = 0; k < keys.Count; ++k) {
    vectors.First[k] = _mm_set1_epi8(static_cast<char>(keys.First[k]));
    vectors.Second[k] = _mm_set1_epi8(static_cast<char>(keys.Second[k]));
  }
  return ScanFrom<Width>(text, 0, vectors, keys.Count, -1);
}

#endif

// A key by key search. Where SSE2 is at hand it serves the keys of one
// character only (a pair with a key that types nothing), a rare lookup
// that is not worth the vector code's size.
template <int Width>
int ScalarSearch(const std::uint8_t* text, const TKeys& keys) {
  int found = -1;
  int active = keys.Count;
  for (int s = 0; s < kFieldSize && text[s] != 0 && active > 0; ++s) {
    for (int k = 0; k < active; ++k) {
      if (text[s] == keys.First[k] && (Width == 1 || (s + 1 < kFieldSize && text[s + 1] == keys.Second[k]))) {
        found = s;
        active = k;
        break;
      }
    }
  }
  return found;
}

int Search(const std::uint8_t* text, const TKeys& keys) {
  if (keys.Count == 0) return -1;
#if defined(__SSE2__)
  return keys.Second[0] != 0 ? SearchKeys<2>(text, keys) : ScalarSearch<1>(text, keys);
#else
  return keys.Second[0] != 0 ? ScalarSearch<2>(text, keys) : ScalarSearch<1>(text, keys);
#endif
}

int SearchPair(const std::uint8_t* text, const std::uint8_t pair[3], TLookupOptions options) {
  TKeys keys;
  keys.AddAttempts(pair, options);
  return Search(text, keys);
}

}  // namespace

int FindKey(const std::uint8_t (&text)[kTranslationTableSize], const std::uint8_t key[3]) {
  TKeys keys;
  keys.Add(key);
  return Search(text, keys);
}

int FindPairOccurrence(const std::uint8_t (&text)[kTranslationTableSize], const std::uint8_t pair[3],
                       TLookupOptions options) {
  return SearchPair(text, pair, options);
}

std::uint8_t LookupPair(const std::uint8_t (&text)[kTranslationTableSize], const std::uint8_t pair[3],
                        TLookupOptions options) {
  const int at = SearchPair(text, pair, options);
  if (at < 0) return 0;
  // The result stands two positions after the occurrence's start; at or past
  // the text's end there is none. The occurrence's own characters are not
  // NUL, so only a one-character key can stand right before the end.
  if (at + 2 >= kFieldSize || text[at + 1] == 0) return 0;
  return text[at + 2];
}

}  // namespace kl
