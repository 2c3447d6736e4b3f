#include "frame/sandbox.h"

#include "frame/token.h"
#include "platform/win32_api.h"

namespace kl {

bool RunsSandboxed() {
  void* const self = win::GetCurrentProcess();
  if (IsAppContainer(self)) return true;
  const std::optional<std::uint32_t> level = IntegrityOf(self);
  return level && *level < win::SECURITY_MANDATORY_MEDIUM_RID;
}

}  // namespace kl
