/*
 * Builds the wording shown before and after an undo from string-table templates, whose slots are
 * filled by plain text search and not by printf. The functions keep no state: a journal run or a
 * list of left files goes in and finished text comes out. Where a list can be long, a short text
 * for the message is paired with a complete one in the details. Entries marked withdrawn count
 * neither towards a run's derived folder nor in the details of the question.
 */
#include "undo_messages.h"

#include <ctime>
#include <initializer_list>

#include "replace_messages.h"

namespace talve {
namespace {

constexpr std::size_t kPathsInText = 10;

std::string Replaced(std::string text, const std::string& slot, const std::string& value) {
  std::size_t at = text.find(slot);
  if (at != std::string::npos) text.replace(at, slot.size(), value);
  return text;
}

// Fills the "%s" slots in order; a value is spliced in as bytes and never
// taken for a slot.
std::string Filled(std::string text, std::initializer_list<std::string> values) {
  // `from` moves past each value put in, so "%s in %s" with the values "a%s" and "b" gives "a%s in
  // b". Values beyond the last slot are dropped.
  std::size_t from = 0;
  for (const std::string& value : values) {
    std::size_t at = text.find("%s", from);
    if (at == std::string::npos) break;
    text.replace(at, 2, value);
    from = at + value.size();
  }
  return text;
}

std::string LocalTime(const FileTime& time) {
  std::time_t seconds = static_cast<std::time_t>(time.seconds);
  std::tm parts{};
  char text[32] = "";
  // A time that cannot be converted leaves the text empty.
  if (localtime_r(&seconds, &parts)) std::strftime(text, sizeof text, "%Y/%m/%d %H:%M:%S", &parts);
  return text;
}

std::string NotKeptText(NotKeptReason reason, std::uint64_t limitBytes) {
  switch (reason) {
    case NotKeptReason::kNoRoom:
      return LoadString(MessageId::kReasonNoRoom);
    case NotKeptReason::kOverBudget:
      // The shift turns bytes into whole mebibytes, rounding down: 67108864 becomes 64.
      return WithNumber(MessageId::kReasonOverBudget, limitBytes >> 20);
    case NotKeptReason::kNoJournal:
      return LoadString(MessageId::kReasonNoJournal);
    case NotKeptReason::kNone:
    case NotKeptReason::kError:
      break;
  }
  return LoadString(MessageId::kReasonNotRecorded);
}

}  // namespace

std::string WithNumber(MessageId id, std::uint64_t number) {
  std::string text = LoadString(id);
  const std::string value = std::to_string(number);
  // The number goes in as text, so a "%d" slot takes a 64-bit value too. A string with neither
  // slot comes back unchanged.
  for (const char* slot : {"%d", "%llu"}) {
    if (text.find(slot) != std::string::npos) return Replaced(text, slot, value);
  }
  return text;
}

std::string LeftReasonText(const LeftFile& file, std::uint64_t limitBytes) {
  switch (file.reason) {
    case LeftReason::kNotKept:
      return NotKeptText(file.notKept, limitBytes);
    case LeftReason::kMissing:
      return LoadString(MessageId::kReasonMissing);
    case LeftReason::kReplaced:
      return LoadString(MessageId::kReasonReplaced);
    case LeftReason::kEdited:
      return LoadString(MessageId::kReasonEdited);
    case LeftReason::kKeptTextMissing:
      return LoadString(MessageId::kReasonKeptTextMissing);
    case LeftReason::kNotWritable: {
      std::string why = RewriteFailureReason(file.rewrite);
      // A rewrite result that has no reason text of its own is reported as an edited file.
      return why.empty() ? LoadString(MessageId::kReasonEdited) : why;
    }
  }
  return {};
}

std::string FileListMessage(const std::string& headline, const std::vector<LeftFile>& files,
                            std::uint64_t limitBytes, std::string& details) {
  std::string text = Replaced(headline, "%d", std::to_string(files.size()));
  for (std::size_t n = 0; n < files.size() && n < kPathsInText; ++n) text += "\n" + files[n].path;
  // With 12 files the text names ten and this line counts the other 2.
  if (files.size() > kPathsInText)
    text += "\n" + WithNumber(MessageId::kMoreFiles, files.size() - kPathsInText);
  for (const LeftFile& file : files) {
    // `details` is added to, not cleared: text the caller already put there stays above the list.
    if (!details.empty()) details += "\n";
    details += file.path + "\n  " + LeftReasonText(file, limitBytes);
  }
  return text;
}

std::string RunFolder(const JournalRun& run) {
  if (!run.folder.empty()) return run.folder;
  std::string folder;
  bool first = true;
  for (const JournalEntry& entry : run.entries) {
    if (entry.withdrawn) continue;
    std::string own = entry.path.substr(0, entry.path.rfind('/') + 1);
    if (first) {
      folder = own;
      first = false;
      continue;
    }
    // The longest common part that ends at a '/'.
    std::size_t same = 0;
    while (same < folder.size() && same < own.size() && folder[same] == own[same]) ++same;
    // The search starts at the last common character, because a '/' just after it is not shared:
    // for "/a/b/" and "/a/bc/" four characters agree, and the cut falls back to "/a/".
    folder.resize(folder.rfind('/', same == 0 ? 0 : same - 1) + 1);
  }
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  return folder.empty() ? "/" : folder;
}

std::string UndoConfirmText(const JournalRun& run) {
  return WithNumber(MessageId::kUndoConfirm, static_cast<std::uint64_t>(run.UndoableCount())) +
         "\n\n" +
         Filled(LoadString(MessageId::kUndoRunDetails),
                {LocalTime(run.time), RunFolder(run), run.searchText, run.replacement});
}

std::string UndoConfirmDetails(const JournalRun& run) {
  std::string details;
  std::vector<LeftFile> notKept;
  for (const JournalEntry& entry : run.entries) {
    if (entry.withdrawn) continue;
    // Both flags are needed: a kept entry whose old digest is not known is listed with those that
    // cannot be undone.
    if (entry.kept && entry.oldDigestKnown) {
      details += (details.empty() ? "" : "\n") + entry.path;
    } else {
      notKept.push_back({entry.path, LeftReason::kNotKept, entry.reason, {}});
    }
  }
  if (notKept.empty()) return details;
  details += "\n\n" + WithNumber(MessageId::kNotUndoable, notKept.size());
  for (const LeftFile& file : notKept) details += "\n" + file.path;
  return details;
}

}  // namespace talve
