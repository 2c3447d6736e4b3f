// The key that starts a sequence and the time a sequence waits, as the
// controlling program chose them in the Unicode mapping's extension
// (engine/unicode_block.h's TSequenceOptions). Either field may be written by
// any program at any time: each is read once, and a value that names no
// compose key is the Ctrl tap.
#pragma once

#include <cstdint>

#include "engine/process.h"

namespace kl {

// The second tap of Shift counts when it comes within this long of the first
// one's release (Windows' own double-click time, as it is set out of the box).
inline constexpr std::uint32_t kDoubleTapMs = 500;

inline TComposeKey ComposeKeyOf(const TUnicodeExtension* extension) {
  if (extension == nullptr) return ckCtrl;
  const std::uint8_t key = *static_cast<const volatile std::uint8_t*>(&extension->Sequence.ComposeKey);
  return key < kComposeKeyCount ? static_cast<TComposeKey>(key) : ckCtrl;
}
inline TComposeKey ComposeKeyOf(const TProcess& process) { return ComposeKeyOf(process.UnicodeExtension); }

// Milliseconds; 0: a sequence waits for its keys however long they take.
inline std::uint32_t SequenceTimeoutOf(const TUnicodeExtension* extension) {
  if (extension == nullptr) return 0;
  return *static_cast<const volatile std::uint32_t*>(&extension->Sequence.TimeoutMs);
}

// The keys whose events outside a sequence can start or end a gesture: Shift,
// Ctrl, Alt, Pause, Caps Lock, Insert, the application key and Scroll Lock.
// Every other key only ends a tap in progress; a letter or a digit pays three
// comparisons and no read for the test.
inline constexpr std::uint64_t kLowGestureKeys =
    std::uint64_t{1} << 0x10 | std::uint64_t{1} << 0x11 | std::uint64_t{1} << 0x12 | std::uint64_t{1} << 0x13 |
    std::uint64_t{1} << 0x14 | std::uint64_t{1} << 0x2D;
constexpr bool IsGestureKey(std::uint32_t vk) {
  return vk < 64 ? (kLowGestureKeys >> vk & 1) != 0 : vk == 0x5D || vk == 0x91;
}

// A compose key that is no modifier: Keyloom takes its press and release.
constexpr bool IsKeyOfItsOwn(TComposeKey key) { return key >= ckMenu && key <= ckInsert; }

// The virtual key of a compose key (Ctrl's for the Ctrl tap and its right
// one, Alt's for the right Alt, Shift's for the double tap).
constexpr std::uint32_t ComposeKeyVk(TComposeKey key) {
  switch (key) {
    case ckRightAlt: return 0x12;
    case ckMenu: return 0x5D;
    case ckCapsLock: return 0x14;
    case ckScrollLock: return 0x91;
    case ckPause: return 0x13;
    case ckInsert: return 0x2D;
    case ckDoubleShift: return 0x10;
    default: return 0x11;
  }
}

// The virtual key of a compose key of its own, 0 for the others: a sequence
// keeps it, and one load finds it as the sequence begins.
inline constexpr std::uint8_t kOwnKeyVks[kComposeKeyCount] = {0, 0, 0, 0x5D, 0x14, 0x91, 0x13, 0x2D, 0};
constexpr bool OwnKeyVksAgree() {
  for (std::uint8_t k = 0; k < kComposeKeyCount; ++k) {
    const TComposeKey key = static_cast<TComposeKey>(k);
    if (kOwnKeyVks[k] != (IsKeyOfItsOwn(key) ? ComposeKeyVk(key) : 0)) return false;
  }
  return true;
}
static_assert(OwnKeyVksAgree(), "kOwnKeyVks follows ComposeKeyVk and IsKeyOfItsOwn");

// Whether the event is one of the compose key's (for ckDoubleShift: none;
// Shift drives that gesture by itself). The right Ctrl and the right Alt are
// extended keys.
constexpr bool IsComposeKeyEvent(TComposeKey key, std::uint32_t vk, std::uint32_t flags) {
  const bool extended = (flags & 0x01000000u) != 0;
  switch (key) {
    case ckCtrl: return vk == 0x11;
    case ckRightAlt: return vk == 0x12 && extended;
    case ckRightCtrl: return vk == 0x11 && extended;
    case ckMenu: return vk == 0x5D;
    case ckCapsLock: return vk == 0x14;
    case ckScrollLock: return vk == 0x91;
    case ckPause: return vk == 0x13;
    case ckInsert: return vk == 0x2D;
    default: return false;
  }
}

}  // namespace kl
