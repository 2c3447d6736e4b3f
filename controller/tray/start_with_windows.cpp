#include "controller/tray/start_with_windows.h"

namespace klctl {

std::wstring RunCommand(std::wstring_view exePath) { return L"\"" + std::wstring(exePath) + L"\""; }

TRunChange RunToggle(std::wstring_view current) {
  return current.empty() ? TRunChange::rcWrite : TRunChange::rcRemove;
}

}  // namespace klctl
