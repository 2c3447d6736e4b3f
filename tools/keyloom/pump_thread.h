// A thread of keyloom.exe that pumps messages and runs, between them, the
// calls handed to it, one at a time and in the order given. The library's
// hook lives on one such thread, which is handed only calls that return at
// once (installing and removing the hook): the system runs the hook there
// for the keys of programs that cannot load the library, and waits for it.
// The calls that wait (the low-level path's and the helper's starts and
// stops, a row typed from the Sequences window) run on threads of their
// own, so that neither the hook's thread nor the window's ever blocks.
#pragma once

#include <windows.h>

#include <functional>

namespace keyloom {

struct TPumpThread {
  HANDLE Thread = nullptr;
  DWORD Id = 0;
};

// Starts the thread; false when it could not be started.
bool StartPumpThread(TPumpThread& thread);

// Hands call to the thread. False when it runs no more (the call is then
// dropped).
bool RunOn(const TPumpThread& thread, std::function<void()> call);

// Hands call to the thread and waits for it to return, at most timeoutMs;
// false when it did not return in time or the thread runs no more.
bool RunOnAndWait(const TPumpThread& thread, std::function<void()> call, DWORD timeoutMs);

// Tells the thread to end after the calls handed to it, and waits for that at
// most timeoutMs; a thread that has not ended by then is left running (the
// process's end ends it). The handle is closed either way.
void StopPumpThread(TPumpThread& thread, DWORD timeoutMs);

}  // namespace keyloom
