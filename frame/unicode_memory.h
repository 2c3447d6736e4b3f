// The Unicode table's block, "Keyloom.Unicode", created or opened at start-up
// beside the first block. It is an extension: when it cannot be had the
// library runs without it and says nothing, so its opening never fails a load.
#pragma once

#include "engine/process.h"

namespace kl {

// Sets process.Unicode to a view of the whole block, or leaves it null, and
// process.UnicodeExtension to the extension behind it where the mapping has
// one. A mapping of that name that another program made smaller than the
// block is not used. Like the first block's, the view and its handle stay
// until the process ends.
void UnicodeMemoryStartup(TProcess& process);

}  // namespace kl
