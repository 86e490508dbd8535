// Shows what a search with millions of results lines costs the dialog, next
// to talve-batch on the same tree. It writes FILES files of LINES short lines
// each, every line a hit for "e" (512 x 10,000 by default: 5,120,000 lines,
// the 512-file limit reached), times `talve-batch FOLDER e` (beside this
// program), then runs the same search in the real dialog, shown offscreen:
// the time from Search to the job's end, the longest stall of the
// user-interface thread (a timer ticks every 5 ms), and the peak resident
// size the search added. Then the list's own operations at that size:
// selecting a hit, Delete in the middle, saving the log, a new search
// clearing the list.
//   ui_results_bench [FILES] [LINES]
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

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <string>

#include "core/regex_binding.h"
#include "core/search_state.h"
#include "platform/codepage.h"
#include "results/results_model.h"
#include "ui/dialog_font.h"
#include "ui/message_box.h"
#include "ui/search_dialog.h"
#include "ui/widget_dialog_port.h"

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
    return longest_;
  }

 private:
  void Tick() {
    const qint64 now = clock_.elapsed();
    longest_ = std::max(longest_, now - last_);
    last_ = now;
  }
  QTimer ticker_;
  QElapsedTimer clock_;
  qint64 last_ = 0;
  qint64 longest_ = 0;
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
  std::printf("select a hit        %8.2f ms\n", TimeMs([&] { port.SelectResult(middle); }));
  std::printf("Delete in the middle%8.2f ms\n", TimeMs([&] { PressKey(view, Qt::Key_Delete); }));
  dialog.chooseLogFile = [&](QWidget*) { return QString::fromStdString(log); };
  std::printf("save the log        %8.2f ms\n", TimeMs([&] { dialog.OnSaveResults(); }));
  std::printf("clear for a search  %8.2f ms\n", TimeMs([&] { port.ClearResults(); }));
}

}  // namespace

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  setenv("LC_ALL", "C.UTF-8", 1);
  std::setlocale(LC_ALL, "");
  const int files = argc > 1 ? std::atoi(argv[1]) : 512;
  const int lines = argc > 2 ? std::atoi(argv[2]) : 10000;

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
  const BatchRun batch = RunBatch(batchProgram, tree, root + "/batch.txt");

  talve::SetCodePage(talve::CodePageKind::Utf8);
  QApplication application(argc, argv);
  talve::InstallFontSubstitutions();
  if (chdir(tree.c_str()) != 0) return 2;
  talve::RegexBinding regex;
  SearchDialog dialog(talve::TheSearchState(), regex);
  dialog.OnInitDialog();
  dialog.show();
  QCoreApplication::processEvents();
  talve::DialogPort& port = dialog.Port();
  port.SetCheckState(talve::kIdSubfolders, talve::kCheckUnchecked);
  port.SetText(talve::kIdSearchString, "e");
  StallMeter stalls;
  const SearchRun search = RunDialogSearch(dialog, stalls);

  std::printf("tree                %d files x %d lines\n", files, lines);
  if (batch.ran) {
    std::printf("talve-batch         %8.3f s  peak RSS %7.1f MB\n", batch.seconds,
                batch.peakKib / 1024.0);
  } else {
    std::printf("talve-batch         not found beside this program\n");
  }
  std::printf("dialog search       %8.3f s  (%.2f x talve-batch)\n", search.seconds,
              batch.ran ? search.seconds / batch.seconds : 0.0);
  std::printf("limit message after %8.3f s\n", search.limitMessageSeconds);
  std::printf("longest UI stall    %8lld ms (limit 100 ms)\n",
              static_cast<long long>(search.longestStallMs));
  std::printf("lines in the list   %d\n", search.lines);
  std::printf("peak RSS added      %8.1f MB (%.1f bytes per line)\n", search.addedPeakKib / 1024.0,
              search.lines ? search.addedPeakKib * 1024.0 / search.lines : 0.0);
  ReportListOperations(dialog, port, root + "/results.log");
  talve::SetMessageHandler({});
  const bool complete = search.lines == static_cast<long long>(files) * lines ||
                        files > talve::kMaxFoundFiles;
  return complete && search.longestStallMs <= 100 ? 0 : 1;
}
