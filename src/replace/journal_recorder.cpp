#include "journal_recorder.h"

#include <time.h>

#include <algorithm>
#include <climits>
#include <optional>

#include "settings_key.h"

namespace talve {
namespace {

FileTime Now() {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  return {now.tv_sec, now.tv_nsec};
}

}  // namespace

JournalBounds ReadJournalBounds() {
  JournalBounds bounds;
  std::uint32_t runs =
      DwordSetting(kSettingsKeyPath, "UndoRuns", static_cast<std::uint32_t>(bounds.maxRuns));
  bounds.maxRuns = static_cast<int>(std::min<std::uint32_t>(runs, INT_MAX));
  const auto megabytes = static_cast<std::uint32_t>(bounds.maxBytes >> 20);
  bounds.maxBytes = std::uint64_t{DwordSetting(kSettingsKeyPath, "UndoMegabytes", megabytes)} << 20;
  return bounds;
}

void CloseInterruptedJournalRuns() {
  ReplaceJournal journal(DefaultJournalFolder());
  if (journal.Open(false)) CloseInterruptedRuns(journal);
}

JournalRecorder::JournalRecorder() = default;
JournalRecorder::~JournalRecorder() = default;

void JournalRecorder::Start(const std::string& searchText, const std::string& replacement,
                            const std::string& folder) {
  bounds_ = ReadJournalBounds();
  startTime_ = Now();
  searchText_ = searchText;
  replacement_ = replacement;
  folder_ = folder;
  journal_ = std::make_unique<ReplaceJournal>(DefaultJournalFolder());
  if (!bounds_.Enabled()) {
    journal_->Open(false);  // only to tell its links from a user's
    return;
  }
  startFailed_ = !journal_->Open(true);
}

std::uint32_t JournalRecorder::LinksHeld(const struct stat& file) const {
  return journal_ ? journal_->LinksHeld(file) : 0;
}

RenameObserver* JournalRecorder::For(const std::string& path) {
  if (!bounds_.Enabled()) return nullptr;
  path_ = path;
  return this;
}

bool JournalRecorder::GiveWay(std::uint64_t device) {
  // Runs are there to give way even when the journal is switched off now.
  if (!journal_) {
    journal_ = std::make_unique<ReplaceJournal>(DefaultJournalFolder());
    startFailed_ = !journal_->Open(false);
  }
  if (journal_->Fd() < 0) return false;
  // Never the run of this very replace: it holds the old texts of the files
  // already rewritten.
  std::optional<JournalRun> removed = journal_->GiveWayOn(device, run_ ? run_->Run().name : "");
  if (removed && run_) run_->OtherRunRemoved(*removed);
  return removed.has_value();
}

void JournalRecorder::BeforeRename(const PendingRename& pending) {
  // The run is made for the first file put in place, so that a replace that
  // rewrites nothing leaves no run behind to push older ones out.
  if (!run_ && !startFailed_) {
    run_ = JournalRunLog::Start(*journal_, bounds_, startTime_, searchText_, replacement_, folder_);
    startFailed_ = !run_;
  }
  if (run_) {
    last_ = run_->Keep(path_, pending);
  } else {
    last_ = JournalEntry();
    last_.reason = NotKeptReason::kNoJournal;
  }
  if (!last_.kept) notUndoable_.push_back({path_, LeftReason::kNotKept, last_.reason, {}});
}

void JournalRecorder::RenameAbandoned() {
  if (last_.kept) {
    run_->Withdraw(last_.index);
  } else if (!notUndoable_.empty()) {
    notUndoable_.pop_back();  // the file was not rewritten after all
  }
  last_ = JournalEntry();
}

bool JournalRecorder::Finish(std::string& text, std::string& details) {
  if (run_) run_->MarkEnded();
  run_.reset();
  if (notUndoable_.empty()) return false;
  text =
      FileListMessage(LoadString(MessageId::kNotUndoable), notUndoable_, bounds_.maxBytes, details);
  return true;
}

}  // namespace talve
