// keyloom-table: checks translation tables, and makes them from Compose files.
//
// Exit status: 0 clean, 1 problems found (check) or lines not read
// (from-compose), 2 unreadable input or wrong arguments.
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "tools/keyloom-table/checker.h"
#include "controller/config/whole_file.h"

#if !defined(KEYLOOM_TABLE_CHECK_ONLY)
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <exception>

#include "engine/unicode_block.h"
#include "tools/keyloom-table/compose_file.h"
#include "tools/keyloom-table/generator.h"
#include "tools/keyloom-table/unicode.h"
#endif

namespace kl::table {
namespace {

// These are the process exit statuses. kUnusable also covers output that cannot be written and a
// generated table that fails its check.
constexpr int kClean = 0, kFound = 1, kUnusable = 2;

const char kUsage[] =
    "usage: keyloom-table check FILE [--codepage N] [--reversed] [--ignore-case]\n"
    "       keyloom-table from-compose COMPOSE-FILE|--locale NAME [--codepage N] [--reversed] [--ignore-case]\n"
    "                    [--max N] [--no-ascii-results] [--output FILE]\n"
    "       keyloom-table check --unicode FILE [--table FILE]... [--codepage N] [--macro KEY]... [--reversed]\n"
    "                    [--ignore-case]\n"
    "       keyloom-table from-compose --unicode COMPOSE-FILE|--locale NAME [--table FILE]... [--codepage N]\n"
    "                    [--reversed] [--ignore-case] [--output FILE]\n"
    "       (--codepage: 874 or 1250 to 1258; 1252 unless given; with --unicode, the --table files' page)\n";

// Returns the status so that a caller can print the message and leave in one statement.
int Usage(const std::string& why) {
  std::fprintf(stderr, "keyloom-table: %s\n%s", why.c_str(), kUsage);
  return kUnusable;
}

// Parse fills this and the commands only read it. The defaults also stand for "not given": Parse
// compares Max with kTextMax and the strings with empty, so a default changed here must be changed
// there too.
struct TArguments {
  std::string Command, Input, Output, Locale;
  TLookupOptions Options;
  int Max = kTextMax;
  unsigned CodePage = klctl::kDefaultCodePage;
  bool AsciiResults = true;
  bool Unicode = false;             // a Unicode table, not a translation table
  std::vector<std::string> Tables;  // --unicode: the translation tables beside it
  std::vector<std::string> Macros;  // --unicode: macro keys
  std::string Error;
};

// The options that take a value, and what each does with it; false with the
// reason in a.Error for a value it cannot take.
bool TakeValue(std::string_view option, const std::string& value, TArguments& a) {
  if (option == "--max") {
    char* end = nullptr;
    long max = std::strtol(value.c_str(), &end, 10);
    // The end pointer must have reached the end of the string, so 12x is refused, and so is an
    // empty value, for which strtol would give 0. A number too large for long comes back as the
    // largest long and fails the upper bound. A limit that is no multiple of the entry size is
    // accepted: 10 leaves room for three entries, 9 characters.
    if (!value.empty() && !*end && max >= kEntrySize && max <= kTextMax) {
      a.Max = static_cast<int>(max);
      return true;
    }
    a.Error = "--max takes a number of characters from " + std::to_string(kEntrySize) + " to " +
              std::to_string(kTextMax);
    return false;
  }
  if (option == "--codepage") {
    char* end = nullptr;
    unsigned long page = std::strtoul(value.c_str(), &end, 10);
    // The set of accepted pages is whatever HasBundledTable accepts, while the usage text and the
    // message below spell it out by hand. Keep them in step.
    if (!value.empty() && !*end && klctl::HasBundledTable(static_cast<unsigned>(page))) {
      a.CodePage = static_cast<unsigned>(page);
      return true;
    }
    a.Error = "--codepage takes 874 or 1250 to 1258, not " + value;
    return false;
  }
  if (option == "--locale") {
    a.Locale = value;
  } else {
    // Reached for --output and -o alike. Parse passes only options that take a value, so a new one
    // needs its own branch here or it would overwrite the output path.
    a.Output = value;
  }
  return true;
}

// Options may stand before, between or after the positional arguments. The first error ends the
// scan and leaves its reason in Error, which the caller must look at before using the other
// fields.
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
    } else if (arg == "--unicode") {
      a.Unicode = true;
    } else if (arg == "--table" || arg == "--macro") {
      // The next argument is taken as the value whatever it looks like, even when it begins with a
      // dash.
      if (i + 1 >= argc) {
        a.Error = std::string(arg) + " needs a value";
        return a;
      }
      (arg == "--table" ? a.Tables : a.Macros).push_back(argv[++i]);
    } else if (arg == "--max" || arg == "--output" || arg == "-o" || arg == "--codepage" || arg == "--locale") {
      if (i + 1 >= argc) {
        a.Error = std::string(arg) + " needs a value";
        return a;
      }
      // TakeValue has already put its reason in a.Error when it fails.
      if (!TakeValue(arg, argv[++i], a)) return a;
    } else if (arg.size() > 1 && arg[0] == '-') {
      a.Error = "unknown option " + std::string(arg);
      return a;
    } else {
      // A lone dash also lands here, as an ordinary file name, because the option test above wants
      // more than one character.
      positional.push_back(arg);
    }
  }
  // The command is always one of them; --locale takes the place of the file.
  std::size_t files = a.Locale.empty() ? 2 : 1;
  if (positional.size() != files) {
    a.Error = positional.empty()  ? "no command"
              : a.Locale.empty() ? "a command and one file are expected"
                                 : "--locale stands in place of the Compose file";
    return a;
  }
  a.Command = positional[0];
  // With --locale Input stays empty, and FromCompose finds the path itself.
  if (files == 2) a.Input = positional[1];
  // Combinations are judged only after all arguments are read, so the order in which they were
  // given does not matter. Whether the command exists is left to main.
  if (a.Command == "check" && (a.Max != kTextMax || !a.Output.empty() || !a.AsciiResults || !a.Locale.empty()))
    a.Error = "check takes no --max, --output, --no-ascii-results or --locale";
  else if (!a.Unicode && (!a.Tables.empty() || !a.Macros.empty()))
    a.Error = "--table and --macro go with --unicode";
  else if (a.Unicode && (a.Max != kTextMax || !a.AsciiResults))
    a.Error = "--unicode takes no --max or --no-ascii-results";
  else if (a.Command == "from-compose" && !a.Macros.empty())
    a.Error = "from-compose takes no --macro";
  // Size counts bytes. An error found above is kept, and of several bad keys the first is
  // reported.
  for (const std::string& key : a.Macros)
    if (a.Error.empty() && key.size() != 2) a.Error = "--macro takes a key of two characters, not \"" + key + "\"";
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

