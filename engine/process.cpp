#include "engine/process.h"

namespace kl {
namespace {

// Constant-initialised: ready before any code of the library runs, with no
// guard on the hook path.
constinit TProcess gProcess;
constinit TKeyTable gKeys;

}  // namespace

TProcess& ThisProcess() { return gProcess; }

// Out of line: the gesture's path pays a test of the pointer, and no call.
[[gnu::noinline]] void RunStartupRest(TProcess& process) {
  const TStartupStep rest = process.StartupRest;
  process.StartupRest = nullptr;  // once, even where the step finds nothing it can open
  rest(process);
}

TKeyTable* KeyTableOf(TProcess& process) {
  if (process.Keys == nullptr && &process == &gProcess) process.Keys = &gKeys;
  return process.Keys;
}

}  // namespace kl
