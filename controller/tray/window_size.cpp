#include "controller/tray/window_size.h"

#include <vector>

#include "controller/config/ascii_case.h"
#include "controller/config/code_page.h"

namespace klctl {
namespace {

constexpr char kSection[] = "window";
constexpr char kKey[] = "sequencessize";
constexpr std::string_view kOldComment = "; keyloom.exe keeps the size of its Sequences window here.";

bool Blank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

// A line of the text, by offsets: [Begin, End), End past its \n.
struct TLine {
  enum class TKind { kBlank, kComment, kHeader, kEntry, kOther } Kind = TKind::kOther;  // kOther: broken
  std::size_t Begin = 0, End = 0;
  std::string_view Trimmed;
  std::string_view Value;  // an entry's value, without the spaces around it
  std::string Name;        // a header's section or an entry's key, in lower case
};

// The lines as the settings reader splits and trims them.
std::vector<TLine> Lines(std::string_view text) {
  std::vector<TLine> lines;
  for (std::size_t start = 0; start < text.size();) {
    std::size_t end = text.find('\n', start);
    end = end == std::string_view::npos ? text.size() : end + 1;
    TLine line;
    line.Begin = start;
    line.End = end;
    std::size_t first = start, last = end;
    while (first < last && Blank(text[first])) ++first;
    while (last > first && (Blank(text[last - 1]) || text[last - 1] == '\n')) --last;
    const std::string_view trimmed = line.Trimmed = text.substr(first, last - first);
    if (trimmed.empty()) {
      line.Kind = TLine::TKind::kBlank;
    } else if (trimmed.front() == ';' || trimmed.front() == '#') {
      line.Kind = TLine::TKind::kComment;
    } else if (trimmed.size() >= 2 && trimmed.front() == '[' && trimmed.back() == ']') {
      std::string_view name = trimmed.substr(1, trimmed.size() - 2);
      while (!name.empty() && Blank(name.front())) name.remove_prefix(1);
      while (!name.empty() && Blank(name.back())) name.remove_suffix(1);
      line.Kind = TLine::TKind::kHeader;
      line.Name = Lower(name);
    } else if (const std::size_t equals = trimmed.find('='); equals != std::string_view::npos) {
      std::string_view name = trimmed.substr(0, equals), value = trimmed.substr(equals + 1);
      while (!name.empty() && Blank(name.back())) name.remove_suffix(1);
      while (!value.empty() && Blank(value.front())) value.remove_prefix(1);
      line.Kind = TLine::TKind::kEntry;
      line.Name = Lower(name);
      line.Value = value;
    }
    lines.push_back(std::move(line));
    start = end;
  }
  return lines;
}

bool IsSizeLine(const TLine& line) { return line.Kind == TLine::TKind::kEntry && line.Name == kKey; }

std::optional<int> Number(std::string_view digits) {
  if (digits.empty() || digits.size() > 5) return std::nullopt;
  int n = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return std::nullopt;
    n = n * 10 + (c - '0');
  }
  return n;
}

std::optional<TWindowSize> SizeOf(std::string_view value) {
  const std::size_t x = value.find_first_of("xX");
  if (x == std::string_view::npos) return std::nullopt;
  const std::optional<int> width = Number(value.substr(0, x)), height = Number(value.substr(x + 1));
  if (!width || !height || !IsKeptSize({*width, *height})) return std::nullopt;
  return TWindowSize{*width, *height};
}

}  // namespace

bool IsKeptSize(TWindowSize size) {
  return size.Width >= 200 && size.Width < 10000 && size.Height >= 150 && size.Height < 10000;
}

std::string WindowSizePath(std::string_view settingsPath) {
  const std::size_t slash = settingsPath.find_last_of("\\/");
  return std::string(slash == std::string_view::npos ? std::string_view() : settingsPath.substr(0, slash + 1)) +
         kWindowSizeFile;
}

std::optional<TWindowSize> SizeIn(std::string_view sizeFile) {
  for (const TLine& line : Lines(WithoutMark(sizeFile)))
    if (IsSizeLine(line)) return SizeOf(line.Value);
  return std::nullopt;
}

std::string SizeFileText(TWindowSize size) {
  return "; keyloom.exe keeps the size of its Sequences window here, at 96 DPI.\r\nSequencesSize=" +
         std::to_string(size.Width) + "x" + std::to_string(size.Height) + "\r\n";
}

std::optional<TMovedSize> WithoutOldWindowSize(std::string_view settings) {
  const std::string_view body = WithoutMark(settings);
  const std::string_view mark = settings.substr(0, settings.size() - body.size());
  const std::vector<TLine> lines = Lines(body);
  std::vector<bool> dropped(lines.size(), false);
  std::optional<TWindowSize> size;
  bool found = false;
  for (std::size_t header = 0; header < lines.size(); ++header) {
    if (lines[header].Kind != TLine::TKind::kHeader || lines[header].Name != kSection) continue;
    std::size_t end = header + 1;
    bool onlySize = true;
    for (; end < lines.size() && lines[end].Kind != TLine::TKind::kHeader; ++end) {
      const TLine& line = lines[end];
      if (IsSizeLine(line)) {
        if (!found) size = SizeOf(line.Value);  // the first one counts, as the older program read it
        found = true;
        dropped[end] = true;
      } else if (line.Kind != TLine::TKind::kBlank && line.Kind != TLine::TKind::kComment) {
        onlySize = false;
      }
    }
    if (!onlySize) continue;
    dropped[header] = true;
    if (header > 0 && lines[header - 1].Kind == TLine::TKind::kComment && lines[header - 1].Trimmed == kOldComment) {
      dropped[header - 1] = true;
      if (header > 1 && lines[header - 2].Kind == TLine::TKind::kBlank) dropped[header - 2] = true;
    }
  }
  if (!found) return std::nullopt;
  TMovedSize moved{size, std::string(mark)};
  for (std::size_t i = 0; i < lines.size(); ++i)
    if (!dropped[i]) moved.Settings.append(body.substr(lines[i].Begin, lines[i].End - lines[i].Begin));
  return moved;
}

}  // namespace klctl