// The lookup options and, when it is not the default, the code page.
std::string Setting(const TArguments& a) {
  std::string options = a.Options.AllowReversed && a.Options.IgnoreCase ? "--reversed --ignore-case"
                        : a.Options.AllowReversed                        ? "--reversed"
                        : a.Options.IgnoreCase                           ? "--ignore-case"
                                                                         : "plain lookup";
  // The default page is left out, so a plain run reads just "plain lookup".
  return a.CodePage == klctl::kDefaultCodePage ? options : options + ", " + klctl::CodePageName(a.CodePage);
}

// The findings, each at its line and column of bytes, and the summary line.
int Report(const TArguments& a, std::string_view bytes, const TCheckReport& report) {
  for (const TFinding& f : report.Findings) {
    auto [line, column] = Where(bytes, f.Offset);
    std::printf("%s:%d:%d: %s%s\n", a.Input.c_str(), line, column, f.Problem ? "" : "note: ", f.Message.c_str());
  }
  std::printf("%s: %s, %s, %s (%s)\n", a.Input.c_str(), Count(report.Entries, "entry", "entries").c_str(),
              Count(report.Problems, "problem", "problems").c_str(), Count(report.Notes, "note", "notes").c_str(),
              Setting(a).c_str());
  return report.Problems ? kFound : kClean;
}

#if !defined(KEYLOOM_TABLE_CHECK_ONLY)
// The translation tables named by --table, read as a controlling program
// reads them in the page of --codepage, each named by its path in reports;
// false after saying why one cannot be read.
bool ReadAnsiTables(const TArguments& a, std::vector<TAnsiTable>& tables) {
  const klctl::TCodePage page = klctl::SystemCodePage(a.CodePage);
  for (const std::string& path : a.Tables) {
    std::string error;
    auto file = klctl::ReadWholeFile(path, &error);
    klctl::TTextFault fault;
    std::optional<std::string> bytes;
    if (file && !(bytes = klctl::FileTextInPage(*file, page, fault)))
      error = std::to_string(fault.Line) + ":" + std::to_string(fault.Column) + ": " + fault.What;
    if (!bytes) {
      std::fprintf(stderr, "keyloom-table: cannot read %s: %s\n", path.c_str(), error.c_str());
      return false;
    }
    tables.push_back({path, *bytes, page});
  }
  return true;
}

// check --unicode: the file is UTF-8 and read as it is.
int CheckUnicode(const TArguments& a, const std::string& file) {
  std::vector<TAnsiTable> tables;
  if (!ReadAnsiTables(a, tables)) return kUnusable;
  // Nothing is converted here, so the offsets and the columns printed count the UTF-8 bytes of the
  // file itself.
  TCheckReport report = CheckUnicodeTable(file, tables, a.Macros, a.Options);
  return Report(a, file, report);
}
#endif

