// Shows what a search with millions of results lines costs the dialog, next
// to talve-batch on the same tree. It writes FILES files of LINES short lines
// each, every line a hit for "e" (512 x 10,000 by default: 5,120,000 lines,
// the 512-file limit reached), times `talve-batch FOLDER e` (beside this
// program), then runs the same search in the real dialog, shown offscreen:
// the time from Search to the job's end, the longest stall of the
// user-interface thread (a timer ticks every 5 ms), and the peak resident
// size the search added. Then the list's own operations at that size:
// selecting a hit, Delete in the middle, the line viewer, a typed letter
// that starts no line, saving the log, a new search clearing the list.
//   ui_results_bench [FILES] [LINES] [ROUNDS]   medians of ROUNDS (3) runs each
// Exit status 1 when a stall passed 100 ms or a line went missing.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QKeyEvent>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "codepage.h"
#include "dialog_font.h"
#include "message_box.h"
#include "regex_binding.h"
#include "results_model.h"
#include "search_dialog.h"
#include "search_state.h"
#include "widget_dialog_port.h"

namespace {

using talve::SearchDialog;

struct BatchRun {
  double seconds = 0;
  long peakKib = 0;
  bool ran = false;
};

void WriteTree(const std::string& folder, int files, int lines) {
  std::string text;
  for (int line = 1; line <= lines; ++line) text += "ln " + std::to_string(line) + " e\n";
  for (int i = 0; i < files; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "/f%03d.txt", i);
    std::ofstream(folder + name, std::ios::binary) << text;
  }
}

// talve-batch FOLDER e, its output into a real file as a user would keep it.
BatchRun RunBatch(const std::string& program, const std::string& folder, const std::string& out) {
  BatchRun run;
  QElapsedTimer clock;
  clock.start();
  const pid_t child = fork();
  if (child == 0) {
    const int fd = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    const int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (fd < 0 || null < 0 || dup2(fd, 1) < 0 || dup2(null, 2) < 0) _exit(127);
    execl(program.c_str(), program.c_str(), folder.c_str(), "e", static_cast<char*>(nullptr));
    _exit(127);
  }
  int status = 0;
  struct rusage usage {};
  if (child < 0 || wait4(child, &status, 0, &usage) < 0) return run;
  run.seconds = static_cast<double>(clock.nsecsElapsed()) / 1e9;
  run.peakKib = usage.ru_maxrss;
  run.ran = WIFEXITED(status) && WEXITSTATUS(status) != 127;
  return run;
}

long StatusKib(const char* field) {
  std::ifstream status("/proc/self/status");
  std::string word;
  while (status >> word) {
    if (word == field) {
      long kib = 0;
      status >> kib;
      return kib;
    }
  }
  return -1;
}

double MonotonicSeconds() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

double FileMib(const std::string& path) {
  struct stat info {};
  return stat(path.c_str(), &info) == 0 ? info.st_size / 1048576.0 : 0.0;
}

// Starts the peak resident size (VmHWM) afresh from the current size.
void ResetPeakRss() { std::ofstream("/proc/self/clear_refs") << "5"; }

// Runs the event loop until `done` holds.
template <typename Done>
void Serve(Done done) {
  QEventLoop loop;
  QTimer poll;
  QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
    if (done()) loop.quit();
  });
  poll.start(2);
  loop.exec();
}

// The longest gap between the ticks of a 5 ms timer on this thread.
class StallMeter {
 public:
  StallMeter() {
    ticker_.setInterval(5);
    QObject::connect(&ticker_, &QTimer::timeout, [this] { Tick(); });
  }
  void Start() {
    longest_ = 0;
    clock_.start();
    last_ = 0;
    ticker_.start();
  }
  qint64 Stop() {
    Tick();
    ticker_.stop();
    std::fprintf(stderr, "longest stall %lld ms ending at %.6f\n", static_cast<long long>(longest_),
                 longestEnd_);
    return longest_;
  }

