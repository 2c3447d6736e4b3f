// The console side of the program: its output lines, Ctrl+C and the closing
// of the console, and the commands read from a piped standard input.
#pragma once

#include <windows.h>

#include <string>

namespace klctl {

// Lines end in LF alone and are flushed at once, so that a reader on a pipe
// sees each as it happens.
void SetUpOutput();
void PrintLine(const std::string& line);   // standard output
void PrintError(const std::string& line);  // standard error

// Ctrl+C, Ctrl+Break and the closing of the console post WM_CLOSE to window.
void WatchConsole(HWND window);

// When standard input is a pipe, reads it on a thread of its own: the line
// "quit" posts WM_CLOSE to window, "reload" posts kReloadMessage.
void ReadCommands(HWND window);

// Called once the hook is removed: lets a console close wait for it.
void SignalStopped();

}  // namespace klctl
