// The results lines' sink for the dialog: takes lines and progress texts on
// the worker thread and hands them to the user-interface thread in batches.
#pragma once

#include <QObject>

#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "core/result_line_sink.h"
#include "results/results_model.h"

namespace talve {

class ResultsFeed : public QObject, public ResultLineSink {
  Q_OBJECT

 public:
  // Lives on the thread of `model` (the user-interface thread); `progress`
  // runs there with the newest progress text.
  ResultsFeed(ResultsModel& model, std::function<void(const std::string&)> progress,
              QObject* parent = nullptr);

  // ResultLineSink, from any thread. Lines keep their order; the user-interface
  // thread takes every line pending at once, so batches grow under load.
  void AddResultLine(std::string line, ResultTag tag) override;
  void SetProgressText(std::string_view text) override;

  // Every line handed over so far is in the model when this returns. From a
  // worker it waits for the user-interface thread.
  void Flush();
  // Drops the lines not yet delivered (the list is being cleared).
  void Discard();

 private:
  void Deliver();  // user-interface thread
  void ScheduleLocked();

  ResultsModel& model_;
  std::function<void(const std::string&)> progress_;
  std::mutex mutex_;  // guards everything below
  std::vector<ResultsRow> pendingRows_;
  std::string pendingProgress_;
  bool progressPending_ = false;
  bool deliveryScheduled_ = false;
};

}  // namespace talve