// The file is read as a controlling program reads it: UTF-8 (with or without
// its byte order mark) converted to the code page, other bytes as they are.
int Check(const TArguments& a) {
  std::string error;
  auto file = klctl::ReadWholeFile(a.Input, &error);
  if (!file) {
    std::fprintf(stderr, "keyloom-table: cannot read %s: %s\n", a.Input.c_str(), error.c_str());
    return kUnusable;
  }
  if (a.Unicode) {
#if defined(KEYLOOM_TABLE_CHECK_ONLY)
    std::fprintf(stderr, "keyloom-table: check --unicode is not part of this build (use the host build)\n");
    return kUnusable;
#else
    return CheckUnicode(a, *file);
#endif
  }
  klctl::TTextFault fault;
  auto bytes = klctl::FileTextInPage(*file, klctl::SystemCodePage(a.CodePage), fault);
  if (!bytes) {
    std::printf("%s:%d:%d: %s\n", a.Input.c_str(), fault.Line, fault.Column, fault.What.c_str());
    std::printf("%s: not a table of %s (%s)\n", a.Input.c_str(), klctl::CodePageName(a.CodePage).c_str(),
                Setting(a).c_str());
    return kFound;
  }
  TCheckReport report = CheckTable(*bytes, a.Options, a.CodePage);
  return Report(a, *bytes, report);
}

#if defined(KEYLOOM_TABLE_CHECK_ONLY)
int FromCompose(const TArguments&) {
  std::fprintf(stderr, "keyloom-table: from-compose is not part of this build; it needs libxkbcommon and iconv "
                       "(use the host build)\n");
  return kUnusable;
}
#else
constexpr int kDiagnosticsShown = 20;

// Writes the whole text beside the target and then renames it over the target, which POSIX does in
// one step. A failed write thus leaves an existing table as it was, and a reader does not meet a
// half-written one. The temporary file must be in the same folder, since rename does not work
// across file systems.
bool WriteAtomically(const std::string& path, const std::string& text, std::string& error) {
  // The process id keeps two runs that write the same target at once from sharing a temporary
  // file.
  std::string temporary = path + ".tmp" + std::to_string(getpid());
  std::FILE* f = std::fopen(temporary.c_str(), "wb");
  if (!f) {
    error = std::strerror(errno);
    return false;
  }
  bool ok = std::fwrite(text.data(), 1, text.size(), f) == text.size();
  // fclose comes first in the condition so that the file is closed even after a short write. Its
  // result matters because buffered bytes may reach the disk only now, and a full disk may show
  // only here.
  ok = std::fclose(f) == 0 && ok;
  if (ok && std::rename(temporary.c_str(), path.c_str()) == 0) return true;
  // Taken before the removal below, which can change errno.
  error = std::strerror(errno);
  std::remove(temporary.c_str());
  return false;
}

// The table to --output, or to standard output; false after saying why not.
bool WriteOutput(const TArguments& a, const std::string& text) {
  if (a.Output.empty()) {
    // Everything else from-compose prints goes to standard error, so redirected output holds the
    // table alone.
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fflush(stdout);
  } else if (std::string error; !WriteAtomically(a.Output, text, error)) {
    std::fprintf(stderr, "keyloom-table: cannot write %s: %s\n", a.Output.c_str(), error.c_str());
    return false;
  }
  return true;
}

// What was read, how many sequences qualified and why the others did not.
void PrintQualifying(const TComposeFile& file, std::size_t qualified, const std::map<std::string, int>& rejected) {
  // Pairs holds only the sequences still in force, so the replaced ones are added back: 1000 in
  // force and 20 replaced were 1020 read.
  int twoKey = static_cast<int>(file.Pairs.size()) + file.Replaced;
  std::fprintf(stderr, "read %s from %s, %d of them the compose key and two more keys\n",
               Count(file.SequencesRead, "sequence", "sequences").c_str(), Count(file.Files, "file", "files").c_str(),
               twoKey);
  std::fprintf(stderr, "qualified %zu:\n", qualified);
  if (file.Replaced) std::fprintf(stderr, "  not qualified, replaced by a later line: %d\n", file.Replaced);
  // The map is ordered by its keys, so the reasons appear alphabetically, not by count or in the
  // order of the tests.
  for (const auto& [why, count] : rejected) std::fprintf(stderr, "  not qualified, %s: %d\n", why.c_str(), count);
}

