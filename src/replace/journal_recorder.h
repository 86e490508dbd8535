// The replace job's side of the journal: a run begins with the first file
// the job puts in place, each file's old text is kept just before its rename,
// and at the end the user is told which rewritten files cannot be undone.
#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "replace_journal.h"
#include "replace_journal_run.h"
#include "safe_rewrite.h"
#include "undo_messages.h"

namespace talve {

// The journal's bounds from the program's settings key: "UndoRuns" (runs)
// and "UndoMegabytes" (MiB of old text), both DWORD values; where one is
// missing or not a DWORD, its default (20 runs, 2048 MiB). 0 switches the
// journal off.
JournalBounds ReadJournalBounds();

// At the program's start, before anything is searched: closes the replace
// runs that a crash interrupted, so that no file stays tied to the journal by
// a hard link. (Closed later, between a search and its replace, the file's
// status-change time would move and the replace take the file for changed.)
void CloseInterruptedJournalRuns();

class JournalRecorder;

// The journal's part in the rewrite of one file: its record, and the word
// that its rename did not happen after all.
class JournalFile : public RenameObserver {
 public:
  JournalFile(JournalRecorder& recorder, std::string path)
      : recorder_(recorder), path_(std::move(path)) {}
  // Keeps this one file's old text, as JournalRecorder::KeepAll does.
  void BeforeRename(const PendingRename& pending) override;
  void RenameAbandoned() override;

 private:
  friend class JournalRecorder;
  JournalRecorder& recorder_;
  std::string path_;
  JournalEntry entry_;
  bool notUndoable_ = false;  // listed among the files that cannot be undone
};

class JournalRecorder {
 public:
  JournalRecorder();
  ~JournalRecorder();

  // A replace of `searchText` by `replacement` (code-page bytes, as the job
  // takes them) begins.
  void Start(const std::string& searchText, const std::string& replacement,
             const std::string& folder);
  // The journal's part in the rewrite of the file at `path` (null when the
  // journal is switched off).
  std::unique_ptr<JournalFile> For(const std::string& path);
  // Keeps the old texts of files whose renames are about to happen, in
  // order, complete on disk when this returns (JournalRunLog::KeepAll).
  struct FileToKeep {
    JournalFile& file;
    PendingRename pending;
  };
  void KeepAll(const std::vector<FileToKeep>& files);
  // Ends the run. True when rewritten files cannot be undone: `text` is then
  // the message that says which, `details` each with why.
  bool Finish(std::string& text, std::string& details);
  // The names of `file` that the journal holds (also when it is switched
  // off: its older runs still hold theirs); for SafeRewrite's link count.
  std::uint32_t LinksHeld(const struct stat& file) const;

  // A file on the file system `device` could not be rewritten for want of
  // room: the oldest other run whose old texts take room there gives way.
  // True when one did, and the file is worth trying again.
  bool GiveWay(std::uint64_t device);

 private:
  friend class JournalFile;
  void Abandoned(JournalFile& file);

  JournalBounds bounds_;
  std::unique_ptr<ReplaceJournal> journal_;
  std::unique_ptr<JournalRunLog> run_;
  bool startFailed_ = false;
  FileTime startTime_;
  std::string searchText_, replacement_, folder_;
  std::vector<LeftFile> notUndoable_;
};

}  // namespace talve
