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
// Taken with one exchange: two threads of a program that meet the first
// gesture key at once run the rest once between them.
[[gnu::noinline]] void RunStartupRest(TProcess& process) {
  const TStartupStep rest = __atomic_exchange_n(&process.StartupRest, nullptr, __ATOMIC_ACQ_REL);
  if (rest != nullptr) rest(process);  // once, even where the step finds nothing it can open
}

TKeyTable* KeyTableOf(TProcess& process) {
  if (process.Keys == nullptr && &process == &gProcess) process.Keys = &gKeys;
  return process.Keys;
}

}  // namespace kl
