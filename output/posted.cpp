#include "output/posted.h"

#include "engine/keystrokes.h"
#include "engine/macros.h"
#include "engine/unicode_output.h"

namespace kl {
namespace {

// The focus is fetched anew for every message: handling earlier ones may move it.
void PostToFocus(win::UINT message, std::uint8_t code, win::LPARAM flags) {
  win::PostMessageA(win::GetFocus(), message, code, flags);
}

// The focus is fetched anew for every message, as for the ANSI characters.
void PostUnit(std::uint32_t unit) { win::PostMessageW(win::GetFocus(), win::WM_CHAR, unit, kKeyDownFlags); }

}  // namespace

void PostKey(std::uint8_t vk) {
  PostToFocus(win::WM_KEYDOWN, vk, kKeyDownFlags);
  PostToFocus(win::WM_KEYUP, vk, kKeyUpFlags);
}

void PostChar(std::uint8_t c) { PostToFocus(win::WM_CHAR, c, kKeyDownFlags); }

void PostDecimal(const TProcess& process, std::uint8_t c) {
  if (!KeyActsOnText(c, process.Block->KeyCharTable)) PostToFocus(win::WM_KEYDOWN, c, kKeyDownFlags);
  SendChar(process, c);
}

void SendUnicodeChar(std::uint32_t cp) {
  std::uint16_t units[2];
  const int count = Utf16Of(cp, units);
  for (int i = 0; i < count; ++i) PostUnit(units[i]);
}

bool Settle() {
  // One message at a time, while the queue says that a posted one waits: a
  // look that finds nothing may only have handled a message sent from
  // another thread, after which the system returns no posted one.
  for (int i = 0; i < kSettleMessages; ++i) {
    if ((win::GetQueueStatus(win::QS_POSTMESSAGE) >> 16 & win::QS_POSTMESSAGE) == 0) return true;
    win::MSG msg;
    if (!win::PeekMessageA(&msg, nullptr, 0, 0, win::PM_REMOVE | win::PM_QS_POSTMESSAGE)) continue;
    if (msg.message == win::WM_QUIT) {
      win::PostQuitMessage(static_cast<int>(msg.wParam));
      return false;
    }
    win::TranslateMessage(&msg);
    win::DispatchMessageA(&msg);
  }
  return true;
}

bool WaitPumping(std::int32_t ms) {
  const win::DWORD start = win::GetTickCount();
  for (;;) {
    // The difference modulo 2^32, read as signed, survives the counter's wrap.
    const std::int32_t elapsed = static_cast<std::int32_t>(win::GetTickCount() - start);
    if (elapsed > ms) return true;
    bool empty = false;
    if (!PumpMessages(&empty)) return false;
    // Nothing was waiting, so no time went on handling it: sleep until a
    // message arrives (any message newer than that look at the queue wakes
    // the thread) or the time is up, then look again.
    if (empty) {
      const auto left = static_cast<win::DWORD>(ms - elapsed) + 1;
      win::MsgWaitForMultipleObjects(0, nullptr, 0, left, win::QS_ALLINPUT);
    }
  }
}

bool PumpMessages(bool* empty) {
  win::MSG msg;
  int i = 0;
  for (; i < kPumpBatch && win::PeekMessageA(&msg, nullptr, 0, 0, win::PM_REMOVE); ++i) {
    if (msg.message == win::WM_QUIT) {
      // Leave the quit to the program's own loop, with its own exit code.
      win::PostQuitMessage(static_cast<int>(msg.wParam));
      return false;
    }
    win::TranslateMessage(&msg);
    win::DispatchMessageA(&msg);
  }
  if (empty) *empty = i == 0;
  return true;
}

const TOutput kPostedOutput = {
    .Char = [](const TProcess&, std::uint8_t c) { PostChar(c); },
    .Key = [](const TProcess&, std::uint8_t vk) { PostKey(vk); },
    .Unicode = [](const TProcess&, std::uint32_t cp) { SendUnicodeChar(cp); },
    .Decimal = PostDecimal,
    .Wait = [](const TProcess&, std::int32_t ms) { return WaitPumping(ms); },
    .Settle = [](const TProcess&) { return Settle(); },
};

}  // namespace kl
