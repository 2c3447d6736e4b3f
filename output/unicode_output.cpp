/*
 * Splits a code point into UTF-16 units and posts each as its own WM_CHAR; the table lookup types
 * through the process's output, which need not be the posting one.
 */
#include "output/unicode_output.h"

#include "engine/unicode_lookup.h"
#include "output/keystrokes.h"
#include "output/output.h"

namespace kl {
namespace {

// The focus is fetched anew for every message, as for the ANSI characters.
void PostUnit(std::uint32_t unit) { win::PostMessageW(win::GetFocus(), win::WM_CHAR, unit, kKeyDownFlags); }

}  // namespace

int Utf16Of(std::uint32_t cp, std::uint16_t (&units)[2]) {
  if (cp < 0x10000) {
    units[0] = static_cast<std::uint16_t>(cp);
    return 1;
  }
  // U+1F600 leaves 0xF600 here: the upper ten bits, 0x3D, give 0xD83D and the lower ten, 0x200,
  // give 0xDE00.
  cp -= 0x10000;
  units[0] = static_cast<std::uint16_t>(0xD800 + (cp >> 10));
  units[1] = static_cast<std::uint16_t>(0xDC00 + (cp & 0x3FF));
  return 2;
}

void SendUnicodeChar(std::uint32_t cp) {
  std::uint16_t units[2];
  const int count = Utf16Of(cp, units);
  for (int i = 0; i < count; ++i) PostUnit(units[i]);
}

bool TryUnicode(const TProcess& process) {
  const std::uint32_t cp = LookupUnicode(process.Unicode, process.PendingPair, LookupOptionsOf(*process.Block));
  if (cp == 0) return false;
  process.Output->Unicode(process, cp);
  return true;
}

}  // namespace kl
