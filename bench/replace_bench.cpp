// The replace of many hit lines from the dialog against the same replace by
// talve-batch. The dialog (offscreen) searches a fresh tree and its Replace
// button is timed from the click to the job's end; talve-batch is timed with
// and without --replace on fresh trees, and the difference is its replace.
//   replace_bench [files [lines [rounds]]]   defaults 400 200 5
// Prints the medians and their ratio; exit status 1 when the dialog took more
// than twice as long as talve-batch. `sed -i` runs on the same fresh trees, as
// the measure of a replace without crash safety or journal.
#include <QAbstractButton>
#include <QApplication>
#include <QEventLoop>
#include <QTimer>

#include <fcntl.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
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

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

struct Shape {
  int files = 400;
  int lines = 200;
};

// A fresh folder `root` with `shape.files` files of `shape.lines` hit lines.
void WriteTree(const std::string& root, const Shape& shape) {
  std::filesystem::remove_all(root);
  std::filesystem::create_directories(root);
  std::string text;
  for (int line = 0; line < shape.lines; ++line) {
    text += "a needle in line " + std::to_string(line) + " of the file\n";
  }
  for (int file = 0; file < shape.files; ++file) {
    std::ofstream(root + "/f" + std::to_string(1000 + file) + ".txt", std::ios::binary) << text;
  }
  // Both replaces start with the tree on disk, so neither pays for its writing.
  sync();
}

double Milliseconds(Clock::duration elapsed) {
  return std::chrono::duration<double, std::milli>(elapsed).count();
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

void Click(talve::SearchDialog& dialog, int id) {
  qobject_cast<QAbstractButton*>(dialog.Control(id))->click();
}

// Runs the event loop as the dialog's modal run does, until the job has ended.
void WaitForWorker(talve::SearchDialog& dialog) {
  QEventLoop loop;
  QTimer poll;
  poll.setInterval(1);
  QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
    if (!dialog.WorkerRunning()) loop.quit();
  });
  poll.start();
  loop.exec();
  QCoreApplication::processEvents();
}

// Searches `root` from the dialog, then times its Replace button; -1 when the
// search did not list every hit line.
double DialogReplaceMs(const std::string& root, const Shape& shape) {
  if (chdir(root.c_str()) != 0) return -1;
  talve::RegexBinding regex;
  auto state = std::make_unique<talve::SearchState>();
  talve::SearchDialog dialog(*state, regex);
  dialog.OnInitDialog();
  dialog.show();
  QCoreApplication::processEvents();
  dialog.Port().SetText(talve::kIdFileMask, "*.txt");
  dialog.Port().SetText(talve::kIdSearchString, "needle");
  Click(dialog, talve::kIdSearch);
  WaitForWorker(dialog);
  if (dialog.Results().Count() != shape.files * shape.lines) return -1;

  dialog.Port().SetText(talve::kIdReplaceString, "pin");
  const Clock::time_point start = Clock::now();
  Click(dialog, talve::kIdReplace);
  WaitForWorker(dialog);
  return Milliseconds(Clock::now() - start);
}

// Runs `program` with `args`, its output thrown away; the wall-clock time.
double BatchMs(const std::string& program, std::vector<std::string> args) {
  args.insert(args.begin(), program);
  std::vector<char*> argv;
  for (std::string& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  const Clock::time_point start = Clock::now();
  pid_t pid = 0;
  int status = 0;
  const bool ran =
      posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ) == 0 &&
      waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
  posix_spawn_file_actions_destroy(&actions);
  return ran ? Milliseconds(Clock::now() - start) : -1;
}

}  // namespace

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  Shape shape;
  if (argc > 1) shape.files = std::atoi(argv[1]);
  if (argc > 2) shape.lines = std::atoi(argv[2]);
  const int rounds = argc > 3 ? std::max(1, std::atoi(argv[3])) : 5;

  const char* tmp = getenv("TMPDIR");
  std::string base = std::string(tmp && *tmp ? tmp : "/tmp") + "/talve-replace-bench-XXXXXX";
  if (!mkdtemp(base.data())) return 2;
  // The dialog's settings go to a folder of their own, never the user's.
  setenv("HOME", base.c_str(), 1);
  setenv("XDG_CONFIG_HOME", (base + "/config").c_str(), 1);
  // The journal on the trees' file system, where it keeps old texts as links.
  setenv("XDG_STATE_HOME", (base + "/state").c_str(), 1);
  const std::string root = base + "/tree";
  const std::string batch =
      std::filesystem::absolute(argv[0]).parent_path().string() + "/talve-batch";

  talve::SetLocaleAndCodePage();
  QApplication application(argc, argv);
  talve::InstallFontSubstitutions();
  talve::SetMessageHandler([](QWidget*, const talve::MessageRequest& request) {
    return request.buttons == talve::MessageButtons::YesNo ? talve::MessageAnswer::Yes
                                                           : talve::MessageAnswer::Ok;
  });

  std::vector<double> dialogTimes;
  std::vector<double> searchTimes;
  std::vector<double> replaceTimes;
  std::vector<double> sedTimes;
  std::vector<std::string> sedArgs = {"-i", "s/needle/pin/g"};
  for (int file = 0; file < shape.files; ++file) {
    sedArgs.push_back(root + "/f" + std::to_string(1000 + file) + ".txt");
  }
  bool failed = false;
  for (int round = 0; round < rounds && !failed; ++round) {
    WriteTree(root, shape);
    dialogTimes.push_back(DialogReplaceMs(root, shape));
    WriteTree(root, shape);
    searchTimes.push_back(BatchMs(batch, {"--mask", "*.txt", root, "needle"}));
    WriteTree(root, shape);
    replaceTimes.push_back(BatchMs(batch, {"--mask", "*.txt", "--replace", "pin", root, "needle"}));
    WriteTree(root, shape);
    sedTimes.push_back(BatchMs("/bin/sed", sedArgs));
    failed = dialogTimes.back() < 0 || searchTimes.back() < 0 || replaceTimes.back() < 0 ||
             sedTimes.back() < 0;
  }
  if (chdir(base.c_str()) != 0) failed = true;
  std::filesystem::remove_all(base);
  if (failed) {
    std::fprintf(stderr, "replace_bench: a run failed (is %s built?)\n", batch.c_str());
    return 2;
  }

  const double dialogMs = Median(dialogTimes);
  const double batchMs = Median(replaceTimes) - Median(searchTimes);
  const double ratio = dialogMs / std::max(batchMs, 1.0);
  std::printf("hit lines           %d (%d files x %d lines), %d rounds\n",
              shape.files * shape.lines, shape.files, shape.lines, rounds);
  std::printf("dialog replace      %.0f ms (median, click to the job's end)\n", dialogMs);
  std::printf("talve-batch replace %.0f ms (median %.0f ms with --replace, %.0f without)\n",
              batchMs, Median(replaceTimes), Median(searchTimes));
  std::printf("ratio               %.2f (target at most 2)\n", ratio);
  const double sedMs = Median(sedTimes);
  std::printf("sed -i              %.0f ms (median); talve-batch replace / sed -i %.2f\n", sedMs,
              batchMs / std::max(sedMs, 1.0));
  return ratio <= 2.0 ? 0 : 1;
}
