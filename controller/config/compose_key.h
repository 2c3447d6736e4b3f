// The compose key as the settings file's ComposeKey names it, and the time
// limit of SequenceTimeout.
#pragma once

#include <optional>
#include <string_view>

#include "engine/unicode_block.h"

namespace klctl {

struct TComposeKeyName {
  kl::TComposeKey Key;
  const char* Name;     // as the settings file writes it, matched in any case
  const char* Display;  // for the user: the menu, About and the hint
};

inline constexpr TComposeKeyName kComposeKeyNames[] = {
    {kl::ckCtrl, "ctrl", "Ctrl"},
    {kl::ckRightAlt, "rightalt", "Right Alt"},
    {kl::ckRightCtrl, "rightctrl", "Right Ctrl"},
    {kl::ckMenu, "menu", "Menu"},
    {kl::ckCapsLock, "capslock", "Caps Lock"},
    {kl::ckScrollLock, "scrolllock", "Scroll Lock"},
    {kl::ckPause, "pause", "Pause"},
    {kl::ckInsert, "insert", "Insert"},
    {kl::ckDoubleShift, "doubleshift", "Shift twice"},
};
static_assert(std::size(kComposeKeyNames) == kl::kComposeKeyCount);

// name in small letters.
inline std::optional<kl::TComposeKey> ParseComposeKey(std::string_view name) {
  for (const TComposeKeyName& k : kComposeKeyNames)
    if (name == k.Name) return k.Key;
  return std::nullopt;
}

inline const TComposeKeyName& ComposeKeyNameOf(kl::TComposeKey key) {
  for (const TComposeKeyName& k : kComposeKeyNames)
    if (k.Key == key) return k;
  return kComposeKeyNames[0];
}

// The longest SequenceTimeout, in seconds: an hour.
inline constexpr unsigned kSequenceTimeoutMax = 3600;

}  // namespace klctl
