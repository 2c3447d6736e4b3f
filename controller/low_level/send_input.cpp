// The library's headers before the system's: these declare names that
// <windows.h> makes macros of.
#include "controller/low_level/send_input.h"

#include <windows.h>

namespace klctl {

bool SendKeyInputs(const std::vector<TKeyInput>& keys) {
  std::vector<INPUT> inputs(keys.size());
  for (std::size_t i = 0; i < keys.size(); ++i) {
    inputs[i].type = INPUT_KEYBOARD;
    inputs[i].ki.wVk = keys[i].Vk;
    inputs[i].ki.wScan = keys[i].Scan;
    inputs[i].ki.dwFlags = keys[i].Flags;
    inputs[i].ki.dwExtraInfo = kInjectedTag;
  }
  return inputs.empty() || SendInput(static_cast<UINT>(inputs.size()), inputs.data(), sizeof(INPUT)) == inputs.size();
}

}  // namespace klctl
