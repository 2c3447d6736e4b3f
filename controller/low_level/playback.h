// The playback thread's work, over the path's queue (or the steps of Type
// it, typed_macro.h): each step typed into the window it was made for, a macro's pause cut short when that window leaves
// the front or a held-back key has waited too long, the system's refusal of
// input reported once, and a console writer that does not answer in time
// taking the rest of its output with it. The system's side (the lock,
// SendInput, the console writer, the clock) comes through TPlaybackSystem,
// so that the host tests drive the same code as the program.
#pragma once

#include <cstdint>
#include <vector>

#include "controller/low_level/low_level_path.h"

namespace klctl {

// Enter and Leave: the path's lock.
class TPlaybackSystem : public TPathLock {
 public:
  virtual TWindow Foreground() = 0;
  virtual std::uint32_t Now() = 0;  // GetTickCount's milliseconds
  // SendInput: true when the system took every input.
  virtual bool Send(const std::vector<TKeyInput>& inputs) = 0;
  // The console writer, each wait bounded by kWriterWait: true when it
  // wrote the records.
  virtual bool ToConsole(const TStep& step, const std::vector<TConsoleKey>& keys) = 0;
  // Waits up to ms, or until the path stops: false then.
  virtual bool Wait(std::uint32_t ms) = 0;
  // The system refused input; called once per TPlaybackState (once per
  // path, once per row that Type it types).
  virtual void Refused() = 0;
};

struct TPlaybackState {
  bool SaidRefused = false;
};

// Types every step waiting, in order. False when the path is stopping.
bool PlayWaiting(TStepSource& source, TPlaybackSystem& system, TPlaybackState& state, const TKeyScan& keyScan);

}  // namespace klctl
