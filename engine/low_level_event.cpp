/*
 * Tracks held keys by their separate left and right codes, then derives the generic code and flags
 * word, so events must arrive in order.
 */
#include "engine/low_level_event.h"

namespace kl {
namespace {

std::uint32_t GenericKey(std::uint32_t vk) {
  switch (vk) {
    case 0xA0: case 0xA1: return 0x10;  // VK_LSHIFT, VK_RSHIFT
    case 0xA2: case 0xA3: return 0x11;  // VK_LCONTROL, VK_RCONTROL
    case 0xA4: case 0xA5: return 0x12;  // VK_LMENU, VK_RMENU
  }
  return vk & 0xFF;
}

}  // namespace

TMachineEvent MachineEventOf(TKeysDown& keys, const TLowLevelEvent& event) {
  const std::uint32_t vk = event.Vk & 0xFF;
  const bool up = (event.Flags & kLlUp) != 0;
  // Read before the update below, or every first press would look like a repeat.
  const bool wasDown = keys.Has(vk);
  std::uint32_t& word = keys.Bits[vk >> 5];
  const std::uint32_t bit = 1u << (vk & 31);
  word = up ? word & ~bit : word | bit;

  std::uint32_t flags = 1;  // repeat count
  flags |= (event.Scan & 0xFF) << 16;
  if (event.Flags & kLlExtended) flags |= 1u << 24;
  if (event.Flags & kLlAltDown) flags |= 1u << 29;
  // Scan 0x1E without Alt gives 0x001E0001 on press, 0x401E0001 on repeat, 0xC01E0001 on release.
  if (up || wasDown) flags |= 1u << 30;  // a release was down before, always
  if (up) flags |= 1u << 31;
  return {GenericKey(vk), flags};
}

}  // namespace kl
