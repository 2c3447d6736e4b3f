// Whether this process is one that the user cannot fix: an AppContainer (a
// Store or packaged app) or a program below medium integrity (a sandboxed
// reader or browser). Such a process may be refused the shared block, which a
// program of the user's own level created, at every load.
#pragma once

namespace kl {

// Read from this process's own token. A token or a piece of it that cannot be
// read counts as no sandbox.
bool RunsSandboxed();

}  // namespace kl
