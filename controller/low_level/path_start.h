// The low-level path's start, in an order that leaves nothing running when
// a part of it fails: the events first (no thread is started without them),
// then the path's state, then its threads one by one, then the hook
// thread's word on the hook. A failure is reported with the error of the
// call that failed, read on the thread where it failed and before any other
// call could set another. The system's side comes through TPathStarter, so
// that the host tests drive the same order as the program.
#pragma once

#include <cstdint>
#include <string>

namespace klctl {

class TPathStarter {
 public:
  enum TThread : std::uint8_t { tPlayback, tNotifier, tClassifier, tHook };
  virtual ~TPathStarter() = default;
  // The path's events (CreateEventW); false at the first that the system
  // could not make, with its error in LastError.
  virtual bool MakeEvents() = 0;
  // The path's state, and its place as the program's running path.
  virtual void MakePath() = 0;
  // CreateThread; false with its error in LastError.
  virtual bool StartThread(TThread thread) = 0;
  // Waits until the hook thread has tried to install the hook: true when it
  // is installed, false with the hook thread's error in HookError.
  virtual bool AwaitHook() = 0;
  virtual std::uint32_t LastError() = 0;  // GetLastError on the calling thread
  virtual std::uint32_t HookError() = 0;
  // Ends every thread started and lets go of the path, which then runs no
  // more.
  virtual void Stop() = 0;
};

// Starts the path; false with the reason in error, and nothing left running.
bool StartPath(TPathStarter& starter, std::string& error);

}  // namespace klctl
