// The results lines' sink for the dialog: takes lines and progress texts on
// the worker thread and hands them to the user-interface thread in batches,
// at most one batch per kDeliveryInterval, so that the list repaints a few
// dozen times a second however fast the lines come.
#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

#include <functional>
#include <mutex>
#include <string>
#include <string_view>

#include "result_line_sink.h"
#include "results_model.h"
#include "results_store.h"

namespace talve {

class ResultsFeed : public QObject, public ResultLineSink {
  Q_OBJECT

 public:
  static constexpr int kDeliveryInterval = 25;  // milliseconds

  // Lives on the thread of `model` (the user-interface thread); `progress`
  // runs there with the newest progress text.
  ResultsFeed(ResultsModel& model, std::function<void(const std::string&)> progress,
              QObject* parent = nullptr);

  // ResultLineSink, from any thread. Lines keep their order; the user-interface
  // thread takes every line pending at once, so batches grow under load.
  void AddResultLine(std::string_view line, const Hit& hit) override;
  void SetProgressText(std::string_view text) override;

  // Every line handed over so far is in the model when this returns. From a
  // worker it waits for the user-interface thread.
  void Flush();
  // Drops the lines not yet delivered (the list is being cleared).
  void Discard();

 private:
  // User-interface thread.
  void Deliver();
  void DeliverSoon();
  // Any thread, with `mutex_` held.
  void ScheduleLocked();

  ResultsModel& model_;
  std::function<void(const std::string&)> progress_;
  QTimer deliveryTimer_;
  QElapsedTimer clock_;
  qint64 lastDelivery_ = -kDeliveryInterval;  // clock_ milliseconds

  std::mutex mutex_;  // guards everything below
  ResultsStore pending_;
  std::string pendingProgress_;
  bool progressPending_ = false;
  bool deliveryScheduled_ = false;
};

}  // namespace talve
