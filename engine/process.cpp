#include "engine/process.h"

namespace kl {
namespace {

// Constant-initialised: ready before any code of the library runs, with no
// guard on the hook path.
constinit TProcess gProcess;

}  // namespace

TProcess& ThisProcess() { return gProcess; }

}  // namespace kl
