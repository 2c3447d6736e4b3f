#include "controller/tray/moved_aside.h"

namespace klctl {

bool IsMovedAsideName(std::string_view name) {
  constexpr std::string_view kEnd = ".old";
  if (name.size() <= kEnd.size()) return false;
  std::string_view end = name.substr(name.size() - kEnd.size());
  for (std::size_t i = 0; i < kEnd.size(); ++i)
    if ((end[i] | 0x20) != kEnd[i]) return false;
  name.remove_suffix(kEnd.size());
  std::size_t digits = 0;
  while (digits < name.size() && name[name.size() - 1 - digits] >= '0' && name[name.size() - 1 - digits] <= '9')
    ++digits;
  // At least one digit, then a dot with a name before it.
  return digits > 0 && digits < 3 && name.size() > digits + 1 && name[name.size() - 1 - digits] == '.';
}

}  // namespace klctl
