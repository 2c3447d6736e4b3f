// The hint while composing: a small window near the caret (or the mouse,
// where no caret is known) that shows, after the first key of a sequence,
// what each next key can give. It never takes the focus or a key: it is
// shown without activation, cannot be activated by a click, and goes when
// the sequence ends.
#pragma once

#include <windows.h>

#include <vector>

#include "controller/tray/compose_hint.h"

namespace keyloom {

bool CreateHintWindow(HINSTANCE instance);

// Shows entries (nothing: hides the hint) near the caret of the window in
// front.
void ShowHint(const std::vector<klctl::THintEntry>& entries);
void HideHint();

}  // namespace keyloom
