#include "results/results_feed.h"

#include <QMetaObject>
#include <QThread>

namespace talve {

ResultsFeed::ResultsFeed(ResultsModel& model,
                         std::function<void(const std::string&)> progress, QObject* parent)
    : QObject(parent), model_(model), progress_(std::move(progress)) {}

void ResultsFeed::AddResultLine(std::string line, ResultTag tag) {
  std::lock_guard lock(mutex_);
  pendingRows_.push_back(ResultsRow{std::move(line), tag});
  ScheduleLocked();
}

void ResultsFeed::SetProgressText(std::string_view text) {
  std::lock_guard lock(mutex_);
  // Only the newest text matters; older ones would be overwritten unseen.
  pendingProgress_.assign(text);
  progressPending_ = true;
  ScheduleLocked();
}

void ResultsFeed::ScheduleLocked() {
  if (deliveryScheduled_) return;
  deliveryScheduled_ = true;
  QMetaObject::invokeMethod(this, [this] { Deliver(); }, Qt::QueuedConnection);
}

void ResultsFeed::Flush() {
  if (QThread::currentThread() == thread()) {
    Deliver();
  } else {
    QMetaObject::invokeMethod(this, [this] { Deliver(); }, Qt::BlockingQueuedConnection);
  }
}

void ResultsFeed::Discard() {
  std::lock_guard lock(mutex_);
  pendingRows_.clear();
}

void ResultsFeed::Deliver() {
  std::vector<ResultsRow> rows;
  std::string progress;
  bool hasProgress = false;
  {
    std::lock_guard lock(mutex_);
    rows.swap(pendingRows_);
    hasProgress = progressPending_;
    progress.swap(pendingProgress_);
    progressPending_ = false;
    deliveryScheduled_ = false;
  }
  model_.Append(std::move(rows));
  if (hasProgress && progress_) progress_(progress);
}

}  // namespace talve
