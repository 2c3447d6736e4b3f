// The procedure that Windows calls for every keyboard message of every hooked
// thread: the one place where Windows meets the compose machine.
#pragma once

#include "platform/win32_api.h"

namespace kl {

win::LRESULT KL_STDCALL KeyboardHookProc(int code, win::WPARAM wParam, win::LPARAM lParam) noexcept;

}  // namespace kl
