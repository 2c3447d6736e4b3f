// Who types in which windows, as the settings file's LowLevel says: auto
// (the controller's low-level path takes the windows that the library cannot
// serve), off (the library alone), all (the low-level path takes every
// window and no library hook is installed).
#pragma once

#include <optional>
#include <string_view>

namespace klctl {

enum class TLowLevelMode { mAuto, mOff, mAll };

inline std::optional<TLowLevelMode> ParseLowLevelMode(std::string_view text) {
  if (text == "auto") return TLowLevelMode::mAuto;
  if (text == "off") return TLowLevelMode::mOff;
  if (text == "all") return TLowLevelMode::mAll;
  return std::nullopt;
}

inline const char* LowLevelModeName(TLowLevelMode mode) {
  switch (mode) {
    case TLowLevelMode::mOff: return "off";
    case TLowLevelMode::mAll: return "all";
    default: return "auto";
  }
}

}  // namespace klctl
