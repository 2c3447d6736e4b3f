#include "frame/shared_memory.h"

#include <cstring>

#include "frame/exception.h"

namespace kl {

TSharedMemory::~TSharedMemory() { delete[] name_; }

void TSharedMemory::SetName(const char* name) {
  Close();
  std::size_t length = name ? std::strlen(name) : 0;
  char* copy = new char[length + 1];
  std::memcpy(copy, name ? name : "", length + 1);
  delete[] name_;
  name_ = copy;
  Open();
}

void TSharedMemory::SetSize(std::int32_t size) {
  Close();
  size_ = size;
  Open();
}

void TSharedMemory::Open() {
  if (size_ == 0 || Name()[0] == 0) return;
  mappingHandle_ = win::CreateFileMappingA(win::INVALID_HANDLE_VALUE, nullptr, win::PAGE_READWRITE, 0,
                                           static_cast<win::DWORD>(size_), name_);
  existed_ = win::GetLastError() == win::ERROR_ALREADY_EXISTS;
  if (mappingHandle_ == nullptr) {
    existed_ = false;
    Raise("TSharedmemory.create handle error");
  }
  view_ = win::MapViewOfFile(mappingHandle_, win::FILE_MAP_WRITE, 0, 0, 0);
  if (view_ == nullptr) Raise("Tfilemapping map view error");
}

void TSharedMemory::Close() {
  existed_ = false;
  if (view_ != nullptr) {
    if (!win::UnmapViewOfFile(view_)) Raise("TFilemapping unmapview error");
    view_ = nullptr;
  }
  if (mappingHandle_ != nullptr) {
    if (!win::CloseHandle(mappingHandle_)) Raise("TFileMapping close handle error");
    mappingHandle_ = nullptr;
  }
}

}  // namespace kl
