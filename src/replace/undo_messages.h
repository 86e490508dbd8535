// The texts of undoing a replace and of the replace's journal: which files
// were left as they are, or cannot be undone, and why. Code-page bytes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "replace_journal_records.h"
#include "safe_rewrite.h"
#include "string_table.h"

namespace talve {

// Why a file is not (or cannot be) put back.
enum class LeftReason {
  kNotKept,          // its old text is not in the journal (`notKept` says why)
  kMissing,          // deleted since the replace
  kReplaced,         // another file stands under its name
  kEdited,           // its content is no longer what the replace wrote
  kKeptTextMissing,  // the journal's old text is gone or was written to since
  kNotWritable,      // the rewrite refused (`rewrite` says why)
};

struct LeftFile {
  std::string path;
  LeftReason reason = LeftReason::kEdited;
  NotKeptReason notKept = NotKeptReason::kNone;
  RewriteResult rewrite;
};

// String `id` with `number` in place of its first "%d" or "%llu".
std::string WithNumber(MessageId id, std::uint64_t number);

// Why a file is left, one line; `limitBytes` is the journal's size limit.
std::string LeftReasonText(const LeftFile& file, std::uint64_t limitBytes);

// `headline`, then the first few paths, one a line, and how many more there
// are; `details` gets every path with its reason below it.
std::string FileListMessage(const std::string& headline, const std::vector<LeftFile>& files,
                            std::uint64_t limitBytes, std::string& details);

// The folder the run's search started in; for a run recorded before that was
// kept, the folder that holds every file it rewrote ("/" at the least).
std::string RunFolder(const JournalRun& run);

// The undo question: how many files it puts back, and the run they belong to,
// named by when it was made (local time), its folder, and what it replaced by
// what; so that an older run, or one made elsewhere, is not taken for the last.
std::string UndoConfirmText(const JournalRun& run);

// The files the undo would put back, and those of the run it cannot.
std::string UndoConfirmDetails(const JournalRun& run);

}  // namespace talve
