#include "output/unicode_output.h"

#include "engine/unicode_lookup.h"
#include "output/keystrokes.h"
#include "output/output.h"

namespace kl {
namespace {

// The focus is fetched anew for every message, as for the ANSI characters.
void PostUnit(std::uint32_t unit) { win::PostMessageW(win::GetFocus(), win::WM_CHAR, unit, kKeyDownFlags); }

}  // namespace

void SendUnicodeChar(std::uint32_t cp) {
  if (cp < 0x10000) {
    PostUnit(cp);
    return;
  }
  cp -= 0x10000;
  PostUnit(0xD800 + (cp >> 10));
  PostUnit(0xDC00 + (cp & 0x3FF));
}

bool TryUnicode(const TProcess& process) {
  const std::uint32_t cp = LookupUnicode(process.Unicode, process.PendingPair, LookupOptionsOf(*process.Block));
  if (cp == 0) return false;
  process.Output->Unicode(process, cp);
  return true;
}

}  // namespace kl
