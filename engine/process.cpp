#include "engine/process.h"

namespace kl {
namespace {

// Constant-initialised: ready before any code of the library runs, with no
// guard on the hook path.
constinit TProcess gProcess;
constinit TKeyTable gKeys;

}  // namespace

TProcess& ThisProcess() { return gProcess; }

TKeyTable* KeyTableOf(TProcess& process) {
  if (process.Keys == nullptr && &process == &gProcess) process.Keys = &gKeys;
  return process.Keys;
}

}  // namespace kl
