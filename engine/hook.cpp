#include "engine/hook.h"

#include "engine/compose.h"

namespace kl {

// Key messages carry 32-bit parameters on 32-bit Windows; the machine sees
// exactly those bits.
win::LRESULT KL_STDCALL KeyboardHookProc(int code, win::WPARAM wParam, win::LPARAM lParam) noexcept {
  return HandleHookedKey(ThisProcess(), code, static_cast<std::uint32_t>(wParam), static_cast<std::uint32_t>(lParam));
}

}  // namespace kl
