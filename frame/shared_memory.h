// One named block of memory backed by the paging file, shared by every
// process that opens the same name. One object holds one read/write view.
#pragma once

#include <cstddef>
#include <cstdint>

#include "frame/error.h"
#include "platform/win32_api.h"

namespace kl {

class TSharedMemory {
 public:
  TSharedMemory() = default;
  TSharedMemory(const TSharedMemory&) = delete;
  TSharedMemory& operator=(const TSharedMemory&) = delete;
  // Releases the object and its copy of the name only: an open view and
  // mapping stay in the process until it ends.
  ~TSharedMemory();

  // Taken from the C heap, without the C++ runtime's throwing allocation:
  // new gives null when memory is short.
  static void* operator new(std::size_t size) noexcept;
  static void operator delete(void* object) noexcept;

  // Each setter closes, stores the value, then opens when both a size and a
  // name are set. The first failure ends the setter and is its result, with
  // a fixed message (none when the copy of the name finds no memory). The
  // view covers Size bytes: a mapping of the name that is smaller, made so by
  // the program that created it, fails as a view that cannot be mapped.
  TError SetName(const char* name);
  TError SetSize(std::int32_t size);

  win::HANDLE MappingHandle() const { return mappingHandle_; }
  void* View() const { return view_; }
  std::int32_t Size() const { return size_; }
  bool Existed() const { return existed_; }
  const char* Name() const { return name_ ? name_ : ""; }

 private:
  TError Open();
  TError Close();

  win::HANDLE mappingHandle_ = nullptr;
  void* view_ = nullptr;
  std::int32_t size_ = 0;
  bool existed_ = false;
  char* name_ = nullptr;  // owned copy; null or empty: no name set
};

}  // namespace kl
