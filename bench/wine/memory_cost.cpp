// What a process holds once a library is loaded into it, measured in this
// process: MinimalDll.dll first, then Keyloom32.dll, each left loaded.
//
//   image pages          the library's writable pages (data, import table,
//                        ...): each process gets its own copy of such a page
//                        once it writes to it, while the rest of the image is
//                        shared with every other process. Wine does not show
//                        which were written (they stay PAGE_WRITECOPY), so a
//                        page counts as written when it differs from the file
//                        (or, past the file's data, from zeros): a lower
//                        bound, beside all writable pages, the upper bound
//   heap                 the bytes in use in all of the process's heaps, the
//                        loader's records of the module included
//   mapped views         views of shared memory that appeared; Keyloom32's
//                        block is one such view, shared by every process
#include <windows.h>

#include <cstdio>
#include <vector>

#include "bench/wine/bench_programs.h"
#include "bench/wine/timing.h"

namespace klbench {
namespace {

constexpr std::size_t kPage = 4096;

long long HeapBytesInUse() {
  HANDLE heaps[256];
  DWORD count = GetProcessHeaps(256, heaps);
  long long bytes = 0;
  for (DWORD i = 0; i < count && i < 256; ++i) {
    if (!HeapLock(heaps[i])) continue;
    PROCESS_HEAP_ENTRY entry{};
    while (HeapWalk(heaps[i], &entry))
      if (entry.wFlags & PROCESS_HEAP_ENTRY_BUSY) bytes += entry.cbData;
    HeapUnlock(heaps[i]);
  }
  return bytes;
}

struct TView {
  void* Base;
  SIZE_T Size;
};

std::vector<TView> MappedViews() {
  std::vector<TView> views;
  MEMORY_BASIC_INFORMATION info;
  for (char* at = nullptr; VirtualQuery(at, &info, sizeof info) == sizeof info;) {
    if (info.State == MEM_COMMIT && info.Type == MEM_MAPPED) views.push_back({info.BaseAddress, info.RegionSize});
    char* next = static_cast<char*>(info.BaseAddress) + info.RegionSize;
    if (next <= at) break;
    at = next;
  }
  return views;
}

std::vector<char> ReadFile(const std::string& path) {
  std::vector<char> bytes;
  HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return bytes;
  bytes.resize(GetFileSize(file, nullptr));
  DWORD read = 0;
  if (!::ReadFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &read, nullptr)) read = 0;
  bytes.resize(read);
  CloseHandle(file);
  return bytes;
}

// Whether the page at offset of the section differs from what the file holds for it.
bool PageWritten(const char* memory, const IMAGE_SECTION_HEADER& section, std::size_t offset,
                 const std::vector<char>& file) {
  for (std::size_t i = 0; i < kPage; ++i) {
    std::size_t at = offset + i;
    char original = 0;
    if (at < section.SizeOfRawData && section.PointerToRawData + at < file.size())
      original = file[section.PointerToRawData + at];
    if (memory[i] != original) return true;
  }
  return false;
}

struct TFootprint {
  std::size_t ImageSize = 0, ImageWritten = 0, ImageWritable = 0;
  long long Heap = 0;
  std::size_t Views = 0, ViewBytes = 0;
};

bool Measure(const char* name, const std::string& path, TFootprint& f) {
  const std::vector<TView> viewsBefore = MappedViews();
  const long long heapBefore = HeapBytesInUse();
  HMODULE module = LoadLibraryA(path.c_str());
  const long long heapAfter = HeapBytesInUse();
  if (module == nullptr) {
    std::printf("error: cannot load %s (error %lu)\n", path.c_str(), GetLastError());
    return false;
  }
  f.Heap = heapAfter - heapBefore;
  for (const TView& v : MappedViews()) {
    bool seen = false;
    for (const TView& w : viewsBefore) seen = seen || w.Base == v.Base;
    if (!seen) {
      ++f.Views;
      f.ViewBytes += v.Size;
    }
  }

  auto* base = reinterpret_cast<char*>(module);
  auto* nt = reinterpret_cast<IMAGE_NT_HEADERS*>(base + reinterpret_cast<IMAGE_DOS_HEADER*>(base)->e_lfanew);
  f.ImageSize = nt->OptionalHeader.SizeOfImage;
  const std::vector<char> file = ReadFile(path);
  if (file.empty()) return std::printf("error: cannot read %s\n", path.c_str()), false;

  std::printf("  %s: %zu bytes in memory; writable sections, pages written of pages:", name, f.ImageSize);
  const IMAGE_SECTION_HEADER* section = IMAGE_FIRST_SECTION(nt);
  for (WORD i = 0; i < nt->FileHeader.NumberOfSections; ++i, ++section) {
    if (!(section->Characteristics & IMAGE_SCN_MEM_WRITE)) continue;
    std::size_t pages = (section->Misc.VirtualSize + kPage - 1) / kPage, written = 0;
    for (std::size_t p = 0; p < pages; ++p)
      written += PageWritten(base + section->VirtualAddress + p * kPage, *section, p * kPage, file);
    std::printf(" %.8s %zu/%zu", reinterpret_cast<const char*>(section->Name), written, pages);
    f.ImageWritten += written * kPage;
    f.ImageWritable += pages * kPage;
  }
  std::printf("\n");
  return true;
}

}  // namespace

int RunMemory(const TPaths& paths) {
  TFootprint minimal, keyloom;
  std::printf("Memory a process holds once the library is loaded (bytes)\n");
  if (!Measure("MinimalDll.dll", paths.Minimal, minimal) || !Measure("Keyloom32.dll", paths.Keyloom, keyloom))
    return 1;
  std::printf("  %-44s %14s %14s %14s\n", "", "Keyloom32.dll", "MinimalDll.dll", "difference");
  auto row = [](const char* label, long long a, long long b) {
    std::printf("  %-44s %14lld %14lld %14lld\n", label, a, b, a - b);
  };
  row("image pages written (private to the process)", static_cast<long long>(keyloom.ImageWritten),
      static_cast<long long>(minimal.ImageWritten));
  row("  writable image pages in all (at most private)", static_cast<long long>(keyloom.ImageWritable),
      static_cast<long long>(minimal.ImageWritable));
  row("heap in use after the load (private)", keyloom.Heap, minimal.Heap);
  row("private in all", static_cast<long long>(keyloom.ImageWritten) + keyloom.Heap,
      static_cast<long long>(minimal.ImageWritten) + minimal.Heap);
  row("shared memory views mapped (shared by all)", static_cast<long long>(keyloom.ViewBytes),
      static_cast<long long>(minimal.ViewBytes));
  std::printf("  (%zu new view(s) after Keyloom32.dll: the block \"Keyloom\", 11520 bytes in whole pages)\n",
              keyloom.Views);
  const long long keyloomPrivate = static_cast<long long>(keyloom.ImageWritten) + keyloom.Heap;
  const long long minimalPrivate = static_cast<long long>(minimal.ImageWritten) + minimal.Heap;
  const double ratio = static_cast<double>(keyloomPrivate) / static_cast<double>(minimalPrivate);
  std::printf("|wine: private memory per process against MinimalDll.dll|%.2fx (%lld bytes / %lld): heap %lld, "
              "image pages %zu|<= 1.1x|%s\n",
              ratio, keyloomPrivate, minimalPrivate, keyloom.Heap, keyloom.ImageWritten, ratio <= 1.1 ? "met" : "MISSED");
  return 0;
}

}  // namespace klbench
