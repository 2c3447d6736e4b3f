#include "engine/macro_table.h"

#include <algorithm>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace kl {

void ClearMacros(TSharedBlock& block) { block.MacroCount = 0; }

void AddMacro(TSharedBlock& block, const std::uint8_t* key, const std::uint8_t* text) {
  if (key == nullptr || text == nullptr) return;  // no macro
  // A full table keeps its 75 macros; further calls store nothing.
  std::int32_t count = block.MacroCount;
  if (count < 0 || count >= static_cast<std::int32_t>(kMacroSlots)) return;
  TMacroSlot& slot = block.Macros[count];
  std::size_t keyLength = std::min<std::size_t>(key[0], 2);
  std::size_t textLength = std::min<std::size_t>(text[0], kMacroTextMax);
  slot.Key[0] = keyLength > 0 ? key[1] : 0;  // a short key matches a pair with 0 in its place
  slot.Key[1] = keyLength > 1 ? key[2] : 0;
  slot.Key[2] = 0;
  slot.Length = static_cast<std::uint8_t>(textLength);
  std::memcpy(slot.Text, text + 1, textLength);
  block.MacroCount = count + 1;  // the slot is complete before the count shows it
}

namespace {

// The keys of one macro search, in the order of its attempts, two characters
// each (the first in the low byte): the pair as typed; with IgnoreCase its
// four case variants; with AllowReversed the pair reversed; with both, the
// reversed pair's case variants. A key may come more than once; its first
// place is the one that counts.
struct TMacroAttempts {
  static constexpr int kMax = 10;
  std::uint16_t Key[kMax];
  int Count = 0;

  void Add(std::uint8_t c1, std::uint8_t c2) { Key[Count++] = static_cast<std::uint16_t>(c1 | c2 << 8); }

  // The macro table's own rule: bit 5 is set whatever the byte, so the first
  // variant changes non-letters too, and no variant brings them back.
  void AddCaseVariants(std::uint8_t c1, std::uint8_t c2) {
    auto up = [](std::uint8_t c) { return static_cast<std::uint8_t>(c >= 'a' && c <= 'z' ? c & ~0x20 : c); };
    const std::uint8_t l1 = c1 | 0x20, l2 = c2 | 0x20, u1 = up(l1), u2 = up(l2);
    Add(l1, l2);
    Add(l1, u2);
    Add(u1, u2);
    Add(u1, l2);
  }

  TMacroAttempts(std::uint8_t c1, std::uint8_t c2, bool ignoreCase, bool allowReversed) {
    Add(c1, c2);
    if (ignoreCase) AddCaseVariants(c1, c2);
    if (allowReversed) Add(c2, c1);
    if (ignoreCase && allowReversed) AddCaseVariants(c2, c1);
  }
};

// The slot that the search finds, or -1: the first slot holding the first
// attempt's key, else the first holding the second's, and so on. One pass
// over the slots serves every attempt: a slot counts only when its key comes
// earlier among the attempts than the best slot's so far, and the pass ends
// at a slot of the first attempt.
#if defined(__SSE2__)

int FindMacroSlot(const TSharedBlock& block, std::int32_t count, const TMacroAttempts& attempts) {
  // Sixteen lanes of keys; those past the last attempt repeat the first,
  // which its own lane finds before them.
  std::uint16_t lanes[16];
  for (int k = 0; k < 16; ++k) lanes[k] = attempts.Key[k < attempts.Count ? k : 0];
  const __m128i low = _mm_loadu_si128(reinterpret_cast<const __m128i*>(lanes));
  const __m128i high = _mm_loadu_si128(reinterpret_cast<const __m128i*>(lanes + 8));
  int found = -1;
  unsigned earlier = 0xFFFFu;  // the attempts that come before the best slot's
  for (std::int32_t i = 0; i < count; ++i) {
    const TMacroSlot& slot = block.Macros[i];
    std::uint16_t key;
    std::memcpy(&key, slot.Key, sizeof key);
    const __m128i keys = _mm_set1_epi16(static_cast<short>(key));
    const unsigned hits = static_cast<unsigned>(
        _mm_movemask_epi8(_mm_packs_epi16(_mm_cmpeq_epi16(keys, low), _mm_cmpeq_epi16(keys, high))));
    if ((hits & earlier) == 0 || slot.Key[2] != 0) continue;
    const unsigned rank = static_cast<unsigned>(__builtin_ctz(hits));
    found = i;
    if (rank == 0) break;
    earlier = (1u << rank) - 1;
  }
  return found;
}

#else

int FindMacroSlot(const TSharedBlock& block, std::int32_t count, const TMacroAttempts& attempts) {
  int found = -1, rank = attempts.Count;
  for (std::int32_t i = 0; i < count && rank > 0; ++i) {
    const TMacroSlot& slot = block.Macros[i];
    if (slot.Key[2] != 0) continue;
    const std::uint16_t key = static_cast<std::uint16_t>(slot.Key[0] | slot.Key[1] << 8);
    for (int k = 0; k < rank; ++k) {
      if (attempts.Key[k] == key) {
        found = i;
        rank = k;
        break;
      }
    }
  }
  return found;
}

#endif

}  // namespace

int FindMacroSlot(const TSharedBlock& block, std::uint8_t c1, std::uint8_t c2) {
  // Read once; any process may have written it, so never trust it past the
  // table. With no macro there is nothing to search and no attempt to build.
  const std::int32_t count = std::min<std::int32_t>(block.MacroCount, kMacroSlots);
  if (count < 1) return -1;
  return FindMacroSlot(block, count, TMacroAttempts(c1, c2, block.IgnoreCase != 0, block.AllowReversed != 0));
}

}  // namespace kl
