#include "results_feed.h"

#include <QMetaObject>
#include <QThread>

namespace talve {

ResultsFeed::ResultsFeed(ResultsModel& model, std::function<void(const std::string&)> progress,
                         QObject* parent)
    : QObject(parent), model_(model), progress_(std::move(progress)) {
  deliveryTimer_.setSingleShot(true);
  connect(&deliveryTimer_, &QTimer::timeout, this, [this] { Deliver(); });
  clock_.start();
}

void ResultsFeed::AddResultLine(std::string_view line, const Hit& hit) {
  std::lock_guard lock(mutex_);
  pending_.Append(line, hit);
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
  QMetaObject::invokeMethod(
      this, [this] { DeliverSoon(); }, Qt::QueuedConnection);
}

void ResultsFeed::DeliverSoon() {
  const qint64 wait = lastDelivery_ + kDeliveryInterval - clock_.elapsed();
  if (wait <= 0) {
    Deliver();
  } else if (!deliveryTimer_.isActive()) {
    deliveryTimer_.start(static_cast<int>(wait));
  }
}

void ResultsFeed::Flush() {
  if (QThread::currentThread() == thread()) {
    Deliver();
  } else {
    QMetaObject::invokeMethod(
        this, [this] { Deliver(); }, Qt::BlockingQueuedConnection);
  }
}

void ResultsFeed::Discard() {
  std::lock_guard lock(mutex_);
  pending_.Clear();
}

void ResultsFeed::Deliver() {
  deliveryTimer_.stop();
  ResultsStore lines;
  std::string progress;
  bool hasProgress = false;
  {
    std::lock_guard lock(mutex_);
    lines.Swap(pending_);
    hasProgress = progressPending_;
    progress.swap(pendingProgress_);
    progressPending_ = false;
    deliveryScheduled_ = false;
  }
  model_.Append(std::move(lines));
  lastDelivery_ = clock_.elapsed();
  if (hasProgress && progress_) progress_(progress);
}

}  // namespace talve
