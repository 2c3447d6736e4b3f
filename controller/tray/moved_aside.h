// Files moved aside: the installer cannot overwrite or delete a library that
// a program still has loaded, so it renames it to NAME.N.old in the program
// folder (N a number, 1 to 99) and leaves it to be deleted once nothing
// holds it. keyloom.exe deletes such files from its folder when it starts.
#pragma once

#include <string_view>

namespace klctl {

// Whether a file name (no folder) is one the installer gives a file it moved
// aside: something, a dot, a number, ".old" (in any letter case).
bool IsMovedAsideName(std::string_view name);

}  // namespace klctl
