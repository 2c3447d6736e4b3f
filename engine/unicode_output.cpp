#include "engine/unicode_output.h"

#include "engine/keystrokes.h"
#include "engine/output.h"
#include "engine/unicode_lookup.h"

namespace kl {
int Utf16Of(std::uint32_t cp, std::uint16_t (&units)[2]) {
  if (cp < 0x10000) {
    units[0] = static_cast<std::uint16_t>(cp);
    return 1;
  }
  cp -= 0x10000;
  units[0] = static_cast<std::uint16_t>(0xD800 + (cp >> 10));
  units[1] = static_cast<std::uint16_t>(0xDC00 + (cp & 0x3FF));
  return 2;
}

void TypeUnicodeResult(const TProcess& process, std::uint32_t result) {
  if (IsTypableCodePoint(result)) {
    OutputOf(process).Unicode(process, result);
    return;
  }
  if (process.Unicode == nullptr) return;
  std::uint32_t cps[kTextResultMax];
  const int n = ResultCodePoints(*process.Unicode, result, cps);
  for (int i = 0; i < n; ++i) OutputOf(process).Unicode(process, cps[i]);
}

bool TryUnicode(const TProcess& process, TLookupOptions options, bool typedDone) {
  const std::uint32_t cp = LookupUnicode(process.Unicode, process.PendingPair, options, typedDone);
  if (cp == 0) return false;
  TypeUnicodeResult(process, cp);
  return true;
}

}  // namespace kl
