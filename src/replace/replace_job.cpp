// The replace job: its request confirmed, and its worker.
#include "replace_job.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <bitset>
#include <cerrno>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "backup_name.h"
#include "codepage.h"
#include "drives.h"
#include "file_encoding.h"
#include "file_readers.h"
#include "journal_recorder.h"
#include "listing.h"
#include "parallel_syncs.h"
#include "path_parts.h"
#include "regex_replacement.h"
#include "replace_in_line.h"
#include "replace_messages.h"
#include "replace_pieces.h"
#include "replace_preview.h"
#include "replace_texts.h"
#include "request_parsing.h"
#include "safe_rewrite.h"
#include "string_table.h"

namespace talve {
namespace {

constexpr std::size_t kBoxReadBytes = 2047;
constexpr int kLargeResultCount = 512;
// The progress selection moves on at every 4th entry, or every 32nd with many.
constexpr int kProgressEvery4th = 3;
constexpr int kProgressEvery32nd = 31;

// How processing one file ended.
enum class FileOutcome { kReplaced, kSkipped, kInternalError };

// Why a file was skipped: the message, for the write-open message its cause,
// and for the unencodable ones the character.
struct FileSkip {
  SkipReason reason = SkipReason::kWriteOpen;
  RewriteResult why;
  UnencodableCharacter unencodable;
};

// A line to rewrite, and the results entry that names it (-1 for one that
// only another found file of the same inode names).
struct ListedLine {
  std::uint32_t line;
  int entry;
};

// The hit lines a regular expression could not decide, which the replace left
// as they were.
std::string UndecidedLinesText(int lines) {
  std::string text = CodePageText("照合が複雑すぎるため、%d行を判定できずに置換しませんでした。");
  return text.replace(text.find("%d"), 2, std::to_string(lines));
}

// The most files put in place together: enough for the file system to commit
// their syncs at once, few enough that a stop or a message waits for little.
constexpr std::size_t kMaxFilesInGroup = 16;

// A file whose new text waits in its temporary file, synced or on its way
// to the disk, to be put in place with the others of its group.
struct PreparedFile {
  int first = 0;        // its first results entry
  std::uint32_t f = 0;  // its found file
  int lineCount = 0;    // the lines it rewrites
  int undecided = 0;    // the listed lines a regular expression could not decide
  // Later found files are this very file: it is put in place before any
  // other file is prepared, so that they are passed over, not rewritten again.
  bool alone = false;
  std::unique_ptr<JournalFile> journal;
  std::unique_ptr<SafeRewrite> rewrite;
  std::size_t sync = 0;  // the ticket of its new text's sync
  FileOutcome outcome = FileOutcome::kReplaced;
  FileSkip skip;
};
using FileGroup = std::vector<std::unique_ptr<PreparedFile>>;

// How a file ended, its messages shown.
enum class Settled { kReplaced, kLeft, kCancelled };

// The file could not be written for want of room on its file system.
bool OutOfRoom(const FileSkip& skip) {
  return skip.reason == SkipReason::kWriteOpen && !skip.why.Ok() &&
         (skip.why.error == ENOSPC || skip.why.error == EDQUOT);
}

bool SameAsSearched(const FindRecord& fresh, const FindRecord& stored) {
  return fresh.size == stored.size && fresh.writeTime == stored.writeTime &&
         fresh.attributes == stored.attributes && fresh.name == stored.name &&
         fresh.device == stored.device && fresh.inode == stored.inode &&
         fresh.changeTime == stored.changeTime;
}

// Found files that are one file (device and inode): a symbolic link and its
// target, both listed. The file is rewritten once, with the lines of both.
bool SameFile(const FindRecord& a, const FindRecord& b) {
  return a.inode != 0 && a.device == b.device && a.inode == b.inode;
}

// Whether `folder` is still a folder the user may enter, without entering it.
bool FolderReachable(const std::string& folder) {
  if (folder.empty()) return false;
  int fd = OpenPath(folder, O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return false;
  bool enterable = faccessat(fd, ".", X_OK, AT_EACCESS) == 0;
  close(fd);
  return enterable;
}

// The record of `file` as its folder lists it now; false when the folder
// cannot be opened or no longer holds the name.
bool StatInFolder(const FoundFile& file, FindRecord& fresh) {
  int folderFd = OpenPath(FolderOf(file.path), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folderFd < 0) return false;
  bool found = StatEntryAt(folderFd, file.findRecord.name, fresh);
  close(folderFd);
  return found;
}

class ReplaceJob {
 public:
  ReplaceJob(JobFlags& flags, JobView& view, const ReplaceRequest& request)
      : flags_(flags),
        view_(view),
        request_(request),
        results_(*request.results),
        texts_(request.searchText, request.replacement, request.codePage) {
    if (request.regex && request.regexBinding) rewriters_.emplace(*request.regexBinding);
  }
  ReplaceOutcome Run();

 private:
  FileOutcome ProcessFile(int& i, FileSkip& skip);
  FileOutcome Prepare(int& i, PreparedFile& prepared);
  void PutInPlace(FileGroup& group);
  Settled Settle(int first, std::uint32_t f, FileOutcome outcome, FileSkip& skip);
  bool CollectLines(int& i, std::uint32_t f);
  void CollectTwinLines(int from, std::uint32_t f);
  FileOutcome CopyWithReplacements(const FoundFile& file, FileEncoding encoding,
                                   const EncodedTexts& texts, RegexRewriter* rewriter,
                                   PieceSource& source, SafeRewrite& rewrite, FileSkip& skip);
  void SkipEntries(int& i, std::uint32_t f);
  void PassRewrittenEntries(int& i, std::uint32_t f);
  std::uint32_t FileOfEntry(int i) const { return request_.hits[i].file; }
  ReplaceOutcome EndSteps();
  void GiveBackDialog();

  JobFlags& flags_;
  JobView& view_;
  const ReplaceRequest& request_;
  const SearchResults& results_;
  int entryCount_ = 0;
  int mask_ = 3;
  int replacements_ = 0;
  int replacedFiles_ = 0;
  int filesLeft_ = 0;  // files with hits left as they were
  // Hit lines the regex library could not decide, left as they were: in the
  // files put in place, and in the file being rewritten.
  int undecidedLines_ = 0;
  int fileUndecided_ = 0;
  std::optional<RegexRewriters> rewriters_;  // a regular-expression replace's
  // Found files already rewritten through another found file of their inode.
  std::bitset<kMaxFoundFiles> rewritten_;
  // Folders already rid of temporary files that crashed replaces left.
  std::set<std::pair<std::uint64_t, std::uint64_t>> cleanedFolders_;
  // Kept from file to file, so that lines allocate nothing once they have grown.
  std::vector<ListedLine> lines_;
  RequestTexts texts_;  // the search text and replacement in each file's code page
  EncodedPieces pieces_;
  EncodedWriter writer_;
  char piece_[kPieceCapacity] = {};
  std::string output_;
  std::string matchCopy_;
  std::string loweredSearch_;
  bool twins_ = false;       // later found files are the file being prepared
  JournalRecorder journal_;  // keeps each old text for an undo
  ParallelSyncs syncs_{kMaxFilesInGroup};
};

ReplaceOutcome ReplaceJob::Run() {
  // The flags and texts came with the request. A file-size limit must fail a
  // write, not end the program.
  IgnoreFileSizeSignal();
  // The drive the search ran on must still be there; it is looked at, not
  // entered.
  if (!FolderReachable(request_.driveFolder)) {
    view_.ShowMessage(LoadString(MessageId::kBadDrive), "", MessageIcon::Warning,
                      MessageButtons::Ok, false);
    GiveBackDialog();
    return ReplaceOutcome::kDriveFailed;
  }
  // Running.
  flags_.runState.store(RunState::Replacing);
  view_.SetTitle(std::string(kAppTitle) + CodePageText("[置換中]"));
  view_.SetStatusText(kStatusCounts, CodePageText("置換中"));
  journal_.Start(request_.searchText, request_.replacement, results_.searchFolder);
  // Progress thinning; the list may hold fewer lines than counted.
  int hitCount = results_.hitCount.load();
  mask_ = hitCount < kLargeResultCount ? kProgressEvery4th : kProgressEvery32nd;
  entryCount_ = std::min(hitCount, static_cast<int>(request_.hits.size()));
  // File by file, in groups that grow from one file: each file is prepared
  // in turn, up to its new text complete in its temporary file with the sync
  // started, and the group is then put in place in file order. A file that
  // cannot be prepared, a stop, or a file that later found files are also
  // ends a group, so that messages come where they would one file at a time.
  int i = 0;
  std::size_t groupSize = 1;
  while (i < entryCount_) {
    FileGroup group;
    std::unique_ptr<PreparedFile> left;  // the file that could not be prepared
    while (i < entryCount_ && group.size() < groupSize) {
      std::uint32_t f = FileOfEntry(i);
      if (f < rewritten_.size() && rewritten_[f]) {
        PassRewrittenEntries(i, f);
        continue;
      }
      auto file = std::make_unique<PreparedFile>();
      file->first = i;
      file->f = f;
      file->outcome = Prepare(i, *file);
      if (file->outcome != FileOutcome::kReplaced) {
        left = std::move(file);
        break;
      }
      bool alone = file->alone;
      group.push_back(std::move(file));
      if (alone || flags_.stopRequested.load() != 0) break;
    }
    PutInPlace(group);
    Settled last = Settled::kLeft;
    bool cancelled = false;
    for (std::unique_ptr<PreparedFile>& file : group) {
      last = Settle(file->first, file->f, file->outcome, file->skip);
      if (last == Settled::kCancelled) {
        cancelled = true;
        break;
      }
    }
    group.clear();
    if (cancelled) break;
    // A stop ends the job after a file put in place.
    if (last == Settled::kReplaced && flags_.stopRequested.load() != 0) break;
    if (left) {
      Settled settled = Settle(left->first, left->f, left->outcome, left->skip);
      i = left->first;
      SkipEntries(i, left->f);
      if (settled == Settled::kCancelled) break;
      if (settled == Settled::kReplaced && flags_.stopRequested.load() != 0) break;
    }
    groupSize = std::min(groupSize * 2, kMaxFilesInGroup);
  }
  return EndSteps();
}

// Counts and tells how the file of results entry `first` ended.
Settled ReplaceJob::Settle(int first, std::uint32_t f, FileOutcome outcome, FileSkip& skip) {
  // Old runs of the journal may hold the room the file needs: they give
  // way, oldest first, and the file is tried again.
  while (outcome == FileOutcome::kSkipped && OutOfRoom(skip) &&
         journal_.GiveWay(results_.foundFiles[f].findRecord.device)) {
    int again = first;
    skip = FileSkip();
    outcome = ProcessFile(again, skip);
  }
  if (outcome == FileOutcome::kReplaced) return Settled::kReplaced;
  ++filesLeft_;
  if (outcome == FileOutcome::kSkipped) {
    const std::string& name = f < static_cast<std::uint32_t>(kMaxFoundFiles)
                                  ? results_.foundFiles[f].findRecord.name
                                  : std::string();
    view_.ShowMessage(SkipMessage(skip.reason, name, skip.why, skip.unencodable), kAppTitle,
                      MessageIcon::Warning, MessageButtons::Ok, true);
    return Settled::kLeft;
  }
  // The file is left as it was; Cancel ends the job as a stop would.
  MessageAnswer answer = view_.ShowMessage(LoadString(MessageId::kInternalError), "",
                                           MessageIcon::Stop, MessageButtons::OkCancel, true);
  if (answer == MessageAnswer::Ok) return Settled::kLeft;
  flags_.stopRequested.store(1);
  return Settled::kCancelled;
}

void ReplaceJob::SkipEntries(int& i, std::uint32_t f) {
  while (i < entryCount_ && FileOfEntry(i) == f) ++i;
}

// The entries of a found file whose lines went into an earlier rewrite of the
// same file: nothing more to do, but progress moves on as for any entry done.
void ReplaceJob::PassRewrittenEntries(int& i, std::uint32_t f) {
  for (; i < entryCount_ && FileOfEntry(i) == f; ++i) {
    if ((i & mask_) == mask_) view_.SelectResult(i);
  }
}

// The file of entry i alone, from its checks to its new text in place.
FileOutcome ReplaceJob::ProcessFile(int& i, FileSkip& skip) {
  FileGroup group;
  group.push_back(std::make_unique<PreparedFile>());
  PreparedFile& file = *group.back();
  file.first = i;
  file.f = FileOfEntry(i);
  file.outcome = Prepare(i, file);
  if (file.outcome == FileOutcome::kReplaced) PutInPlace(group);
  skip = file.skip;
  return file.outcome;
}

// Checks the file of entry i and writes its new text into a temporary file
// beside it, complete, its sync started; kReplaced when it is ready to be put
// in place. i moves past the file's entries when it is.
FileOutcome ReplaceJob::Prepare(int& i, PreparedFile& prepared) {
  FileSkip& skip = prepared.skip;
  // The found file entry i belongs to; a hit past them is an internal error.
  std::uint32_t f = FileOfEntry(i);
  if (f >= static_cast<std::uint32_t>(std::min(results_.foundCount.load(), kMaxFoundFiles))) {
    return FileOutcome::kInternalError;
  }
  const FoundFile& file = results_.foundFiles[f];
  // Its text lies inside a compressed file or an archive, which is left as it is.
  if (file.member.Packed()) {
    skip.reason = SkipReason::kPacked;
    return FileOutcome::kSkipped;
  }
  // Listed again by name in its folder, reached step by step however long
  // its path: still the file the search saw?
  FindRecord fresh;
  if (!StatInFolder(file, fresh)) {
    skip.reason = SkipReason::kNotFound;
    return FileOutcome::kSkipped;
  }
  skip.reason = SkipReason::kChanged;
  if (!SameAsSearched(fresh, file.findRecord)) return FileOutcome::kSkipped;
  // Read, matched and written in the encoding the search read it in; a text
  // that encoding cannot hold leaves the file as it is.
  const FileEncoding encoding = file.encoding.load();
  const EncodedTexts& texts = texts_.For(encoding);
  if (!texts.ok) {
    skip.reason =
        texts.inReplacement ? SkipReason::kReplacementUnencodable : SkipReason::kSearchUnencodable;
    skip.unencodable = {texts.unencodable, encoding};
    return FileOutcome::kSkipped;
  }
  RegexRewriter* rewriter = nullptr;
  if (rewriters_) {
    rewriter = rewriters_->For(texts);
    if (!rewriter) {
      skip.reason = SkipReason::kRegexUnusable;
      return FileOutcome::kSkipped;
    }
  }
  if (!CollectLines(i, f)) return FileOutcome::kInternalError;
  // The search started beyond another user's link: its paths no longer show
  // the link, so the request's mark stands for it.
  if (request_.startThroughForeignLink) {
    skip.reason = SkipReason::kWriteOpen;
    skip.why = {RewriteCause::kForeignLink};
    return FileOutcome::kSkipped;
  }
  // Opened for writing and checked on its descriptor, so that what is
  // rewritten is what was checked; the temporary file goes beside it, so that
  // it can be renamed into place.
  auto owned = std::make_unique<SafeRewrite>();
  SafeRewrite& rewrite = *owned;
  rewrite.SetHeldLinkCounter([this](const struct stat& held) { return journal_.LinksHeld(held); });
  skip.why = rewrite.Open(file.path, file.findRecord, MakeBackupName);
  // Whether or not this file may be rewritten, its folder is rid of what
  // crashed replaces left there.
  if (cleanedFolders_.insert(rewrite.FolderId()).second) rewrite.RemoveLeftovers();
  if (skip.why.Ok()) skip.why = rewrite.CreateTemporary();
  if (!skip.why.Ok()) {
    if (skip.why.Status() == RewriteStatus::kNotWritable) skip.reason = SkipReason::kWriteOpen;
    return FileOutcome::kSkipped;
  }
  // The old text piece by piece, hit lines rewritten.
  PieceSource& source = pieces_.For(encoding);
  FileOutcome outcome =
      CopyWithReplacements(file, encoding, texts, rewriter, source, rewrite, skip);
  const std::uint64_t bytesRead = source.BytesRead();
  source.Close();
  if (outcome != FileOutcome::kReplaced) return outcome;
  // Every byte of the recorded size was read, no more.
  if (bytesRead != file.findRecord.size) {
    skip.reason = SkipReason::kChanged;
    return FileOutcome::kSkipped;
  }
  // Complete; it goes to the disk while the next files are prepared.
  skip.why = rewrite.Seal();
  if (!skip.why.Ok()) {
    skip.reason = skip.why.Status() == RewriteStatus::kChanged ? SkipReason::kChanged
                                                               : SkipReason::kWriteOpen;
    return FileOutcome::kSkipped;
  }
  // The lines a regular expression could not decide stay as read.
  prepared.lineCount = static_cast<int>(lines_.size()) - fileUndecided_;
  prepared.undecided = fileUndecided_;
  prepared.alone = twins_;
  prepared.journal = journal_.For(file.path);
  rewrite.SetRenameObserver(prepared.journal.get());
  prepared.sync = syncs_.Start(rewrite.TemporaryFd());
  prepared.rewrite = std::move(owned);
  return FileOutcome::kReplaced;
}

// Puts the prepared files of `group` in place, in their order, each as
// Commit would, with the syncs of the group overlapped: every new text is on
// disk before its file's backup is made and its old text journalled, every
// old text and its record are on disk before any file is renamed, and the
// renames are durable, each folder synced once, before the counts change.
void ReplaceJob::PutInPlace(FileGroup& group) {
  auto going = [](const PreparedFile& file) { return file.outcome == FileOutcome::kReplaced; };
  auto check = [](PreparedFile& file, const RewriteResult& why) {
    if (why.Ok()) return;
    file.outcome = FileOutcome::kSkipped;
    file.skip.why = why;
    file.skip.reason =
        why.Status() == RewriteStatus::kChanged ? SkipReason::kChanged : SkipReason::kWriteOpen;
  };
  for (std::unique_ptr<PreparedFile>& file : group) {
    check(*file, file->rewrite->Synced(syncs_.Wait(file->sync)));
  }
  // The old texts kept as backups when asked, the new texts named.
  for (std::unique_ptr<PreparedFile>& file : group) {
    if (going(*file)) check(*file, file->rewrite->Name(request_.backup));
  }
  std::vector<JournalRecorder::FileToKeep> keep;
  for (std::unique_ptr<PreparedFile>& file : group) {
    if (going(*file) && file->journal) keep.push_back({*file->journal, file->rewrite->Pending()});
  }
  journal_.KeepAll(keep);
  for (std::size_t n = 0; n < keep.size(); ++n) ReachRewriteStage(RewriteStage::kRenameAnnounced);
  for (std::unique_ptr<PreparedFile>& file : group) {
    if (going(*file)) check(*file, file->rewrite->PutNewText());
  }
  // A rename is durable once its folder is on disk; the folder's sync errors
  // are not told, as they never were.
  syncs_.Clear();
  std::set<std::pair<std::uint64_t, std::uint64_t>> folders;
  std::vector<std::size_t> folderSyncs;
  for (std::unique_ptr<PreparedFile>& file : group) {
    if (going(*file) && folders.insert(file->rewrite->FolderId()).second) {
      folderSyncs.push_back(syncs_.Start(file->rewrite->FolderFd()));
    }
  }
  for (std::size_t ticket : folderSyncs) syncs_.Wait(ticket);
  syncs_.Clear();
  for (std::unique_ptr<PreparedFile>& file : group) {
    if (!going(*file)) continue;
    file->rewrite->Close();
    // Both counts change only for a file actually put in place; a line
    // that two found names of the file list is one line rewritten.
    replacements_ += file->lineCount;
    undecidedLines_ += file->undecided;
    ++replacedFiles_;
    const FindRecord& record = results_.foundFiles[file->f].findRecord;
    for (std::uint32_t g = file->f + 1; g < rewritten_.size(); ++g) {
      if (SameFile(results_.foundFiles[g].findRecord, record)) rewritten_[g] = true;
    }
  }
}

// The lines to rewrite: those of the entries of f from i on (i moves past
// them), and those that later found files of the same inode list. False when
// the entries of f are not in ascending line order, which would make the job
// rewrite a line that no entry names.
bool ReplaceJob::CollectLines(int& i, std::uint32_t f) {
  lines_.clear();
  std::uint32_t last = 0;
  for (; i < entryCount_; ++i) {
    const Hit& hit = request_.hits[i];
    if (hit.file != f) break;
    if (hit.line <= last) return false;
    last = hit.line;
    lines_.push_back({last, i});
  }
  CollectTwinLines(i, f);
  return true;
}

void ReplaceJob::CollectTwinLines(int from, std::uint32_t f) {
  std::bitset<kMaxFoundFiles> twins;
  int count = std::min(results_.foundCount.load(), kMaxFoundFiles);
  for (int g = static_cast<int>(f) + 1; g < count; ++g) {
    twins[g] = SameFile(results_.foundFiles[g].findRecord, results_.foundFiles[f].findRecord);
  }
  twins_ = twins.any();
  if (!twins_) return;
  std::size_t own = lines_.size();
  for (int j = from; j < entryCount_; ++j) {
    const Hit& hit = request_.hits[j];
    if (hit.file < twins.size() && twins[hit.file]) lines_.push_back({hit.line, -1});
  }
  if (lines_.size() == own) return;
  // Ascending and each line once; where two entries name a line, f's counts.
  std::stable_sort(lines_.begin(), lines_.end(),
                   [](const ListedLine& a, const ListedLine& b) { return a.line < b.line; });
  lines_.erase(
      std::unique(lines_.begin(), lines_.end(),
                  [](const ListedLine& a, const ListedLine& b) { return a.line == b.line; }),
      lines_.end());
}

FileOutcome ReplaceJob::CopyWithReplacements(const FoundFile& file, FileEncoding encoding,
                                             const EncodedTexts& texts, RegexRewriter* rewriter,
                                             PieceSource& source, SafeRewrite& rewrite,
                                             FileSkip& skip) {
  fileUndecided_ = 0;
  skip.reason = SkipReason::kWriteOpen;
  skip.why = {RewriteCause::kReadError};
  PiecesOpened opened = source.Open(rewrite.DuplicateSource());
  if (opened != PiecesOpened::kOk) {
    if (opened == PiecesOpened::kChanged) skip.reason = SkipReason::kChanged;
    return FileOutcome::kSkipped;
  }
  auto writeFailed = [&] {
    skip.why = rewrite.Failure();
    if (skip.why.Status() == RewriteStatus::kChanged) skip.reason = SkipReason::kChanged;
    return FileOutcome::kSkipped;
  };
  if (!writer_.Start(rewrite, encoding)) return writeFailed();
  std::uint64_t lineCounter = 0;
  ssize_t length = 0;
  auto piece = [&] { return std::string_view(piece_, static_cast<std::size_t>(length)); };
  for (const ListedLine& listed : lines_) {
    if (listed.entry >= 0 && (listed.entry & mask_) == mask_) view_.SelectResult(listed.entry);
    // Up to line L, unchanged.
    while (true) {
      length = source.ReadPiece(piece_);
      if (length < 0) return FileOutcome::kSkipped;
      if (length == 0) {
        // Short of the recorded size, the file was cut after it was checked.
        if (source.BytesRead() < file.findRecord.size) {
          skip.reason = SkipReason::kChanged;
          return FileOutcome::kSkipped;
        }
        return FileOutcome::kInternalError;
      }
      if (++lineCounter == listed.line) break;
      if (!writer_.Write(piece())) return writeFailed();
    }
    if (!rewriter) {
      ReplaceInLineIn(texts.codePage, piece(), texts.searchText, texts.replacement,
                      request_.caseSensitive, output_, matchCopy_, loweredSearch_);
    } else if (rewriter->Rewrite(piece(), output_) == LineRewrite::kUndecided) {
      ++fileUndecided_;
    }
    if (!writer_.Write(output_)) return writeFailed();
  }
  // The rest of the file, unchanged.
  while ((length = source.ReadPiece(piece_)) > 0) {
    if (!writer_.Write(piece())) return writeFailed();
  }
  if (length < 0) return FileOutcome::kSkipped;
  return writer_.Finish() ? FileOutcome::kReplaced : writeFailed();
}

void ReplaceJob::GiveBackDialog() {
  // The dialog takes input again. Replace stays off: a further replace needs a
  // new search, whose results describe the files as they are now.
  view_.EnableInputs(true);
  view_.EnableBackup(true);
  view_.EnableReplace(false);
}

ReplaceOutcome ReplaceJob::EndSteps() {
  // Backups are new files, which the folder list shows.
  if (request_.backup && replacedFiles_ > 0) view_.RefreshFolderList();
  // The selection, moved along as the files were done, ends on the last entry.
  view_.SelectResult(results_.hitCount.load() - 1);
  // The summary; after a stop the message comes whatever kIdMessageAtEnd says.
  const bool stopped = flags_.stopRequested.load() != 0;
  std::string summary;
  if (stopped) {
    summary =
        CountsText("置換中断...[置換数(%d):置換ファイル数(%d)]", replacements_, replacedFiles_);
    view_.SetStatusText(kStatusProgress, summary);
    view_.ShowMessage(LoadString(MessageId::kReplaceStopped), "", MessageIcon::Information,
                      MessageButtons::Ok, false);
  } else {
    summary =
        CountsText("置換終了...[置換数(%d):置換ファイル数(%d)]", replacements_, replacedFiles_);
    // Lines left undecided are told in place of the end message, which would
    // say that all was done.
    if (undecidedLines_ > 0) {
      view_.ShowMessage(UndecidedLinesText(undecidedLines_), "", MessageIcon::Warning,
                        MessageButtons::Ok, true);
    } else if (view_.MessageAtEndChecked()) {
      view_.ShowMessage(LoadString(MessageId::kReplaceFinished), "", MessageIcon::Information,
                        MessageButtons::Ok, true);
    }
  }
  if (undecidedLines_ > 0) summary += " " + UndecidedLinesText(undecidedLines_);
  view_.SetStatusText(kStatusProgress, summary);
  view_.SetStatusText(kStatusCounts,
                      CountsText("置換数(%d):置換ファイル数(%d)", replacements_, replacedFiles_));
  // Files that cannot be undone are told at once, whatever box 1010 says.
  std::string notUndoable, notUndoableDetails;
  if (journal_.Finish(notUndoable, notUndoableDetails)) {
    view_.ShowMessage(notUndoable, "", MessageIcon::Warning, MessageButtons::Ok, false,
                      notUndoableDetails);
  }
  GiveBackDialog();
  // Ready for the next search string; the title loses its busy mark.
  view_.FocusSearchString();
  view_.SetTitle(kAppTitle);
  // Last, since the close request must find the state Idle, or it would only stop us.
  std::int32_t close = flags_.closeAfterJob.load();
  flags_.runState.store(RunState::Idle);
  if (close == 1) view_.RequestClose();
  if (stopped) return ReplaceOutcome::kStopped;
  if (filesLeft_ > 0) return ReplaceOutcome::kFilesLeft;
  return undecidedLines_ > 0 ? ReplaceOutcome::kLinesLeft : ReplaceOutcome::kFinished;
}

// The folder that selecting `drive` would leave current: none for a drive
// that is gone; the current folder when the drive is current already, since
// selecting it then stays where it is.
std::string DriveFolder(std::int32_t drive) {
  const DriveTable& drives = DriveTable::Instance();
  std::string folder = drives.RememberedFolder(drive);
  if (folder.empty()) return folder;
  std::string current = DriveTable::CurrentFolder();
  return drives.DriveOfPath(current) == drive ? current : folder;
}

// True when a results line carries a binary hit (line 0), which names no line.
bool HasBinaryResults(const SearchState& state, const std::vector<Hit>& hits) {
  if (state.request.options.binary) return true;
  return std::any_of(hits.begin(), hits.end(), [](const Hit& hit) { return hit.line == 0; });
}

}  // namespace

std::optional<ReplaceRequest> ConfirmReplaceRequest(const SearchState& state, JobView& view,
                                                    const std::string& searchBox,
                                                    const std::string& replacementBox,
                                                    bool caseSensitive, std::vector<Hit> hits,
                                                    const RegexBinding& regex) {
  // The search box's text as the search would have taken it.
  ReplaceRequest request;
  request.caseSensitive = caseSensitive;
  std::string replacement = replacementBox.substr(0, kBoxReadBytes);
  std::string searchText = searchBox.substr(0, kBoxReadBytes);
  if (!request.caseSensitive) LowerMultibyte(searchText);
  // Results of this very search string, and lines to rewrite.
  request.hits = std::move(hits);
  const bool regexSearch = state.request.options.regex;
  if (state.hitCount.load() <= 0 || searchText != state.request.searchString ||
      HasBinaryResults(state, request.hits) ||
      (regexSearch && !AllowsRegexReplace(state.request))) {
    view.ShowMessage(LoadString(MessageId::kResultsInvalid), "", MessageIcon::Warning,
                     MessageButtons::Ok, false);
    return std::nullopt;
  }
  // The job's texts, in the buffers it reads them into; the confirmation's
  // details show what they will do.
  request.searchText = CutAtCharBoundary(searchBox, kMaxSearchStringBytes);
  request.replacement = CutAtCharBoundary(replacementBox, kMaxSearchStringBytes);
  request.codePage = CurrentCodePage();
  request.results = &state;
  request.driveFolder = DriveFolder(state.replaceDrive);
  request.startThroughForeignLink = state.startThroughForeignLink;
  if (regexSearch) {
    // The expression exactly as the search compiled it; a replacement it
    // cannot fill in is refused before anything is written.
    request.regex = true;
    request.regexBinding = &regex;
    request.searchText = state.request.searchString;
    std::string refusal =
        CheckRegexReplacement(regex, request.searchText, request.replacement, request.codePage);
    if (!refusal.empty()) {
      view.ShowMessage(refusal, "", MessageIcon::Warning, MessageButtons::Ok, false);
      return std::nullopt;
    }
  }
  MessageId question = replacement.empty() ? MessageId::kNoReplacement : MessageId::kReplaceConfirm;
  if (view.ShowMessage(LoadString(question), "", MessageIcon::Warning, MessageButtons::YesNo, true,
                       ReplacePreview(state, request.hits, request.searchText, request.replacement,
                                      request.caseSensitive, kPreviewLines,
                                      request.regex ? request.regexBinding : nullptr)) !=
      MessageAnswer::Yes) {
    return std::nullopt;
  }
  return request;
}

ReplaceOutcome RunReplaceJob(JobFlags& flags, JobView& view, const ReplaceRequest& request) {
  // The job's buffers are large; keep them off the worker's stack.
  auto job = std::make_unique<ReplaceJob>(flags, view, request);
  return job->Run();
}

}  // namespace talve
