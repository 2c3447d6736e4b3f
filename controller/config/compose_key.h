// The compose key as the settings file's ComposeKey names it, and the time
// limit of SequenceTimeout.
#pragma once

#include <optional>
#include <string_view>

#include "controller/config/marked_text.h"
#include "engine/unicode_block.h"

namespace klctl {

struct TComposeKeyName {
  kl::TComposeKey Key;
  const char* Name;     // as the settings file writes it, matched in any case
  const char* Display;  // for the user, in English; translated where it is shown (ComposeKeyName)
};

inline constexpr TComposeKeyName kComposeKeyNames[] = {
    {kl::ckCtrl, "ctrl", N_("Ctrl")},
    {kl::ckRightAlt, "rightalt", N_("Right Alt")},
    {kl::ckRightCtrl, "rightctrl", N_("Right Ctrl")},
    {kl::ckMenu, "menu", N_("Menu")},
    {kl::ckCapsLock, "capslock", N_("Caps Lock")},
    {kl::ckScrollLock, "scrolllock", N_("Scroll Lock")},
    {kl::ckPause, "pause", N_("Pause")},
    {kl::ckInsert, "insert", N_("Insert")},
    {kl::ckDoubleShift, "doubleshift", N_("Shift twice")},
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
