// keyloom-table: checks translation tables, and makes them from Compose files.
//
// Exit status: 0 clean, 1 problems found (check) or lines not read
// (from-compose), 2 unreadable input or wrong arguments.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "tools/keyloom-table/checker.h"
#include "tools/keyloom-table/read_file.h"

#if !defined(KEYLOOM_TABLE_CHECK_ONLY)
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <exception>

#include "tools/keyloom-table/compose_file.h"
#include "tools/keyloom-table/generator.h"
#endif

namespace kl::table {
namespace {

constexpr int kClean = 0, kFound = 1, kUnusable = 2;

const char kUsage[] =
    "usage: keyloom-table check FILE [--reversed] [--ignore-case]\n"
    "       keyloom-table from-compose COMPOSE-FILE [--reversed] [--ignore-case] [--max N]\n"
    "                    [--no-ascii-results] [--output FILE]\n";

int Usage(const std::string& why) {
  std::fprintf(stderr, "keyloom-table: %s\n%s", why.c_str(), kUsage);
  return kUnusable;
}

struct TArguments {
  std::string Command, Input, Output;
  TLookupOptions Options;
  int Max = kTextMax;
  bool AsciiResults = true;
  std::string Error;
};

TArguments Parse(int argc, char** argv) {
  TArguments a;
  std::vector<std::string_view> positional;
  for (int i = 1; i < argc; ++i) {
    std::string_view arg = argv[i];
    if (arg == "--reversed") {
      a.Options.AllowReversed = true;
    } else if (arg == "--ignore-case") {
      a.Options.IgnoreCase = true;
    } else if (arg == "--no-ascii-results") {
      a.AsciiResults = false;
    } else if (arg == "--max" || arg == "--output" || arg == "-o") {
      if (i + 1 >= argc) {
        a.Error = std::string(arg) + " needs a value";
        return a;
      }
      std::string value = argv[++i];
      if (arg == "--max") {
        char* end = nullptr;
        long max = std::strtol(value.c_str(), &end, 10);
        if (value.empty() || *end || max < kEntrySize || max > kTextMax) {
          a.Error = "--max takes a number of characters from " + std::to_string(kEntrySize) + " to " +
                    std::to_string(kTextMax);
          return a;
        }
        a.Max = static_cast<int>(max);
      } else {
        a.Output = value;
      }
    } else if (arg.size() > 1 && arg[0] == '-') {
      a.Error = "unknown option " + std::string(arg);
      return a;
    } else {
      positional.push_back(arg);
    }
  }
  if (positional.size() != 2) {
    a.Error = positional.empty() ? "no command" : "a command and one file are expected";
    return a;
  }
  a.Command = positional[0];
  a.Input = positional[1];
  if (a.Command == "check" && (a.Max != kTextMax || !a.Output.empty() || !a.AsciiResults))
    a.Error = "check takes no --max, --output or --no-ascii-results";
  return a;
}

std::string Count(std::size_t n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

// Line and column (both from 1) of a byte offset.
std::pair<int, int> Where(std::string_view bytes, int offset) {
  int line = 1, column = 1;
  for (int i = 0; i < offset && i < static_cast<int>(bytes.size()); ++i) {
    if (bytes[i] == '\n') {
      ++line;
      column = 1;
    } else {
      ++column;
    }
  }
  return {line, column};
}

int Check(const TArguments& a) {
  std::string error;
  auto bytes = ReadWholeFile(a.Input, error);
  if (!bytes) {
    std::fprintf(stderr, "keyloom-table: cannot read %s: %s\n", a.Input.c_str(), error.c_str());
    return kUnusable;
  }
  TCheckReport report = CheckTable(*bytes, a.Options);
  for (const TFinding& f : report.Findings) {
    auto [line, column] = Where(*bytes, f.Offset);
    std::printf("%s:%d:%d: %s%s\n", a.Input.c_str(), line, column, f.Problem ? "" : "note: ", f.Message.c_str());
  }
  std::printf("%s: %s, %s, %s (%s)\n", a.Input.c_str(), Count(report.Entries, "entry", "entries").c_str(),
              Count(report.Problems, "problem", "problems").c_str(), Count(report.Notes, "note", "notes").c_str(),
              a.Options.AllowReversed && a.Options.IgnoreCase ? "--reversed --ignore-case"
              : a.Options.AllowReversed                        ? "--reversed"
              : a.Options.IgnoreCase                           ? "--ignore-case"
                                                               : "plain lookup");
  return report.Problems ? kFound : kClean;
}

#if defined(KEYLOOM_TABLE_CHECK_ONLY)
int FromCompose(const TArguments&) {
  std::fprintf(stderr, "keyloom-table: from-compose is not part of this build; it needs libxkbcommon and iconv "
                       "(use the host build)\n");
  return kUnusable;
}
#else
constexpr int kDiagnosticsShown = 20;

bool WriteAtomically(const std::string& path, const std::string& text, std::string& error) {
  std::string temporary = path + ".tmp" + std::to_string(getpid());
  std::FILE* f = std::fopen(temporary.c_str(), "wb");
  if (!f) {
    error = std::strerror(errno);
    return false;
  }
  bool ok = std::fwrite(text.data(), 1, text.size(), f) == text.size();
  ok = std::fclose(f) == 0 && ok;
  if (ok && std::rename(temporary.c_str(), path.c_str()) == 0) return true;
  error = std::strerror(errno);
  std::remove(temporary.c_str());
  return false;
}

int FromCompose(const TArguments& a) {
  TComposeFile file = ReadComposeFile(a.Input);
  int shown = 0;
  for (const TDiagnostic& d : file.Diagnostics) {
    if (++shown > kDiagnosticsShown) continue;
    if (d.Line > 0)
      std::fprintf(stderr, "%s:%d: %s\n", d.File.c_str(), d.Line, d.Reason.c_str());
    else
      std::fprintf(stderr, "keyloom-table: %s: %s\n", d.File.c_str(), d.Reason.c_str());
  }
  if (shown > kDiagnosticsShown)
    std::fprintf(stderr, "keyloom-table: %d more lines not read\n", shown - kDiagnosticsShown);
  if (!file.Readable) return kUnusable;

  TQualified qualified = Qualify(file, {a.AsciiResults});
  TGenerated table;
  try {
    table = Generate(qualified.Candidates, a.Options, a.Max);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "keyloom-table: internal fault, nothing written: %s\n", e.what());
    return kUnusable;
  }

  if (a.Output.empty()) {
    std::fwrite(table.Text.data(), 1, table.Text.size(), stdout);
    std::fflush(stdout);
  } else if (std::string error; !WriteAtomically(a.Output, table.Text, error)) {
    std::fprintf(stderr, "keyloom-table: cannot write %s: %s\n", a.Output.c_str(), error.c_str());
    return kUnusable;
  }

  int twoKey = static_cast<int>(file.Pairs.size()) + file.Replaced;
  std::fprintf(stderr, "read %s from %s, %d of them the compose key and two more keys\n",
               Count(file.SequencesRead, "sequence", "sequences").c_str(), Count(file.Files, "file", "files").c_str(),
               twoKey);
  std::fprintf(stderr, "qualified %zu:\n", qualified.Candidates.size());
  if (file.Replaced) std::fprintf(stderr, "  not qualified, replaced by a later line: %d\n", file.Replaced);
  for (const auto& [why, count] : qualified.Rejected)
    std::fprintf(stderr, "  not qualified, %s: %d\n", why.c_str(), count);
  std::fprintf(stderr, "kept %d in %s (%s of at most %d)", table.Kept,
               Count(table.Text.size() / kEntrySize, "entry", "entries").c_str(),
               Count(table.Text.size(), "character", "characters").c_str(), a.Max);
  if (table.DroppedAtLimit || table.DroppedInConflict)
    std::fprintf(stderr, "; dropped %d for want of room, %d in conflict", table.DroppedAtLimit,
                 table.DroppedInConflict);
  std::fprintf(stderr, "\n");
  return file.Diagnostics.empty() ? kClean : kFound;
}
#endif

}  // namespace
}  // namespace kl::table

int main(int argc, char** argv) {
  using namespace kl::table;
  TArguments a = Parse(argc, argv);
  if (!a.Error.empty()) return Usage(a.Error);
  if (a.Command == "check") return Check(a);
  if (a.Command == "from-compose") return FromCompose(a);
  return Usage("unknown command " + a.Command);
}
