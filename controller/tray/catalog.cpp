#include "controller/tray/catalog.h"

#include <cstdint>
#include <vector>

namespace klctl {
namespace {

TCatalog Current;

constexpr std::uint32_t kMagic = 0x950412DE;

// The word at offset in either byte order; nothing past the end.
bool Word(std::string_view bytes, std::size_t offset, bool swapped, std::uint32_t& out) {
  if (offset > bytes.size() || bytes.size() - offset < 4) return false;
  std::uint32_t w = 0;
  for (int i = 0; i < 4; ++i) {
    const auto byte = static_cast<std::uint8_t>(bytes[offset + (swapped ? 3 - i : i)]);
    w |= static_cast<std::uint32_t>(byte) << (8 * i);
  }
  out = w;
  return true;
}

// String n of the table at offset: its length and place, checked to lie in bytes.
bool StringAt(std::string_view bytes, std::uint32_t table, std::uint32_t n, bool swapped, std::string_view& out) {
  std::uint32_t length = 0, place = 0;
  const std::uint64_t entry = static_cast<std::uint64_t>(table) + 8ull * n;
  if (entry > bytes.size() || !Word(bytes, entry, swapped, length) || !Word(bytes, entry + 4, swapped, place))
    return false;
  if (place > bytes.size() || bytes.size() - place < length) return false;
  out = bytes.substr(place, length);
  return true;
}

}  // namespace

TCatalog ReadCatalog(std::string_view bytes) {
  TCatalog catalog;
  std::uint32_t magic = 0, count = 0, originals = 0, translations = 0;
  if (!Word(bytes, 0, false, magic)) return catalog;
  const bool swapped = magic != kMagic;
  if (swapped && (!Word(bytes, 0, true, magic) || magic != kMagic)) return catalog;
  if (!Word(bytes, 8, swapped, count) || !Word(bytes, 12, swapped, originals) ||
      !Word(bytes, 16, swapped, translations))
    return catalog;
  for (std::uint32_t n = 0; n < count; ++n) {
    std::string_view id, text;
    if (!StringAt(bytes, originals, n, swapped, id) || !StringAt(bytes, translations, n, swapped, text))
      return TCatalog{};
    // The header (the empty id) says who translated; plural forms, whose
    // ids hold a NUL, are not used by the program.
    if (id.empty() || id.find('\0') != std::string_view::npos || text.empty()) continue;
    catalog.Strings.emplace(std::string(id), std::string(text));
  }
  return catalog;
}

void UseCatalog(TCatalog catalog) { Current = std::move(catalog); }

const char* Tr(const char* text) {
  auto found = Current.Strings.find(text);
  return found == Current.Strings.end() ? text : found->second.c_str();
}

std::string Format(std::string_view text, std::initializer_list<std::string_view> arguments) {
  const std::vector<std::string_view> args(arguments);
  std::string out;
  std::size_t next = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%' || i + 1 >= text.size()) {
      out += text[i];
      continue;
    }
    if (text[i + 1] == '%') {
      out += '%';
      ++i;
    } else if (text[i + 1] == 's') {
      if (next < args.size()) out += args[next];
      ++next;
      ++i;
    } else if (text[i + 1] >= '1' && text[i + 1] <= '9' && i + 3 < text.size() && text[i + 2] == '$' &&
               text[i + 3] == 's') {
      const std::size_t n = static_cast<std::size_t>(text[i + 1] - '1');
      if (n < args.size()) out += args[n];
      i += 3;
    } else {
      out += text[i];
    }
  }
  return out;
}

}  // namespace klctl
