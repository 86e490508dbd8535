/*
 * Ties a replace job to the undo journal. Start reads the bounds and opens the journal, For gives
 * each file an observer, and the observer's BeforeRename leads to KeepAll, which starts the run
 * when first needed and notes whether the old text was kept. An abandoned rename takes that note
 * back, and Finish ends the run and reports the files still noted as not undoable. A journal that
 * fails to open does not stop the replace; its files end up in that report.
 */
#include "journal_recorder.h"

#include <time.h>

#include <algorithm>
#include <climits>
#include <iterator>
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
  // A DWORD above INT_MAX would turn negative in the cast, so it is cut to INT_MAX first.
  bounds.maxRuns = static_cast<int>(std::min<std::uint32_t>(runs, INT_MAX));
  const auto megabytes = static_cast<std::uint32_t>(bounds.maxBytes >> 20);
  // Widened before the shift: 4096 MiB is 2^32 bytes, which would come out as 0 in 32 bits.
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
  // Taken here because the run itself is made later, at the first file put in place.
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

std::unique_ptr<JournalFile> JournalRecorder::For(const std::string& path) {
  if (!bounds_.Enabled()) return nullptr;
  return std::make_unique<JournalFile>(*this, path);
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

void JournalRecorder::KeepAll(const std::vector<FileToKeep>& files) {
  if (files.empty()) return;
  // The run is made for the first file put in place, so that a replace that
  // rewrites nothing leaves no run behind to push older ones out.
  if (!run_ && !startFailed_) {
    run_ = JournalRunLog::Start(*journal_, bounds_, startTime_, searchText_, replacement_, folder_);
    // Remembers the failure, so that later files do not try to start the run again.
    startFailed_ = !run_;
  }
  std::vector<JournalEntry> entries;
  if (run_) {
    std::vector<JournalRunLog::FileToKeep> kept;
    kept.reserve(files.size());
    for (const FileToKeep& file : files) kept.push_back({file.file.path_, file.pending});
    entries = run_->KeepAll(kept);
  } else {
    entries.resize(files.size());
    for (JournalEntry& entry : entries) entry.reason = NotKeptReason::kNoJournal;
  }
  for (std::size_t n = 0; n < files.size(); ++n) {
    // Entries are matched to files by position, so both lists must stay in the same order.
    JournalFile& file = files[n].file;
    file.entry_ = entries[n];
    // Tells Abandoned that this file has a line in notUndoable_ to take out again.
    file.notUndoable_ = !file.entry_.kept;
    if (file.notUndoable_) {
      notUndoable_.push_back({file.path_, LeftReason::kNotKept, file.entry_.reason, {}});
    }
  }
}

void JournalRecorder::Abandoned(JournalFile& file) {
  if (file.entry_.kept) {
    // Only the run's own KeepAll gives a kept entry, so run_ is set here as long as this comes
    // before Finish, which drops the run.
    run_->Withdraw(file.entry_.index);
  } else if (file.notUndoable_) {
    // The file was not rewritten after all.
    for (auto left = notUndoable_.rbegin(); left != notUndoable_.rend(); ++left) {
      if (left->path == file.path_) {
        // The base of a reverse iterator lies one past its element, so it is moved on by one
        // first: for the last entry, base() alone would be end().
        notUndoable_.erase(std::next(left).base());
        break;
      }
    }
  }
  // With both cleared, a second call for the same file changes nothing.
  file.entry_ = JournalEntry();
  file.notUndoable_ = false;
}

void JournalFile::BeforeRename(const PendingRename& pending) {
  recorder_.KeepAll({{*this, pending}});
}

void JournalFile::RenameAbandoned() { recorder_.Abandoned(*this); }

bool JournalRecorder::Finish(std::string& text, std::string& details) {
  if (run_) run_->MarkEnded();
  run_.reset();
  // In this case `text` and `details` are left as the caller passed them.
  if (notUndoable_.empty()) return false;
  text =
      FileListMessage(LoadString(MessageId::kNotUndoable), notUndoable_, bounds_.maxBytes, details);
  return true;
}

}  // namespace talve
