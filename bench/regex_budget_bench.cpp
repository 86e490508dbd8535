// Shows the step budget of libjre32.so: the milliseconds one 2,000-byte line
// costs for expressions that backtrack exponentially (their lines end
// undecided) and for ordinary ones (decided), and how soon a set stop flag
// ends a run of such lines.
//   regex_budget_bench [lines]     exit status 1 when a line passed 1 s
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "jre32.h"

namespace {

using Clock = std::chrono::steady_clock;

double MillisecondsSince(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

std::int32_t StatusOf(const unsigned char* record) {
  std::int32_t status;
  std::memcpy(&status, record + kJreMatchStatusOffset, sizeof status);
  return status;
}

std::int32_t FlagIsSet(void* flag) { return static_cast<std::atomic<int>*>(flag)->load(); }

struct Case {
  const char* pattern;
  std::string line;
};

}  // namespace

int main(int argc, char** argv) {
  const int lines = argc > 1 ? std::atoi(argv[1]) : 20;
  alignas(8) unsigned char record[kJreRecordSize] = {};
  std::int32_t size = kJreRecordSize;
  std::memcpy(record, &size, sizeof size);
  if (Jre2Open(record) == 0 || JreSetCodePage(record, "UTF-8") == 0) return 2;

  std::string words;
  while (words.size() < 2000) words += "foo bar_baz(x, 42); ";
  const Case cases[] = {
      {"(a*)*b", "x" + std::string(2000, 'a') + "!b\n"},
      {"(x+x+)+y", std::string(2000, 'x') + "!y\n"},
      {"(\\w+\\s*)+;$", words + "x\n"},
      {"\\b(\\w+)\\s+\\1\\b", words + "\n"},
      {"ba[rz]_?baz", words + "\n"},
  };
  double worst = 0;
  std::printf("%-18s %10s  %s\n", "pattern", "ms/line", "status (0 decided, 1 undecided)");
  for (const Case& c : cases) {
    if (Jre2Compile(record, c.pattern) == 0) return 2;
    Clock::time_point start = Clock::now();
    for (int i = 0; i < lines; ++i) {
      Jre2GetMatchInfoBytes(record, c.line.data(), static_cast<std::int32_t>(c.line.size()));
    }
    double perLine = MillisecondsSince(start) / lines;
    if (perLine > worst) worst = perLine;
    std::printf("%-18s %10.2f  %d\n", c.pattern, perLine, StatusOf(record));
  }

  // A stop raised from another thread while undecidable lines are matched.
  std::atomic<int> stop{0};
  JreSetAbortCheck(record, &FlagIsSet, &stop);
  Jre2Compile(record, cases[0].pattern);
  Clock::time_point raised;
  std::thread stopper([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    raised = Clock::now();
    stop = 1;
  });
  while (StatusOf(record) != kJreAbandoned) {
    Jre2GetMatchInfoBytes(record, cases[0].line.data(),
                          static_cast<std::int32_t>(cases[0].line.size()));
  }
  double afterStop = MillisecondsSince(raised);
  stopper.join();
  std::printf("stop seen after %.2f ms\n", afterStop);
  Jre2Close(record);
  return worst > 1000 ? 1 : 0;
}
