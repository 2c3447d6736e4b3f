#include "frame/unicode_memory.h"

namespace kl {

void UnicodeMemoryStartup(TProcess& process) {
  win::HANDLE mapping = win::CreateFileMappingA(win::INVALID_HANDLE_VALUE, nullptr, win::PAGE_READWRITE, 0,
                                                kUnicodeMappingSize, kUnicodeBlockName);
  if (mapping == nullptr) return;
  // The view's size is given: Windows refuses it when the mapping is smaller,
  // as one created under this name by another program could be, and as one
  // that a library older than the extension made is: that one's block is
  // taken alone.
  void* view = win::MapViewOfFile(mapping, win::FILE_MAP_WRITE, 0, 0, kUnicodeMappingSize);
  const bool extended = view != nullptr;
  if (!extended) view = win::MapViewOfFile(mapping, win::FILE_MAP_WRITE, 0, 0, sizeof(TUnicodeBlock));
  if (view == nullptr) {
    win::CloseHandle(mapping);
    return;
  }
  process.Unicode = static_cast<TUnicodeBlock*>(view);
  if (extended)
    process.UnicodeExtension = reinterpret_cast<TUnicodeExtension*>(static_cast<std::uint8_t*>(view) + kUnicodeBlockSize);
}

}  // namespace kl
