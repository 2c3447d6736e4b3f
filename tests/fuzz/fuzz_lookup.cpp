// The pair lookup over any 1024-byte translation field (NULs anywhere or
// none), any pair and both options, held to the plain model of the lookup.
//
// Input: an option byte (bit 0 AllowReversed, bit 1 IgnoreCase), the pair's
// two characters, a fill byte, then the field's first bytes; the fill byte
// stands in every place the input leaves, so a short input can still give a
// field without a NUL.
#include <cstdint>
#include <memory>

#include "engine/lookup.h"
#include "tests/fuzz/fuzz_check.h"
#include "tests/fuzz/reference.h"

using namespace kl;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::TReader in(data, size);
  const std::uint8_t options = in.Byte();
  const TLookupOptions lookupOptions{(options & 1) != 0, (options & 2) != 0};

  // Exactly sized heap blocks: a read one byte past either is a sanitizer report.
  auto pair = std::make_unique<std::uint8_t[]>(3);
  pair[0] = in.Byte();
  pair[1] = in.Byte();
  pair[2] = 0;
  const std::uint8_t fill = in.Byte();
  auto field = std::make_unique<std::uint8_t[]>(kTranslationTableSize);
  const std::size_t given = in.Left() < kTranslationTableSize ? in.Left() : kTranslationTableSize;
  in.Bytes(field.get(), given);
  for (std::size_t i = given; i < kTranslationTableSize; ++i) field[i] = fill;
  const auto& text = *reinterpret_cast<const std::uint8_t(*)[kTranslationTableSize]>(field.get());

  std::uint8_t copy[kTranslationTableSize];
  std::memcpy(copy, field.get(), sizeof copy);

  const std::uint8_t got = LookupPair(text, pair.get(), lookupOptions);
  const std::uint8_t want = ref::LookupPair(field.get(), pair[0], pair[1], lookupOptions.AllowReversed,
                                            lookupOptions.IgnoreCase);
  if (got != want) {
    std::fprintf(stderr, "pair %02X %02X, reversed %d, ignore case %d: LookupPair gave %02X, the rules give %02X\n",
                 pair[0], pair[1], lookupOptions.AllowReversed, lookupOptions.IgnoreCase, got, want);
    KL_CHECK(false, "LookupPair differs from the rules");
  }
  KL_CHECK(std::memcmp(copy, field.get(), sizeof copy) == 0, "LookupPair changed the text");
  KL_CHECK(pair[2] == 0, "LookupPair changed the pair");

  // The search on its own, for the pair as a key and for each character alone.
  const int length = ref::TextLength(field.get());
  const std::uint8_t keys[3][3] = {{pair[0], pair[1], 0}, {pair[0], 0, 0}, {pair[1], 0, 0}};
  for (const auto& key : keys) {
    const int at = FindKey(text, key);
    const int wantAt = ref::Find(field.get(), length, key[0], key[1]);
    if (at != wantAt) {
      std::fprintf(stderr, "key %02X %02X: FindKey gave %d, the rules give %d\n", key[0], key[1], at, wantAt);
      KL_CHECK(false, "FindKey differs from the rules");
    }
  }
  return 0;
}
