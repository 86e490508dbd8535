// walk_hits_bench [FILES] [LINES] [ROUNDS]: the cost of a hit. Writes FILES
// files (at most 512) of LINES code-like lines into a temporary folder, every
// other line holding the searched word, and times the walk into a line sink
// that only counts what it is given: the matching, the hit and the results
// line, without a list or output behind them. Prints the median of ROUNDS
// runs per kind of search and the nanoseconds per hit.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "codepage.h"
#include "regex_binding.h"
#include "result_printer.h"
#include "search_state.h"
#include "walk.h"
#include "walk_threads.h"

namespace {

using namespace talve;

class CountingSink : public ResultLineSink {
 public:
  void AddResultLine(std::string_view line, const Hit& hit) override {
    ++lines;
    bytes += line.size() + (hit.file & 1);
  }
  void SetProgressText(std::string_view) override {}
  std::size_t lines = 0;
  std::size_t bytes = 0;
};

void WriteCorpus(const std::string& folder, int files, int lines) {
  for (int f = 0; f < files; ++f) {
    std::ofstream out(folder + "/f" + std::to_string(f) + ".txt", std::ios::binary);
    for (int i = 0; i < lines; ++i) {
      out << "  int count" << i % 97 << " = compute(x, " << i << ");";
      out << (i % 2 == 0 ? " // the Value here\n" : " // nothing\n");
    }
  }
}

struct Kind {
  const char* name;
  const char* needle;  // as the request hands it over
  SearchOptions options;
};

double TimeWalk(SearchState& state, RegexBinding& regex, CountingSink& sink) {
  state.foundCount.store(0);
  state.hitCount.store(0);
  sink = CountingSink{};
  PrintingSink printer(sink);
  auto start = std::chrono::steady_clock::now();
  WalkFolder(state.request, ListedFolder::Here(), state, state.stopRequested, printer, regex);
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
      .count();
}

}  // namespace

int main(int argc, char** argv) {
  const int files = std::min(argc > 1 ? std::atoi(argv[1]) : 200, kMaxFoundFiles);
  const int lines = argc > 2 ? std::atoi(argv[2]) : 5000;
  const int rounds = argc > 3 ? std::atoi(argv[3]) : 7;
  SetCodePage(CodePageKind::Utf8);

  std::string folder = (std::filesystem::temp_directory_path() / "walk-hits-XXXXXX").string();
  if (!mkdtemp(folder.data())) return 2;
  WriteCorpus(folder, files, lines);
  if (chdir(folder.c_str()) != 0) return 2;

  RegexBinding regex;
  const bool haveRegex = regex.Open();
  std::vector<Kind> kinds = {{"plain", "Value", {1, 0, 0, 0, 0}},
                             {"case-insensitive", "value", {0, 0, 0, 0, 0}}};
  if (haveRegex) kinds.push_back({"regex", "Val+ue", {1, 0, 0, 1, 0}});

  std::printf("%d files of %d lines, %d rounds\n", files, lines, rounds);
  std::printf("%-18s %10s %10s %12s\n", "search", "median_ms", "hits", "ns_per_hit");
  for (const Kind& kind : kinds) {
    auto state = std::make_unique<SearchState>();
    state->request.searchString = kind.needle;
    state->request.filePatterns[0] = "*.*";
    state->request.patternCount = 1;
    state->request.options = kind.options;
    state->request.threads = WalkThreads();
    if (kind.options.regex != 0 && regex.Compile(kind.needle) == 0) return 2;
    CountingSink sink;
    TimeWalk(*state, regex, sink);  // warm-up
    std::vector<double> times;
    for (int r = 0; r < rounds; ++r) times.push_back(TimeWalk(*state, regex, sink));
    std::sort(times.begin(), times.end());
    double median = times[times.size() / 2];
    std::printf("%-18s %10.1f %10zu %12.1f\n", kind.name, median, sink.lines,
                sink.lines ? median * 1e6 / static_cast<double>(sink.lines) : 0.0);
  }
  if (chdir("/") != 0) return 2;
  std::filesystem::remove_all(folder);
  return 0;
}
