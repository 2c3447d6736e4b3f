#include "console.h"

#include <fcntl.h>
#include <io.h>

#include <atomic>
#include <cstdio>
#include <string>

#include "control_window.h"

namespace klctl {
namespace {

std::atomic<HWND> Window{nullptr};
HANDLE Stopped = nullptr;  // set once the hook is removed

void Print(std::FILE* stream, const std::string& line) {
  std::fputs((line + "\n").c_str(), stream);
  std::fflush(stream);
}

// Runs on a thread that the system starts for the event.
BOOL WINAPI OnConsoleEvent(DWORD event) {
  HWND window = Window.load();
  if (window == nullptr) return FALSE;
  PostMessageA(window, WM_CLOSE, 0, 0);
  // For these events the system ends the process as soon as the handler
  // returns, so wait for the main thread to remove the hook first.
  // Without the event (the system had none to give) there is nothing to wait on.
  if (Stopped != nullptr && (event == CTRL_CLOSE_EVENT || event == CTRL_LOGOFF_EVENT || event == CTRL_SHUTDOWN_EVENT))
    WaitForSingleObject(Stopped, 4000);
  return TRUE;
}

void HandleCommand(const std::string& command) {
  if (command.empty()) return;
  if (command == "quit") PostMessageA(Window.load(), WM_CLOSE, 0, 0);
  else if (command == "reload") PostMessageA(Window.load(), kReloadMessage, 0, 0);
  else PrintError("keyloom-ctl: unknown command \"" + command + "\": the commands are quit and reload");
}

DWORD WINAPI ReadCommandLines(void*) {
  HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
  std::string pending;
  char buffer[256];
  DWORD got = 0;
  // The end of input ends the reading only; the program goes on running.
  while (ReadFile(input, buffer, sizeof buffer, &got, nullptr) && got > 0) {
    pending.append(buffer, got);
    for (std::size_t end; (end = pending.find('\n')) != std::string::npos;) {
      std::string line = pending.substr(0, end);
      pending.erase(0, end + 1);
      while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t')) line.pop_back();
      std::size_t first = line.find_first_not_of(" \t");
      HandleCommand(first == std::string::npos ? std::string() : line.substr(first));
    }
  }
  return 0;
}

}  // namespace

void SetUpOutput() {
  _setmode(_fileno(stdout), _O_BINARY);
  _setmode(_fileno(stderr), _O_BINARY);
}

void PrintLine(const std::string& line) { Print(stdout, line); }
void PrintError(const std::string& line) { Print(stderr, line); }

void WatchConsole(HWND window) {
  Window.store(window);
  Stopped = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  SetConsoleCtrlHandler(OnConsoleEvent, TRUE);
}

void ReadCommands(HWND window) {
  Window.store(window);
  DWORD type = GetFileType(GetStdHandle(STD_INPUT_HANDLE));
  if (type != FILE_TYPE_PIPE && type != FILE_TYPE_DISK) return;
  HANDLE thread = CreateThread(nullptr, 0, ReadCommandLines, nullptr, 0, nullptr);
  // Without the reader, quit and reload on the pipe would go unheard: said,
  // so that whoever drives the pipe knows to end the program otherwise.
  if (thread == nullptr) {
    PrintError("keyloom-ctl: the commands on standard input cannot be read (error " + std::to_string(GetLastError()) +
               ")");
    return;
  }
  CloseHandle(thread);
}

void SignalStopped() {
  if (Stopped != nullptr) SetEvent(Stopped);
}

}  // namespace klctl
