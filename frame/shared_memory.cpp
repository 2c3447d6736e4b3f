#include "frame/shared_memory.h"

#include <cstdlib>
#include <cstring>

namespace kl {

void* TSharedMemory::operator new(std::size_t size) noexcept { return std::malloc(size); }
void TSharedMemory::operator delete(void* object) noexcept { std::free(object); }

TSharedMemory::~TSharedMemory() { std::free(name_); }

TError TSharedMemory::SetName(const char* name) {
  if (TError e = Close(); e.Failed) return e;
  std::size_t length = name ? std::strlen(name) : 0;
  auto* copy = static_cast<char*>(std::malloc(length + 1));
  if (copy == nullptr) return kOutOfMemory;
  std::memcpy(copy, name ? name : "", length + 1);
  std::free(name_);
  name_ = copy;
  return Open();
}

TError TSharedMemory::SetSize(std::int32_t size) {
  if (TError e = Close(); e.Failed) return e;
  size_ = size;
  return Open();
}

TError TSharedMemory::Open() {
  if (size_ == 0 || Name()[0] == 0) return {};
  mappingHandle_ = win::CreateFileMappingA(win::INVALID_HANDLE_VALUE, nullptr, win::PAGE_READWRITE, 0,
                                           static_cast<win::DWORD>(size_), name_);
  existed_ = win::GetLastError() == win::ERROR_ALREADY_EXISTS;
  if (mappingHandle_ == nullptr) {
    existed_ = false;
    return Fail("TSharedmemory.create handle error");
  }
  // A view of Size bytes, not of whatever the mapping holds: Windows refuses
  // it when the mapping is smaller, as one that another program created
  // under this name can be, so a view is never shorter than its users read.
  view_ = win::MapViewOfFile(mappingHandle_, win::FILE_MAP_WRITE, 0, 0, static_cast<std::uint32_t>(size_));
  if (view_ == nullptr) return Fail("Tfilemapping map view error");
  return {};
}

TError TSharedMemory::Close() {
  existed_ = false;
  if (view_ != nullptr) {
    if (!win::UnmapViewOfFile(view_)) return Fail("TFilemapping unmapview error");
    view_ = nullptr;
  }
  if (mappingHandle_ != nullptr) {
    if (!win::CloseHandle(mappingHandle_)) return Fail("TFileMapping close handle error");
    mappingHandle_ = nullptr;
  }
  return {};
}

}  // namespace kl
