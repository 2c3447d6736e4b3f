// The Sequences window: a search box over the list of what can be typed.
// The list and the search are controller/sequence_list's; this file only
// shows them. Closing the window hides it; its size is kept in a file of its
// own beside the user's settings file.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "controller/config/settings.h"
#include "controller/tray/sequence_list.h"

namespace keyloom {

// Registers the class and creates the window, hidden, at the size kept
// beside settingsFile (window-size.txt), where the window keeps its size when
// it is resized or closed; a size that an older keyloom.exe kept in
// settingsFile's [window] section is moved there first.
HWND CreateSequencesWindow(HINSTANCE instance, const std::string& settingsFile);

// The settings now in force, in the system's code page: the list is
// computed anew from them.
void SetSequences(const klctl::TSettings& settings, const klctl::TCodePage& page);

// Shows the window in front, with the search box focused; atMacros clears
// the search and selects the first macro instead. Enter, a double click or
// Type it types the selected row into the window that was in front before,
// and closes the list.
// fromKeys: opened by keys typed in the window in front (H H, M M), which
// gets the keyboard back when the list is closed.
void ShowSequences(bool atMacros, bool fromKeys);

// Whether the system has refused what Type it typed (into a window above
// Keyloom's rights) since the program started.
bool TypedInputWasRefused();

// Gives the window's texts anew, from the catalog now in use.
void RetitleSequences();

// The rows the list holds now, for the hint while composing.
const std::vector<klctl::TSequenceRow>& SequencesInUse();

// Keyboard navigation inside the window (Tab, Esc, Down from the search box);
// true when msg was handled and must not be dispatched.
bool SequencesKeyMessage(MSG& msg);

}  // namespace keyloom