 private:
  void Tick() {
    const qint64 now = clock_.elapsed();
    if (now - last_ > longest_) {
      longest_ = now - last_;
      // Where it ended, for `perf report --time` (perf record -k CLOCK_MONOTONIC).
      longestEnd_ = MonotonicSeconds();
    }
    last_ = now;
  }
  QTimer ticker_;
  QElapsedTimer clock_;
  qint64 last_ = 0;
  qint64 longest_ = 0;
  double longestEnd_ = 0;
};

struct SearchRun {
  double seconds = 0;
  double limitMessageSeconds = -1;
  qint64 longestStallMs = 0;
  long addedPeakKib = 0;
  int lines = 0;
};

SearchRun RunDialogSearch(SearchDialog& dialog, StallMeter& stalls) {
  SearchRun run;
  QElapsedTimer clock;
  talve::SetMessageHandler([&](QWidget*, const talve::MessageRequest&) {
    if (run.limitMessageSeconds < 0) run.limitMessageSeconds = clock.nsecsElapsed() / 1e9;
    return talve::MessageAnswer::Ok;
  });
  const long before = StatusKib("VmRSS:");
  ResetPeakRss();
  stalls.Start();
  clock.start();
  const double started = MonotonicSeconds();
  qobject_cast<QAbstractButton*>(dialog.Control(talve::kIdSearch))->click();
  Serve([&] { return !dialog.WorkerRunning(); });
  run.seconds = clock.nsecsElapsed() / 1e9;
  // For `perf record -k CLOCK_MONOTONIC` and `perf report --time A,B`.
  std::fprintf(stderr, "search window %.6f,%.6f\n", started, MonotonicSeconds());
  run.longestStallMs = stalls.Stop();
  run.addedPeakKib = StatusKib("VmHWM:") - before;
  run.lines = dialog.Results().Count();
  return run;
}

// Milliseconds that `work` takes on the user-interface thread.
template <typename Work>
double TimeMs(Work work) {
  QElapsedTimer clock;
  clock.start();
  work();
  return clock.nsecsElapsed() / 1e6;
}

void PressKey(QWidget* target, Qt::Key key) {
  QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
  QApplication::sendEvent(target, &press);
}

void ReportListOperations(SearchDialog& dialog, talve::DialogPort& port, const std::string& log) {
  QWidget* view = dialog.Control(talve::kIdResults);
  const int middle = dialog.Results().Count() / 2;
  std::printf("select a hit          %8.2f ms\n", TimeMs([&] { port.SelectResult(middle); }));
  std::printf("Delete in the middle  %8.2f ms\n", TimeMs([&] { PressKey(view, Qt::Key_Delete); }));
  QTimer::singleShot(0, [] {
    if (QWidget* viewer = QApplication::activeModalWidget()) viewer->close();
  });
  std::printf("line viewer           %8.2f ms\n", TimeMs([&] { PressKey(view, Qt::Key_V); }));
  std::printf("type-ahead, no match  %8.2f ms\n", TimeMs([&] {
                QKeyEvent press(QEvent::KeyPress, Qt::Key_Z, Qt::NoModifier, QStringLiteral("z"));
                QApplication::sendEvent(view, &press);
              }));
  dialog.chooseLogFile = [&](QWidget*) { return QString::fromStdString(log); };
  const double saveMs = TimeMs([&] { dialog.OnSaveResults(); });
  std::printf("save the log          %8.2f ms (%.1f MiB)\n", saveMs, FileMib(log));
  std::printf("clear for a search    %8.2f ms\n", TimeMs([&] { port.ClearResults(); }));
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values.empty() ? 0 : values[values.size() / 2];
}

