// Shows that the results list stays responsive while a worker hands over
// 100,000 lines: a timer on the user-interface thread ticks every 5 ms and
// the longest gap between ticks is the longest stall. Runs offscreen.
//   ui_results_bench [lines]     exit status 1 when a stall passed 100 ms
#include <QApplication>
#include <QElapsedTimer>
#include <QListView>
#include <QTimer>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "results/results_delegate.h"
#include "results/results_feed.h"
#include "results/results_model.h"

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  QApplication application(argc, argv);
  const int lines = argc > 1 ? std::atoi(argv[1]) : 100000;

  talve::ResultsModel model;
  int progressUpdates = 0;
  talve::ResultsFeed feed(model, [&](const std::string&) { ++progressUpdates; });
  QListView view;
  view.setUniformItemSizes(true);
  view.setItemDelegate(new talve::ResultsDelegate(2048, &view));
  view.setModel(&model);
  view.resize(808, 300);
  view.show();
  // Follow the newest lines, the hardest case for the view.
  int batches = 0;
  QObject::connect(&model, &QAbstractItemModel::rowsInserted, &view, [&] {
    ++batches;
    view.scrollToBottom();
  });

  QElapsedTimer clock;
  qint64 lastTick = 0;
  qint64 longestStall = 0;
  QTimer ticker;
  ticker.setInterval(5);
  QObject::connect(&ticker, &QTimer::timeout, [&] {
    const qint64 now = clock.elapsed();
    longestStall = std::max(longestStall, now - lastTick);
    lastTick = now;
  });

  std::atomic<bool> done{false};
  qint64 workerMs = 0;
  clock.start();
  ticker.start();
  std::thread worker([&] {
    QElapsedTimer workerClock;
    workerClock.start();
    for (int i = 0; i < lines; ++i) {
      std::string line = "/home/user/src/project/module" + std::to_string(i % 97) +
                         "/file" + std::to_string(i / 200) + ".cpp[" + std::to_string(i % 200 + 1) +
                         "]: int value = Compute(needle, " + std::to_string(i) + ");";
      feed.AddResultLine(std::move(line), talve::MakeResultTag(i / 200 % 512, i % 200 + 1));
      if (i % 200 == 0) feed.SetProgressText("file" + std::to_string(i / 200) + ".cpp");
    }
    feed.Flush();
    workerMs = workerClock.elapsed();
    done = true;
  });
  while (!done) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  worker.join();
  QCoreApplication::processEvents();
  const qint64 now = clock.elapsed();
  longestStall = std::max(longestStall, now - lastTick);

  std::printf("lines            %d (in the model: %d)\n", lines, model.rowCount());
  std::printf("worker time      %lld ms\n", static_cast<long long>(workerMs));
  std::printf("batches          %d (progress updates %d)\n", batches, progressUpdates);
  std::printf("longest UI stall %lld ms (limit 100 ms)\n", static_cast<long long>(longestStall));
  return model.rowCount() == lines && longestStall <= 100 ? 0 : 1;
}
