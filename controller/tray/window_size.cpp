#include "controller/tray/window_size.h"

#include <vector>

#include "controller/config/ascii_case.h"
#include "controller/config/code_page.h"

namespace klctl {
namespace {

constexpr char kSection[] = "window";
constexpr char kKey[] = "sequencessize";

bool Blank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

// A line of the text, by offsets: [Begin, End), End past its \n.
struct TLine {
  enum class TKind { kBlank, kHeader, kEntry, kOther } Kind = TKind::kOther;  // kBlank: a comment too; kOther: broken
  std::size_t Begin = 0, End = 0;
  std::size_t ValueBegin = 0, ValueEnd = 0;  // an entry's value, without the spaces around it
  std::string Name;                          // a header's section or an entry's key, in lower case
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
    const std::string_view trimmed = text.substr(first, last - first);
    if (trimmed.empty() || trimmed.front() == ';' || trimmed.front() == '#') {
      line.Kind = TLine::TKind::kBlank;
    } else if (trimmed.size() >= 2 && trimmed.front() == '[' && trimmed.back() == ']') {
      std::string_view name = trimmed.substr(1, trimmed.size() - 2);
      while (!name.empty() && Blank(name.front())) name.remove_prefix(1);
      while (!name.empty() && Blank(name.back())) name.remove_suffix(1);
      line.Kind = TLine::TKind::kHeader;
      line.Name = Lower(name);
    } else if (trimmed.find('=') != std::string_view::npos) {
      std::size_t equals = first + trimmed.find('='), nameEnd = equals;
      while (nameEnd > first && Blank(text[nameEnd - 1])) --nameEnd;
      line.Kind = TLine::TKind::kEntry;
      line.Name = Lower(text.substr(first, nameEnd - first));
      line.ValueBegin = equals + 1;
      while (line.ValueBegin < last && Blank(text[line.ValueBegin])) ++line.ValueBegin;
      line.ValueEnd = last;
    }
    lines.push_back(std::move(line));
    start = end;
  }
  return lines;
}

bool IsWindowHeader(const TLine& line) { return line.Kind == TLine::TKind::kHeader && line.Name == kSection; }

// The first SequencesSize line of a [window] section, or nothing.
const TLine* SizeLine(const std::vector<TLine>& lines) {
  bool inWindow = false;
  for (const TLine& line : lines) {
    if (line.Kind == TLine::TKind::kHeader) inWindow = IsWindowHeader(line);
    if (inWindow && line.Kind == TLine::TKind::kEntry && line.Name == kKey) return &line;
  }
  return nullptr;
}

std::optional<int> Number(std::string_view digits) {
  if (digits.empty() || digits.size() > 5) return std::nullopt;
  int n = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return std::nullopt;
    n = n * 10 + (c - '0');
  }
  return n;
}

std::string ValueOf(TWindowSize size) { return std::to_string(size.Width) + "x" + std::to_string(size.Height); }

// The mark of a UTF-8 file stays in front of everything.
std::string_view MarkOf(std::string_view text) { return text.substr(0, text.size() - WithoutMark(text).size()); }

}  // namespace

bool IsKeptSize(TWindowSize size) {
  return size.Width >= 200 && size.Width < 10000 && size.Height >= 150 && size.Height < 10000;
}

std::optional<TWindowSize> SequencesSizeIn(std::string_view text) {
  text = WithoutMark(text);
  const std::vector<TLine> lines = Lines(text);
  const TLine* line = SizeLine(lines);
  if (line == nullptr) return std::nullopt;
  const std::string_view value = text.substr(line->ValueBegin, line->ValueEnd - line->ValueBegin);
  const std::size_t x = value.find_first_of("xX");
  if (x == std::string_view::npos) return std::nullopt;
  const std::optional<int> width = Number(value.substr(0, x)), height = Number(value.substr(x + 1));
  if (!width || !height || !IsKeptSize({*width, *height})) return std::nullopt;
  return TWindowSize{*width, *height};
}

std::string WithSequencesSize(std::string_view text, TWindowSize size) {
  const std::string_view mark = MarkOf(text);
  const std::string_view body = text.substr(mark.size());
  const std::string eol = body.find("\r\n") != std::string_view::npos ? "\r\n" : "\n";
  const std::string entry = "SequencesSize=" + ValueOf(size);
  const std::vector<TLine> lines = Lines(body);
  std::string out(mark);
  if (const TLine* line = SizeLine(lines)) {
    out.append(body.substr(0, line->ValueBegin)).append(ValueOf(size)).append(body.substr(line->ValueEnd));
    return out;
  }
  for (const TLine& line : lines) {
    if (!IsWindowHeader(line)) continue;
    out.append(body.substr(0, line.End));
    if (out.empty() || out.back() != '\n') out += eol;
    out.append(entry).append(eol).append(body.substr(line.End));
    return out;
  }
  out.append(body);
  if (!body.empty()) {
    if (body.back() != '\n') out += eol;
    // One blank line before the section, unless the file ends with one.
    if (body.substr(lines.back().Begin).find_first_not_of(" \t\r\n") != std::string_view::npos) out += eol;
  }
  out.append("; keyloom.exe keeps the size of its Sequences window here.").append(eol);
  out.append("[window]").append(eol).append(entry).append(eol);
  return out;
}

std::string WithoutWindowSection(std::string_view text) {
  const std::string_view mark = MarkOf(text);
  const std::string_view body = text.substr(mark.size());
  std::string out(mark);
  std::size_t pending = std::string::npos;  // where the comments and blank lines above the next line begin
  bool inWindow = false;
  for (const TLine& line : Lines(body)) {
    if (line.Kind == TLine::TKind::kHeader) inWindow = IsWindowHeader(line);
    if (inWindow) {
      pending = std::string::npos;
      continue;
    }
    if (line.Kind == TLine::TKind::kBlank) {
      if (pending == std::string::npos) pending = line.Begin;
      continue;
    }
    if (pending != std::string::npos) out.append(body.substr(pending, line.Begin - pending));
    pending = std::string::npos;
    out.append(body.substr(line.Begin, line.End - line.Begin));
  }
  if (pending != std::string::npos && !inWindow) out.append(body.substr(pending));
  while (out.size() > mark.size() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
  return out;
}

}  // namespace klctl
