// The path's key inputs handed to the system: what the playback thread and
// the Sequences window's Type it type into the window in front.
#pragma once

#include <vector>

#include "controller/low_level/low_level_path.h"

namespace klctl {

// SendInput of keys in one call, so that nothing the user types comes
// between them and a surrogate pair's halves arrive together; each is
// tagged kInjectedTag, which the path's own hook hands on. True when the
// system took every one.
bool SendKeyInputs(const std::vector<TKeyInput>& keys);

}  // namespace klctl
