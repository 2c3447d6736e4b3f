// The editor of one of the user's own sequences: a small window owned by the
// Sequences window, with the keys (typed into their field), what they type
// (picked in the list's search, or typed), what the sequence would conflict
// with, shown as the keys are typed and before it is saved, and Save, which
// writes it into the user's compose.txt in place. The tray's watch of the
// folder reads the settings again after the save, which makes the list anew.
// The editing is controller/tray/compose_edit's.
#pragma once

#include <windows.h>

#include <string>

#include "controller/config/settings.h"

namespace keyloom {

// Registers the class and creates the editor, hidden, owned by owner.
bool CreateSequenceEditor(HINSTANCE instance, HWND owner);

// Shows the editor for a new sequence (line 0) or for the user's sequence at
// line of settings.OwnComposeFile, its fields filled with keys and types.
void OpenSequenceEditor(const klctl::TSettings& settings, const klctl::TCodePage& page, const std::string& keys,
                        const std::string& types, int line);

// Removes the line of the user's file; false when it cannot be written.
bool DeleteOwnSequence(const std::string& file, int line);

// The editor's keyboard navigation; true when msg was handled.
bool SequenceEditorKeyMessage(MSG& msg);

// Gives the editor's texts anew, from the catalog now in use.
void RetitleSequenceEditor();

}  // namespace keyloom
