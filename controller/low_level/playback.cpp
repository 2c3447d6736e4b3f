#include "controller/low_level/playback.h"

namespace klctl {
namespace {

// A macro's pause in slices, each ending with a look at the window in front
// and at the keys held back behind it.
bool Pause(TStepSource& source, TPlaybackSystem& system, const TStep& step) {
  const std::uint32_t start = system.Now();
  for (;;) {
    const std::uint32_t now = system.Now();
    const std::uint32_t spent = now - start;
    if (spent >= step.Value) return true;
    system.Enter();
    const bool still = source.StillFor(step, system.Foreground(), now);
    if (!still) source.DropOutput();
    system.Leave();
    if (!still) return true;
    const std::uint32_t left = step.Value - spent;
    if (!system.Wait(left < kPauseSlice ? left : kPauseSlice)) return false;
  }
}

}  // namespace

bool PlayWaiting(TStepSource& source, TPlaybackSystem& system, TPlaybackState& state, const TKeyScan& keyScan) {
  // Once the writer has not answered, the user's keys for a console go to
  // the system until the queue is empty: one bounded wait, not one a key.
  bool writerFailed = false;
  for (;;) {
    TStep step;
    system.Enter();
    const bool took = source.TakeStep(step, system.Foreground(), system.Now());
    system.Leave();
    if (!took) return true;
    bool typed = true;
    if (step.Kind == TStep::sPause) {
      if (!Pause(source, system, step)) return false;
    } else if (step.Console) {
      const bool replay = step.Kind == TStep::sReplay;
      typed = !(replay && writerFailed) && system.ToConsole(step, ConsoleKeysOf(step));
      writerFailed = writerFailed || !typed;
      // A key of the user's that the writer did not take goes to the
      // system instead: late, but not lost.
      if (!typed && replay) {
        typed = system.Send(InputsOf(step, keyScan));
        system.Enter();
        source.ReplayedToSystem(step);
        system.Leave();
      }
    } else {
      const std::vector<TKeyInput> inputs = InputsOf(step, keyScan);
      typed = inputs.empty() || system.Send(inputs);
      if (!typed && !state.SaidRefused) {
        state.SaidRefused = true;
        system.Refused();
      }
    }
    system.Enter();
    // What could not be typed takes the rest of its output along: typing
    // on after a gap would put the characters out of their order.
    if (!typed && step.Kind != TStep::sReplay) source.DropOutput();
    source.StepDone();
    system.Leave();
  }
}

}  // namespace klctl
