#include "batch_search.h"

#include <string>

#include "headless/headless_front.h"
#include "platform/codepage.h"

namespace talve::batch {
namespace {

void WriteLine(std::FILE* stream, const std::string& text) {
  std::fwrite(text.data(), 1, text.size(), stream);
  std::fputc('\n', stream);
}

void CheckBox(HeadlessDialog& dialog, int id, bool checked) {
  dialog.SetCheckState(id, checked ? kCheckChecked : kCheckUnchecked);
}

void SetBoxes(const BatchOptions& options, HeadlessDialog& dialog) {
  // The backup box is the replace's to set; a message at the end would only
  // repeat the status lines.
  for (const OptionBox& box : kOptionBoxes) {
    if (box.flag != kOptBackup) CheckBox(dialog, box.id, options.Has(box.flag));
  }
  dialog.SetText(kIdSearchString, options.searchString);
  dialog.SetText(kIdFileMask, options.mask);
  dialog.SetText(kIdExclusionText, options.excludeText);
}

}  // namespace

void ConnectMessagesTo(HeadlessDialog& dialog, std::FILE* err) {
  dialog.answerMessage = [err](const ShownMessage& message) {
    // Keep the order of what the terminal shows.
    std::fflush(stdout);
    WriteLine(err, CodePageToUtf8(message.text));
    return message.buttons == MessageButtons::YesNo ? MessageAnswer::Yes : MessageAnswer::Ok;
  };
}

SearchOutcome RunBatchSearch(const BatchOptions& options, HeadlessDialog& dialog,
                             SearchState& state, RegexBinding& regex, std::FILE* out,
                             std::FILE* err, bool keepResultsList) {
  if (options.Has(kOptRegex) && regex.Open() == 0) {
    WriteLine(err, "talve-batch: the regular-expression library (libjre32.so) is not available");
    return SearchOutcome::kRequestFailed;
  }
  dialog.regexAvailable = regex.IsOpen();
  SetBoxes(options, dialog);
  if (!EnterStartFolder(dialog, options.folder)) return SearchOutcome::kRequestFailed;

  dialog.keepResults = keepResultsList;
  dialog.onResultLine = [out](const ResultLine& line) { WriteLine(out, line.text); };
  SearchOutcome outcome = RunSearch(state, dialog, regex);
  std::fflush(out);
  return outcome;
}

bool SearchSucceeded(SearchOutcome outcome) {
  switch (outcome) {
    case SearchOutcome::kFinished:
    case SearchOutcome::kStopped:
    case SearchOutcome::kTableFull: return true;
    case SearchOutcome::kBadPattern:
    case SearchOutcome::kUndecidedLines:
    case SearchOutcome::kRequestFailed: break;
  }
  return false;
}

void PrintStatusLines(HeadlessDialog& dialog, std::FILE* err) {
  WriteLine(err, "status0: " + CodePageToUtf8(dialog.statusText[kStatusProgress]));
  WriteLine(err, "status1: " + CodePageToUtf8(dialog.statusText[kStatusCounts]));
}

}  // namespace talve::batch
