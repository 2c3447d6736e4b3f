// Finding a library's export by name into a typed function pointer.
#pragma once

#include <windows.h>

namespace klctl {

// GetProcAddress hands out a FARPROC; void (*)() converts to any function
// pointer type without a cast-function-type warning.
template <typename TFunction>
bool Find(HMODULE module, const char* name, TFunction& function) {
  FARPROC address = GetProcAddress(module, name);
  function = reinterpret_cast<TFunction>(reinterpret_cast<void (*)()>(address));
  return address != nullptr;
}

}  // namespace klctl