// The bytes of the listed lines themselves.
double LineMib(const talve::ResultsStore& lines) {
  std::size_t bytes = 0;
  lines.ForEach([&](std::string_view line, const talve::Hit&) { bytes += line.size(); });
  return bytes / 1048576.0;
}

}  // namespace

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  setenv("LC_ALL", "C.UTF-8", 1);
  std::setlocale(LC_ALL, "");
  const int files = argc > 1 ? std::atoi(argv[1]) : 512;
  const int lines = argc > 2 ? std::atoi(argv[2]) : 10000;
  const int rounds = std::max(1, argc > 3 ? std::atoi(argv[3]) : 3);

  QTemporaryDir scratch;  // the tree, the settings folder and the outputs
  const std::string root = scratch.path().toStdString();
  const std::string tree = root + "/tree";
  mkdir(tree.c_str(), 0755);
  WriteTree(tree, files, lines);
  setenv("HOME", root.c_str(), 1);
  setenv("XDG_CONFIG_HOME", root.c_str(), 1);
  const std::string here = argv[0];
  const std::string batchProgram = here.substr(0, here.rfind('/') + 1) + "talve-batch";
  RunBatch(batchProgram, tree, root + "/batch.txt");  // warm-up: the tree in the cache
  std::vector<double> batchSeconds;
  long batchPeakKib = 0;
  for (int round = 0; round < rounds; ++round) {
    const BatchRun batch = RunBatch(batchProgram, tree, root + "/batch.txt");
    if (!batch.ran) break;
    batchSeconds.push_back(batch.seconds);
    batchPeakKib = std::max(batchPeakKib, batch.peakKib);
  }

  talve::SetCodePage(talve::CodePageKind::Utf8);
  QApplication application(argc, argv);
  talve::InstallFontSubstitutions();
  if (chdir(tree.c_str()) != 0) return 2;
  talve::RegexBinding regex;
  auto state = std::make_unique<talve::SearchState>();
  SearchDialog dialog(*state, regex);
  dialog.OnInitDialog();
  dialog.show();
  QCoreApplication::processEvents();
  talve::DialogPort& port = dialog.Port();
  port.SetCheckState(talve::kIdSubfolders, talve::kCheckUnchecked);
  port.SetText(talve::kIdSearchString, "e");
  StallMeter stalls;
  std::vector<SearchRun> runs;
  std::vector<double> searchSeconds;
  qint64 longestStall = 0;
  // Each search after the first clears the list of the one before.
  for (int round = 0; round < rounds; ++round) {
    runs.push_back(RunDialogSearch(dialog, stalls));
    searchSeconds.push_back(runs.back().seconds);
    longestStall = std::max(longestStall, runs.back().longestStallMs);
  }
  const SearchRun& first = runs.front();
  const double batchMedian = Median(batchSeconds);
  const double searchMedian = Median(searchSeconds);

  std::printf("tree                  %d files x %d lines, %d rounds\n", files, lines, rounds);
  if (!batchSeconds.empty()) {
    std::printf("talve-batch           %8.3f s  peak RSS %7.1f MiB\n", batchMedian,
                batchPeakKib / 1024.0);
  } else {
    std::printf("talve-batch           not found beside this program\n");
  }
  std::printf("dialog search         %8.3f s  (%.2f x talve-batch; rounds", searchMedian,
              batchMedian > 0 ? searchMedian / batchMedian : 0.0);
  for (double seconds : searchSeconds) std::printf(" %.3f", seconds);
  std::printf(")\n");
  std::printf("limit message after   %8.3f s\n", first.limitMessageSeconds);
  std::printf("longest UI stall      %8lld ms (limit 100 ms; rounds",
              static_cast<long long>(longestStall));
  for (const SearchRun& run : runs) {
    std::printf(" %lld", static_cast<long long>(run.longestStallMs));
  }
  std::printf(")\n");
  std::printf("lines in the list     %d\n", first.lines);
  const double lineMib = LineMib(dialog.Results().Lines());
  const double perLine = first.lines ? 1048576.0 / first.lines : 0.0;
  std::printf("lines' own bytes      %8.1f MiB\n", lineMib);
  std::printf("store                 %8.1f MiB (lines' bytes + %.1f bytes per line)\n",
              dialog.Results().Lines().MemoryBytes() / 1048576.0,
              (dialog.Results().Lines().MemoryBytes() / 1048576.0 - lineMib) * perLine);
  std::printf("peak RSS added        %8.1f MiB (lines' bytes + %.1f bytes per line)\n",
              first.addedPeakKib / 1024.0, (first.addedPeakKib / 1024.0 - lineMib) * perLine);
  ReportListOperations(dialog, port, root + "/results.log");
  talve::SetMessageHandler({});
  const bool complete =
      first.lines == static_cast<long long>(files) * lines || files > talve::kMaxFoundFiles;
  return complete && longestStall <= 100 ? 0 : 1;
}
