// The console writer: keyloom-ctl.exe --console-writer, a child process that
// attaches to a console and writes key records into its input (a console
// takes no posted characters and, under Wine, no SendInput Unicode). The
// playback thread talks to it over a pipe; every wait on it is bounded by
// kWriterWait, and a writer that does not answer in time is ended and
// started again for the next request.
#pragma once

// The library's headers before the system's: these declare names that
// <windows.h> makes macros of.
#include "controller/low_level/low_level_path.h"

#include <windows.h>

#include <string>
#include <vector>

namespace klctl {

class TConsoleWriterClient {
 public:
  explicit TConsoleWriterClient(std::string program) : program_(std::move(program)) {}
  ~TConsoleWriterClient() { Close(); }
  TConsoleWriterClient(const TConsoleWriterClient&) = delete;
  TConsoleWriterClient& operator=(const TConsoleWriterClient&) = delete;

  // Writes the records into the console whose window and host are given, and
  // waits (bounded) for the writer's answer, so that what follows goes after
  // them. False when they were not written.
  bool Write(HWND window, DWORD host, const std::vector<TConsoleKey>& keys);
  void Close();

 private:
  bool Start();
  bool Transfer(bool write, void* buffer, DWORD size);

  std::string program_;
  HANDLE process_ = nullptr;
  HANDLE pipe_ = nullptr;   // our end, overlapped
  HANDLE event_ = nullptr;  // the overlapped operations' event
};

}  // namespace klctl
