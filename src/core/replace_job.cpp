// The Replace button and its worker.
#include "core/replace_job.h"

#include <algorithm>
#include <memory>
#include <string>

#include "core/box_history.h"
#include "core/request_parsing.h"
#include "core/string_table.h"
#include "platform/codepage.h"
#include "platform/drives.h"
#include "platform/file_readers.h"
#include "platform/listing.h"
#include "platform/safe_rewrite.h"

namespace talve {
namespace {

constexpr std::size_t kBoxReadBytes = 2047;
constexpr int kLargeResultCount = 512;

// The three per-file messages.
enum class SkipReason { kNotFound, kChanged, kWriteOpen };

// How processing one file ended.
enum class FileOutcome { kReplaced, kSkipped, kInternalError };

std::string SkipMessage(SkipReason reason, const std::string& name) {
  const char* format = "";
  switch (reason) {
    case SkipReason::kNotFound:
      format = "ファイルが見つかりません。\nこのファイルの置換は行いません。\n%s";
      break;
    case SkipReason::kChanged:
      format = "ファイルが更新されている恐れがあります。\nこのファイルの置換は行いません。\n%s";
      break;
    case SkipReason::kWriteOpen:
      format = "ファイルを書き込みモードでオープンできませんでした。\n%s";
      break;
  }
  // The name is spliced in as bytes; it never becomes part of a format.
  std::string text = CodePageText(format);
  std::size_t slot = text.find("%s");
  return text.replace(slot, 2, name);
}

// "...%d...%d..." with the replacement count and the replaced-file count.
std::string CountsText(const char* utf8Format, int replacements, int files) {
  std::string text = CodePageText(utf8Format);
  std::size_t slot = text.find("%d");
  text.replace(slot, 2, std::to_string(replacements));
  slot = text.find("%d", slot);
  text.replace(slot, 2, std::to_string(files));
  return text;
}

// The folder part of a full path, "/" for a file in the root.
std::string FolderOf(const std::string& path) {
  std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

bool SameAsSearched(const FindRecord& fresh, const FindRecord& stored) {
  return fresh.size == stored.size && fresh.writeTime == stored.writeTime &&
         fresh.attributes == stored.attributes && fresh.name == stored.name &&
         fresh.device == stored.device && fresh.inode == stored.inode &&
         fresh.changeTime == stored.changeTime;
}

class ReplaceJob {
 public:
  ReplaceJob(SearchState& state, DialogPort& dialog) : state_(state), dialog_(dialog) {}
  void Run();

 private:
  FileOutcome ProcessFile(int& i, SkipReason& reason);
  FileOutcome CopyWithReplacements(int& i, std::uint32_t f, SafeRewrite& rewrite,
                                   std::uint64_t& bytesRead, int& lines, SkipReason& reason);
  void SkipEntries(int& i, std::uint32_t f);
  void EndSteps();
  void GiveBackDialog();

  SearchState& state_;
  DialogPort& dialog_;
  bool caseSensitive_ = false;
  bool backup_ = false;
  std::string searchText_;
  std::string replacement_;
  int entryCount_ = 0;
  int mask_ = 3;
  int replacements_ = 0;
  int replacedFiles_ = 0;
  // Kept from file to file, so that lines allocate nothing once they have grown.
  TextReader reader_;
  char piece_[kPieceCapacity] = {};
  std::string output_;
  std::string matchCopy_;
  std::string loweredSearch_;
};

void ReplaceJob::Run() {
  // 1. The two flags; a file-size limit must fail a write, not end the program.
  IgnoreFileSizeSignal();
  caseSensitive_ = IsChecked(dialog_.CheckState(kIdCaseSensitive));
  backup_ = IsChecked(dialog_.CheckState(kIdBackup));
  // 2. The drive the search ran on.
  DriveTable& drives = DriveTable::Instance();
  if (drives.ChangeDrive(state_.replaceDrive) == -1) {
    dialog_.ShowMessage(LoadString(59159), "", MessageIcon::Warning, MessageButtons::Ok, false);
    GiveBackDialog();
    return;
  }
  // 3. Running.
  state_.runState.store(RunState::Replacing);
  dialog_.SetTitle(CodePageText("TALVE PRO-Win32[置換中]"));
  dialog_.SetStatusText(1, CodePageText("置換中"));
  // 4. The two texts as the boxes hold them now.
  searchText_ = CutAtCharBoundary(dialog_.Text(kIdSearchString), kMaxSearchStringBytes);
  replacement_ = CutAtCharBoundary(dialog_.Text(kIdReplaceString), kMaxSearchStringBytes);
  // 5. Progress thinning; the list may hold fewer lines than counted.
  int hitCount = state_.hitCount.load();
  mask_ = hitCount < kLargeResultCount ? 3 : 31;
  entryCount_ = std::min(hitCount, dialog_.ResultCount());
  // 6. File by file.
  int i = 0;
  while (i < entryCount_) {
    int first = i;
    SkipReason reason = SkipReason::kWriteOpen;
    FileOutcome outcome = ProcessFile(i, reason);
    if (outcome == FileOutcome::kReplaced) {
      if (state_.stopRequested.load() != 0) break;
      continue;
    }
    std::uint32_t f = TagFileIndex(dialog_.ResultTagAt(first));
    i = first;
    SkipEntries(i, f);
    if (outcome == FileOutcome::kSkipped) {
      const std::string& name =
          f < static_cast<std::uint32_t>(kMaxFoundFiles) ? state_.foundFiles[f].findRecord.name
                                                         : std::string();
      dialog_.ShowMessage(SkipMessage(reason, name), kAppTitle, MessageIcon::Warning,
                          MessageButtons::Ok, true);
      continue;
    }
    // The file is left as it was; Cancel ends the job as a stop would.
    MessageAnswer answer = dialog_.ShowMessage(LoadString(59157), "", MessageIcon::Stop,
                                               MessageButtons::OkCancel, true);
    if (answer != MessageAnswer::Ok) {
      state_.stopRequested.store(1);
      break;
    }
  }
  EndSteps();
}

void ReplaceJob::SkipEntries(int& i, std::uint32_t f) {
  while (i < entryCount_ && TagFileIndex(dialog_.ResultTagAt(i)) == f) ++i;
}

FileOutcome ReplaceJob::ProcessFile(int& i, SkipReason& reason) {
  // The found file entry i belongs to; a tag past them is an internal error.
  std::uint32_t f = TagFileIndex(dialog_.ResultTagAt(i));
  if (f >= static_cast<std::uint32_t>(std::min(state_.foundCount.load(), kMaxFoundFiles))) {
    return FileOutcome::kInternalError;
  }
  const FoundFile& file = state_.foundFiles[f];
  // Its folder becomes current; a failure shows in the listing below.
  std::string folder = FolderOf(file.path);
  DriveTable::Instance().ChangeFolder(folder);
  // Listed again by name: still the file the search saw?
  FindRecord fresh;
  if (!StatEntry(folder, file.findRecord.name, fresh)) {
    reason = SkipReason::kNotFound;
    return FileOutcome::kSkipped;
  }
  reason = SkipReason::kChanged;
  if (!SameAsSearched(fresh, file.findRecord)) return FileOutcome::kSkipped;
  // Opened for writing and checked on its descriptor, so that what is
  // rewritten is what was checked; the temporary file goes beside it, so that
  // it can be renamed into place.
  SafeRewrite rewrite;
  RewriteStatus status = rewrite.Open(file.path, file.findRecord);
  if (status == RewriteStatus::kOk) status = rewrite.CreateTemporary();
  if (status != RewriteStatus::kOk) {
    if (status == RewriteStatus::kNotWritable) reason = SkipReason::kWriteOpen;
    return FileOutcome::kSkipped;
  }
  // The old text through the reader, hit lines rewritten.
  std::uint64_t bytesRead = 0;
  int lines = 0;
  FileOutcome outcome = CopyWithReplacements(i, f, rewrite, bytesRead, lines, reason);
  reader_.Close();
  if (outcome != FileOutcome::kReplaced) return outcome;
  // Every byte of the recorded size was read, no more.
  if (bytesRead != file.findRecord.size) {
    reason = SkipReason::kChanged;
    return FileOutcome::kSkipped;
  }
  // The new text in place, the old kept as the backup when asked.
  status = rewrite.Commit(backup_ ? MakeBackupName(rewrite.TargetPath()) : std::string());
  if (status != RewriteStatus::kOk) {
    reason = status == RewriteStatus::kChanged ? SkipReason::kChanged : SkipReason::kWriteOpen;
    return FileOutcome::kSkipped;
  }
  // Both counts change only for a file actually put in place.
  replacements_ += lines;
  ++replacedFiles_;
  return FileOutcome::kReplaced;
}

FileOutcome ReplaceJob::CopyWithReplacements(int& i, std::uint32_t f, SafeRewrite& rewrite,
                                             std::uint64_t& bytesRead, int& lines,
                                             SkipReason& reason) {
  reason = SkipReason::kWriteOpen;
  if (!reader_.Adopt(rewrite.DuplicateSource())) return FileOutcome::kSkipped;
  std::uint64_t lineCounter = 0;
  ssize_t length = 0;
  int j = i;
  for (; j < entryCount_; ++j) {
    ResultTag tag = dialog_.ResultTagAt(j);
    if (TagFileIndex(tag) != f) break;
    std::uint64_t line = TagLineNumber(tag);
    // Lines of one file come in ascending order; any other tag would make the
    // job rewrite a line that no entry names.
    if (line <= lineCounter) return FileOutcome::kInternalError;
    if ((j & mask_) == mask_) dialog_.SelectResult(j);
    // Up to line L, unchanged.
    while (true) {
      length = reader_.ReadPiece(piece_);
      if (length < 0) return FileOutcome::kSkipped;
      if (length == 0) {
        // Short of the recorded size, the file was cut after it was checked.
        if (bytesRead < state_.foundFiles[f].findRecord.size) {
          reason = SkipReason::kChanged;
          return FileOutcome::kSkipped;
        }
        return FileOutcome::kInternalError;
      }
      bytesRead += static_cast<std::uint64_t>(length);
      if (++lineCounter == line) break;
      if (!rewrite.Write(piece_, static_cast<std::size_t>(length))) return FileOutcome::kSkipped;
    }
    ReplaceInLine(std::string_view(piece_, static_cast<std::size_t>(length)), searchText_,
                  replacement_, caseSensitive_, output_, matchCopy_, loweredSearch_);
    if (!rewrite.Write(output_.data(), output_.size())) return FileOutcome::kSkipped;
    ++lines;
  }
  i = j;
  // The rest of the file, unchanged.
  while ((length = reader_.ReadPiece(piece_)) > 0) {
    bytesRead += static_cast<std::uint64_t>(length);
    if (!rewrite.Write(piece_, static_cast<std::size_t>(length))) return FileOutcome::kSkipped;
  }
  return length < 0 ? FileOutcome::kSkipped : FileOutcome::kReplaced;
}

void ReplaceJob::GiveBackDialog() {
  // The dialog takes input again. Replace stays off: a further replace needs a
  // new search, whose results describe the files as they are now.
  dialog_.EnableInputs(true);
  dialog_.EnableControl(kIdBackup, true);
  dialog_.EnableControl(kIdReplace, false);
}

void ReplaceJob::EndSteps() {
  // Back where the request started.
  DriveTable& drives = DriveTable::Instance();
  drives.ChangeDrive(state_.savedDrive);
  drives.ChangeFolder(state_.savedFolder);
  // The selection, moved along as the files were done, ends on the last entry.
  dialog_.SelectResult(state_.hitCount.load() - 1);
  // The summary; after a stop the message comes whatever box 1010 says.
  std::string summary;
  if (state_.stopRequested.load() != 0) {
    summary = CountsText("置換中断...[置換数(%d):置換ファイル数(%d)]", replacements_,
                         replacedFiles_);
    dialog_.SetStatusText(0, summary);
    dialog_.ShowMessage(LoadString(59150), "", MessageIcon::Information, MessageButtons::Ok,
                        false);
  } else {
    summary = CountsText("置換終了...[置換数(%d):置換ファイル数(%d)]", replacements_,
                         replacedFiles_);
    if (IsChecked(dialog_.CheckState(kIdMessageAtEnd))) {
      dialog_.ShowMessage(LoadString(59163), "", MessageIcon::Information, MessageButtons::Ok,
                          true);
    }
  }
  dialog_.SetStatusText(0, summary);
  dialog_.SetStatusText(1, CountsText("置換数(%d):置換ファイル数(%d)", replacements_,
                                      replacedFiles_));
  GiveBackDialog();
  // Ready for the next search string; the title loses its busy mark.
  dialog_.SetFocus(kIdSearchString);
  dialog_.SetTitle(kAppTitle);
  // Last, since the close request must find the state Idle, or it would only stop us.
  std::int32_t close = state_.closeAfterJob.load();
  state_.runState.store(RunState::Idle);
  if (close == 1) dialog_.RequestClose();
}

// True when a results line carries a binary hit (line 0), which names no line.
bool HasBinaryResults(const SearchState& state, DialogPort& dialog) {
  if (state.options.binary == 1) return true;
  int count = dialog.ResultCount();
  for (int index = 0; index < count; ++index) {
    if (TagLineNumber(dialog.ResultTagAt(index)) == 0) return true;
  }
  return false;
}

}  // namespace

void OnReplace(SearchState& state, DialogPort& dialog) {
  // 1, 2.
  if (state.runState.load() != RunState::Idle) return;
  dialog.Repaint();
  // 3, 4. The search box's text as the search would have taken it.
  std::string replacement = dialog.Text(kIdReplaceString).substr(0, kBoxReadBytes);
  std::string searchText = dialog.Text(kIdSearchString).substr(0, kBoxReadBytes);
  if (!IsChecked(dialog.CheckState(kIdCaseSensitive))) LowerMultibyte(searchText);
  // 5. Results of this very search string, and lines to rewrite.
  if (state.hitCount.load() <= 0 || searchText != state.searchString ||
      HasBinaryResults(state, dialog)) {
    dialog.ShowMessage(LoadString(59155), "", MessageIcon::Warning, MessageButtons::Ok, false);
    return;
  }
  // 6. Confirmation; the history learns only a replacement that is used.
  int question = replacement.empty() ? 59156 : 59164;
  if (dialog.ShowMessage(LoadString(question), "", MessageIcon::Warning, MessageButtons::YesNo,
                         true) != MessageAnswer::Yes) {
    return;
  }
  if (!replacement.empty()) PushHistory(dialog, kIdReplaceString, replacement);
  // 7-11. Busy.
  dialog.SetFocus(kIdResults);
  dialog.EnableInputs(false);
  state.stopRequested.store(0);
  state.closeAfterJob.store(0);
  dialog.SetStatusText(0, CodePageText("置換中..."));
  dialog.EnableControl(kIdSearch, false);
  dialog.EnableControl(kIdReplace, false);
  dialog.EnableControl(kIdBackup, false);
  // 12.
  dialog.StartWorker([&state, &dialog] { RunReplaceJob(state, dialog); });
}

int RunReplaceJob(SearchState& state, DialogPort& dialog) {
  // The job's buffers are large; keep them off the worker's stack.
  auto job = std::make_unique<ReplaceJob>(state, dialog);
  job->Run();
  return 0;
}

}  // namespace talve
