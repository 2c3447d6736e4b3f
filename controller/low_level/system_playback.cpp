#include "controller/low_level/system_playback.h"

#include "controller/low_level/send_input.h"

namespace klctl {

void TSystemPlayback::Enter() {
  if (player_.Lock != nullptr) EnterCriticalSection(player_.Lock);
}

void TSystemPlayback::Leave() {
  if (player_.Lock != nullptr) LeaveCriticalSection(player_.Lock);
}

TWindow TSystemPlayback::Foreground() { return reinterpret_cast<TWindow>(GetForegroundWindow()); }

std::uint32_t TSystemPlayback::Now() { return GetTickCount(); }

bool TSystemPlayback::Send(const std::vector<TKeyInput>& keys) { return SendKeyInputs(keys); }

bool TSystemPlayback::ToConsole(const TStep& step, const std::vector<TConsoleKey>& keys) {
  return player_.Writer != nullptr && player_.Writer->Write(reinterpret_cast<HWND>(step.Window), step.ProcessId, keys);
}

bool TSystemPlayback::Wait(std::uint32_t ms) {
  if (player_.Stop == nullptr) {
    Sleep(ms);
    return true;
  }
  return WaitForSingleObject(player_.Stop, ms) != WAIT_OBJECT_0;
}

void TSystemPlayback::Refused() {
  if (player_.OnRefused) player_.OnRefused();
}

std::int16_t KeyScanHere(char16_t c) { return VkKeyScanW(static_cast<wchar_t>(c)); }

}  // namespace klctl
