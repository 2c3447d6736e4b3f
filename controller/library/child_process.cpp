#include "controller/library/child_process.h"

#include <cstdint>

#include "controller/library/utf16.h"

namespace klctl {

bool StartChild(const TChildStart& start, PROCESS_INFORMATION& started) {
  // The list of handles to inherit is an attribute of the start: the
  // system then hands the child those alone, whatever else is inheritable.
  std::vector<HANDLE> handles = start.Inherited;
  SIZE_T size = 0;
  InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
  std::vector<std::uint8_t> buffer(size);
  auto* attributes = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(buffer.data());
  if (!InitializeProcThreadAttributeList(attributes, 1, 0, &size)) return false;
  const bool inherits = !handles.empty();
  if (inherits && !UpdateProcThreadAttribute(attributes, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, handles.data(),
                                             handles.size() * sizeof(HANDLE), nullptr, nullptr)) {
    const DWORD error = GetLastError();
    DeleteProcThreadAttributeList(attributes);
    SetLastError(error);
    return false;
  }
  STARTUPINFOEXW info{};
  info.StartupInfo.cb = sizeof info;
  info.lpAttributeList = attributes;
  if (start.StdInput != nullptr || start.StdOutput != nullptr) {
    info.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
    info.StartupInfo.hStdInput = start.StdInput;
    info.StartupInfo.hStdOutput = start.StdOutput;
    info.StartupInfo.hStdError = start.StdOutput;
  }
  const std::wstring program = Utf16FromUtf8(start.Program), folder = Utf16FromUtf8(start.Folder);
  std::wstring command = Utf16FromUtf8(start.Command);
  const bool ok = CreateProcessW(program.c_str(), command.data(), nullptr, nullptr, inherits ? TRUE : FALSE,
                                 start.Flags | EXTENDED_STARTUPINFO_PRESENT, nullptr,
                                 folder.empty() ? nullptr : folder.c_str(), &info.StartupInfo, &started) != 0;
  const DWORD error = GetLastError();
  DeleteProcThreadAttributeList(attributes);
  SetLastError(error);
  return ok;
}

}  // namespace klctl