// from-compose --unicode, once the Compose file is read.
int UnicodeFromCompose(const TArguments& a, const TComposeFile& file) {
  std::vector<TAnsiTable> tables;
  if (!ReadAnsiTables(a, tables)) return kUnusable;
  TUnicodeQualified qualified = QualifyUnicode(file, tables, a.Options);
  // Written before the summary, so that the counts appear only for a table that was delivered.
  if (!WriteOutput(a, FormatUnicodeTable(qualified.Entries))) return kUnusable;
  std::fprintf(stderr, "with %d sequences of the compose key and three or four more keys (%d of them replaced)\n",
               file.LongerRead, file.LongerReplaced);
  PrintQualifying(file, qualified.Entries.size(), qualified.Rejected);
  // Indexed directly by the number of keys, hence the one extra element. An entry must not have
  // more than kMaxSequenceKeys keys.
  std::size_t byLength[kMaxSequenceKeys + 1] = {};
  for (const TUnicodeCandidate& e : qualified.Entries) ++byLength[e.Keys.size()];
  std::fprintf(stderr, "wrote %s (at most %zu): %zu of two keys, %zu of three, %zu of four\n",
               Count(qualified.Entries.size(), "entry", "entries").c_str(), kUnicodeCapacity, byLength[2],
               byLength[3], byLength[4]);
  // The table has been written in full by now; passing the capacity brings a warning but leaves
  // the exit status alone.
  if (qualified.Entries.size() > kUnicodeCapacity)
    std::fprintf(stderr, "keyloom-table: the library keeps only the first %zu\n", kUnicodeCapacity);
  // Depends on lines that could not be read, not on sequences that did not qualify.
  return file.Diagnostics.empty() ? kClean : kFound;
}

// Finds the Compose file, reads it, reports its diagnostics, and then makes one of the two kinds
// of table. Sequences that are rejected or dropped are ordinary outcomes and leave the status at
// 0.
int FromCompose(const TArguments& a) {
  std::string input = a.Input;
  if (!a.Locale.empty()) {
    std::string error;
    std::optional<std::string> path = LocaleComposeFile(a.Locale, error);
    if (!path) {
      std::fprintf(stderr, "keyloom-table: %s\n", error.c_str());
      return kUnusable;
    }
    input = *path;
  }
  TComposeFile file = ReadComposeFile(input);
  int shown = 0;
  for (const TDiagnostic& d : file.Diagnostics) {
    // Goes on counting past the limit without printing. With 25 diagnostics shown ends at 25, and
    // the line after the loop reports 5 more.
    if (++shown > kDiagnosticsShown) continue;
    if (d.Line > 0)
      std::fprintf(stderr, "%s:%d: %s\n", d.File.c_str(), d.Line, d.Reason.c_str());
    else
      std::fprintf(stderr, "keyloom-table: %s: %s\n", d.File.c_str(), d.Reason.c_str());
  }
  if (shown > kDiagnosticsShown)
    std::fprintf(stderr, "keyloom-table: %d more lines not read\n", shown - kDiagnosticsShown);
  // Tested after the diagnostics are printed, so that any reason recorded for the failure is seen
  // before leaving.
  if (!file.Readable) return kUnusable;
  // Branches off before Qualify and Generate, which work on two-key sequences and single-byte
  // results only.
  if (a.Unicode) return UnicodeFromCompose(a, file);

  TQualified qualified = Qualify(file, {a.AsciiResults, a.CodePage});
  TGenerated table;
  // Generate throws when its table fails the check. Output comes after this block, so an existing
  // file is left untouched then.
  try {
    table = Generate(qualified.Candidates, a.Options, a.Max, a.CodePage);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "keyloom-table: internal fault, nothing written: %s\n", e.what());
    return kUnusable;
  }

  if (!WriteOutput(a, table.Text)) return kUnusable;
  PrintQualifying(file, qualified.Candidates.size(), qualified.Rejected);
  // Kept can exceed the number of entries, since a pair given through a variant costs none. With
  // --reversed, one entry for a^ also serves a candidate ^a with the same result: kept 2 in 1
  // entry, 3 characters.
  std::fprintf(stderr, "kept %d in %s (%s of at most %d)", table.Kept,
               Count(table.Text.size() / kEntrySize, "entry", "entries").c_str(),
               Count(table.Text.size(), "character", "characters").c_str(), a.Max);
  if (table.DroppedAtLimit || table.DroppedInConflict)
    std::fprintf(stderr, "; dropped %d for want of room, %d in conflict", table.DroppedAtLimit,
                 table.DroppedInConflict);
  // Ends the summary line begun above, whether or not the dropped counts were added to it.
  std::fprintf(stderr, "\n");
  return file.Diagnostics.empty() ? kClean : kFound;
}
#endif

}  // namespace
}  // namespace kl::table

int main(int argc, char** argv) {
  using namespace kl::table;
  TArguments a = Parse(argc, argv);
  // Comes first because after an error the other fields may be only partly filled.
  if (!a.Error.empty()) return Usage(a.Error);
  if (a.Command == "check") return Check(a);
  if (a.Command == "from-compose") return FromCompose(a);
  return Usage("unknown command " + a.Command);
}
