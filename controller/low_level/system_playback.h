// The system's side of playback (playback.h) on Windows, written once for
// the low-level path's playback thread and the Sequences window's Type it:
// the window in front, the clock, SendInput with the path's tag, and what
// the player has besides. The path's player has its lock, its console
// writer and its stop; Type it has none of them: its waits sleep, and it
// types into no console through the writer.
#pragma once

// The library's headers before the system's: these declare names that
// <windows.h> makes macros of.
#include "controller/low_level/playback.h"

#include <windows.h>

#include <functional>
#include <utility>

#include "controller/low_level/console_writer.h"

namespace klctl {

struct TPlayer {
  CRITICAL_SECTION* Lock = nullptr;        // the path's, or none
  HANDLE Stop = nullptr;                   // set when the path ends: a wait ends with it
  TConsoleWriterClient* Writer = nullptr;  // none: a step for a console is not written
  // Called once per TPlaybackState, the first time the system refuses input.
  std::function<void()> OnRefused;
};

class TSystemPlayback final : public TPlaybackSystem {
 public:
  explicit TSystemPlayback(TPlayer player) : player_(std::move(player)) {}
  void Enter() override;
  void Leave() override;
  TWindow Foreground() override;
  std::uint32_t Now() override;
  bool Send(const std::vector<TKeyInput>& keys) override;
  bool ToConsole(const TStep& step, const std::vector<TConsoleKey>& keys) override;
  bool Wait(std::uint32_t ms) override;
  void Refused() override;

 private:
  TPlayer player_;
};

// The key that types c on the calling thread's keyboard layout (VkKeyScanW).
std::int16_t KeyScanHere(char16_t c);

}  // namespace klctl
