// The hint while composing: a small window near the caret (or the mouse,
// where no caret is known) that shows, after each key of a sequence, what
// each next key can give, or after 0 x the code point typed so far. It never takes the focus or a key: it is
// shown without activation, cannot be activated by a click, and goes when
// the sequence ends.
#pragma once

#include <windows.h>

#include <vector>

#include "controller/tray/compose_hint.h"

namespace keyloom {

bool CreateHintWindow(HINSTANCE instance);

// Shows the hint (an empty one: hides it) near the caret of the window in
// front, on the caret's monitor and no wider than its work area.
void ShowHint(const klctl::THint& hint);
void HideHint();

}  // namespace keyloom
