#include "engine/hook.h"

#include "engine/compose.h"
#include "engine/compose_key.h"

namespace kl {
namespace {

// The keys that the machine acts on outside a sequence: those that can
// start or end a gesture (Shift, Ctrl, Alt, and the keys a compose key of
// the controlling program's choice may be) and the keypad decimal key
// (replaced while DecimalReplace is on). Any other key outside a sequence
// and a tap is one that the machine delivers and changes nothing for.
constexpr bool IsKeyTheMachineWatches(std::uint32_t vk) { return IsGestureKey(vk) || vk == win::VK_DECIMAL; }

struct TWatchedKeys {
  bool Keys[256];
};

constexpr TWatchedKeys WatchedKeys() {
  TWatchedKeys table{};
  for (std::uint32_t vk = 0; vk < 256; ++vk) table.Keys[vk] = IsKeyTheMachineWatches(vk);
  return table;
}

// A table, so that the test is one load whatever the key.
constexpr TWatchedKeys kWatched = WatchedKeys();

// The ordinary key: code 0 in a process that handles its keys itself (not
// the installing one, not one that hands every key on), outside any
// sequence or tap of the compose key (ComposeState csIdle), and no key the
// machine watches. HandleHookedKey would deliver it and change nothing, so
// the hook returns 0 without entering the machine: the test reads three
// neighbouring fields of the process state and one byte of a table.
// Everything else, a key above 0xFF included, goes through the machine.
[[gnu::always_inline]] inline bool IsOrdinaryKey(const TProcess& process, int code, win::WPARAM key) {
  // One test for the five: any of them nonzero is no ordinary key. The key
  // is the whole parameter here, so that a key above 0xFF in any bits is
  // none. The two bytes are read one by one: the machine has often just
  // stored ComposeState alone, and a wider load of it would wait for that
  // store to reach the cache (a third of a gesture's time in make bench).
  const std::uintptr_t busy = reinterpret_cast<std::uintptr_t>(process.HookHandle) | process.HandsKeysOn |
                              process.ComposeState | static_cast<std::uint32_t>(code) | (key >> 8);
  return busy == 0 && !kWatched.Keys[key & 0xFF];
}

// Out of line, so that the ordinary key's path keeps no frame for the
// machine's call. On 32-bit x86 its parameters come in registers: the hook
// procedure then passes them on with three loads and needs no register of
// its own saved, where a stack-passed call or jump made it save two.
#if defined(__i386__)
#define KL_IN_REGISTERS __attribute__((regparm(3)))
#else
#define KL_IN_REGISTERS
#endif
[[gnu::noinline]] KL_IN_REGISTERS win::LRESULT ThroughTheMachine(int code, win::WPARAM wParam,
                                                                 win::LPARAM lParam) noexcept {
  return HandleHookedKey(ThisProcess(), code, static_cast<std::uint32_t>(wParam), static_cast<std::uint32_t>(lParam));
}

}  // namespace

// Key messages carry 32-bit parameters on 32-bit Windows; the machine sees
// exactly those bits.
win::LRESULT KL_STDCALL KeyboardHookProc(int code, win::WPARAM wParam, win::LPARAM lParam) noexcept {
  if (IsOrdinaryKey(ThisProcess(), code, wParam)) [[likely]] return 0;
  return ThroughTheMachine(code, wParam, lParam);
}

}  // namespace kl
