// The Sequences window's search over the whole list: the bundled translation
// table of code page 1252 and the bundled Unicode table, every row with its
// character's name, searched as the user types (Google Benchmark). Prints one
// "|what|figure|target|verdict" line per figure for bench/run.sh's summary.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "controller/config/unicode_table.h"
#include "controller/names/unicode_names.h"
#include "controller/tray/sequence_list.h"

namespace {

// Binary mode keeps the bytes as they are in the file; a file that cannot be opened reads as an
// empty string.
std::string Read(const char* path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

const klctl::TCodePage& Page() {
  static const klctl::TCodePage page = klctl::SystemCodePage(1252);
  return page;
}

// Reads both files again on each call; settings other than the two tables keep their defaults.
klctl::TSettings BundledSettings() {
  klctl::TSettings s;
  s.Table = Read(KEYLOOM_SOURCE_DIR "/tables/default-1252.txt");
  s.Unicode = klctl::ToUnicodeEntries(klctl::ParseUnicodeTable(Read(KEYLOOM_SOURCE_DIR "/tables/unicode-default.txt")).Entries);
  return s;
}

// The first call reads the files and builds the list; later calls return the same rows.
const std::vector<klctl::TSequenceRow>& Rows() {
  static const std::vector<klctl::TSequenceRow> rows = klctl::SequenceRows(BundledSettings(), Page());
  return rows;
}

// The queries a user types, letter by letter: each prefix is one search.
const char* const kQueries[] = {"arrow right", "euro", "diaeresis a", "U+20AC", "( 1 )", "\xC3\xA9"};

void BM_SearchAsTyped(benchmark::State& state) {
  const char* query = kQueries[state.range(0)];
  const std::size_t n = std::strlen(query);
  std::size_t kept = 0;
  for (auto _ : state) {
    // Prefixes grow byte by byte: "euro" is searched as e, eu, eur and euro, so one iteration
    // makes n = 4 searches. The count kept at the end is the whole query's, which the label shows.
    for (std::size_t i = 1; i <= n; ++i) kept = klctl::SearchRows(Rows(), std::string_view(query, i)).size();
    benchmark::DoNotOptimize(kept);
  }
  state.SetLabel(std::string("\"") + query + "\": " + std::to_string(kept) + " of " + std::to_string(Rows().size()) +
                 " rows, per keystroke " + std::to_string(n) + " searches");
  // The rate counts n searches per iteration and kInvert turns it into time per search, which the
  // library gives in seconds.
  state.counters["per_keystroke_ns"] =
      benchmark::Counter(static_cast<double>(n), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_BuildRows(benchmark::State& state) {
  // Loaded before the loop, so reading and parsing the files stays out of the timing.
  const klctl::TSettings settings = BundledSettings();
  for (auto _ : state) benchmark::DoNotOptimize(klctl::SequenceRows(settings, Page()).size());
}

// Keeps the figures main needs for its summary lines, then lets the console reporter print the
// runs as usual.
class TCollector : public benchmark::ConsoleReporter {
 public:
  TCollector() : ConsoleReporter(OO_Tabular) {}
  std::map<std::string, double> PerKeystrokeUs, Us;
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      if (run.error_occurred) continue;
      const std::string name = run.benchmark_name();
      Us[name] = run.GetAdjustedCPUTime() / 1e3;  // the unit is ns
      auto it = run.counters.find("per_keystroke_ns");
      // Seconds times 1e6 gives microseconds: 0.002 s becomes 2000.
      if (it != run.counters.end()) PerKeystrokeUs[name] = it->second.value * 1e6;
    }
    ConsoleReporter::ReportRuns(runs);
  }
};

}  // namespace

int main(int argc, char** argv) {
  // DenseRange includes its upper end, hence the minus one: six queries give arguments 0 to 5,
  // each an index into kQueries.
  benchmark::RegisterBenchmark("search/as_typed", BM_SearchAsTyped)->DenseRange(0, std::size(kQueries) - 1)->Unit(benchmark::kNanosecond);
  benchmark::RegisterBenchmark("search/build_rows", BM_BuildRows)->Unit(benchmark::kNanosecond);
  benchmark::Initialize(&argc, argv);
  TCollector c;
  benchmark::RunSpecifiedBenchmarks(&c);
  benchmark::Shutdown();
  double worst = 0;
  // The slowest query decides. The maximum stays 0 when no search ran, for instance under a
  // filter, and the verdict below then reads MISSED.
  for (const auto& [name, us] : c.PerKeystrokeUs) worst = std::max(worst, us);
  char figure[160];
  std::snprintf(figure, sizeof figure, "%.0f us per keystroke at most (%zu rows)", worst, Rows().size());
  std::printf("|host: the Sequences window's search over the whole list, names included|%s|instant (< 16 ms)|%s\n", figure,
              worst > 0 && worst < 16000 ? "met" : "MISSED");
  // Microseconds to milliseconds; the lookup by the registered name yields 0 if that benchmark did
  // not run.
  std::snprintf(figure, sizeof figure, "%.1f ms", c.Us["search/build_rows"] / 1e3);
  std::printf("|host: the list built from the bundled tables, names included|%s|-|figure\n", figure);
  std::snprintf(figure, sizeof figure, "%zu bytes, %zu characters named one by one", klctl::CompiledNamesSize(),
                klctl::NamedCharacters());
  std::printf("|tray: the compiled Unicode names|%s|-|figure\n", figure);
  return 0;
}
