#include "controller/library/integrity.h"

namespace klctl {

bool RunsAboveShell(std::optional<std::uint32_t> own, std::optional<std::uint32_t> shell) {
  return own && shell && *own > *shell;
}

}  // namespace klctl
