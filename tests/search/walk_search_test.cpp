// The walk behind the real Search and Replace buttons: the request's lowering
// of the search string, and the line numbers the replace rewrites by.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "control_ids.h"
#include "drives.h"
#include "replace_request.h"
#include "result_printer.h"
#include "search_request.h"
#include "string_table.h"
#include "support/memory_dialog.h"
#include "support/repeat_text.h"
#include "support/walk_fixture.h"

namespace talve::test {
namespace {

// The Search button pressed with `typed` in `folder`, as the batch front end
// presses it: the folder is current and its drive selected; the job runs inline.
void PressSearch(SearchState& state, MemoryDialog& dialog, const std::string& folder,
                 const std::string& typed, bool binary) {
  DriveTable& drives = DriveTable::Instance();
  ASSERT_EQ(drives.ChangeFolder(folder), 0) << folder;
  dialog.InsertListEntry(kIdPathBox, 0, DriveTable::CurrentFolder(), 1);
  dialog.SelectListEntry(kIdPathBox, 0);
  for (const Drive& drive : drives.Drives()) {
    dialog.InsertListEntry(kIdDriveBox, -1, DriveBoxText(drive), drive.number);
    if (drive.number == drives.CurrentDrive()) {
      dialog.SelectListEntry(kIdDriveBox, dialog.ListCount(kIdDriveBox) - 1);
    }
  }
  dialog.SetCheckState(kIdBinary, binary ? kCheckChecked : kCheckUnchecked);
  dialog.SetText(kIdSearchString, typed);
  static RegexBinding closed;
  OnSearch(state, dialog, closed);
}

// The walk of the search just run, again at `blockBytes`, its lines in place
// of the listed ones: the Search button always reads whole blocks.
void WalkAgainAtBlockSize(SearchState& state, MemoryDialog& dialog, std::size_t blockBytes) {
  dialog.ClearResults();
  state.hitCount.store(0);
  state.foundCount.store(0);
  PrintingSink printer(dialog.ResultsSink());
  static RegexBinding closed;
  WalkTuning tuning;
  tuning.blockBytes = blockBytes;
  WalkFolder(state.request, ListedFolder::Open(state.savedFolder), state, state.stopRequested,
             printer, closed, tuning);
}

std::vector<std::string> ResultTexts(const MemoryDialog& dialog) {
  std::vector<std::string> texts;
  for (const ResultLine& line : dialog.results) texts.push_back(line.text);
  return texts;
}

struct BinaryCase {
  const char* typed;
  std::size_t offset;
};

// Only ASCII letters fold in a binary search, in the file and in the string:
// capitals of other scripts are searched as typed.
TEST(WalkSearchTest, BinarySearchFoldsAsciiLettersOnly) {
  SetCodePage(CodePageKind::Utf8);
  const std::string content = Repeat(".", 242) + "ＡＢＣ ａｂｃ ΑΒΓ αβγ АБВ абв Abc";
  const std::vector<BinaryCase> cases = {{"ＡＢＣ", 242}, {"ａｂｃ", 252}, {"ΑΒΓ", 262},
                                         {"αβγ", 269},    {"АБВ", 276},    {"абв", 283},
                                         {"aBC", 290}};
  TempTree tree;
  tree.Write("f.bin", content);
  for (const BinaryCase& c : cases) {
    auto state = std::make_unique<SearchState>();
    MemoryDialog dialog;
    ScopedChdir back(tree.Root());
    PressSearch(*state, dialog, tree.Root(), c.typed, true);
    EXPECT_EQ(ResultTexts(dialog), (std::vector<std::string>{"f.bin:" + std::to_string(c.offset) +
                                                             CodePageText("バイト目")}))
        << c.typed;
  }
}

struct RoundTripCase {
  const char* what;
  CodePageKind codePage;
  std::string content;
  std::string typed;
  std::string replacement;
  std::vector<std::string> lines;  // the results list
  std::string replaced;            // the file afterwards
};

// The search lists lines by number and the replace rewrites them by number:
// both cut pieces alike, never inside a character, so the replace changes the
// listed occurrences and leaves a cut character whole.
TEST(WalkSearchTest, ReplaceRewritesTheListedLinesAndLeavesCutCharactersWhole) {
  const std::string x2046(2046, 'x');
  const std::vector<RoundTripCase> cases = {
      {"CP932 ソ holds a backslash byte",
       CodePageKind::Cp932,
       x2046 + "\x83\x5C"
               "tail\\\nnext \\ line\n",
       "\\",
       "/",
       {"f.txt[2]: \x83\x5C"
        "tail\\",
        "f.txt[3]: next \\ line"},
       x2046 + "\x83\x5C"
               "tail/\nnext / line\n"},
      {"EUC-JP halves of 唖あ read as △",
       CodePageKind::EucJp,
       x2046 + "\xB0\xA2\xA4\xA2\xA2\xA4\n\xA2\xA4\n",
       "\xA2\xA4",
       "X",
       {"f.txt[2]: \xB0\xA2\xA4\xA2\xA2\xA4", "f.txt[3]: \xA2\xA4"},
       x2046 + "\xB0\xA2\xA4\xA2X\nX\n"},
  };
  for (const RoundTripCase& c : cases) {
    for (std::size_t size : {kDefaultScanBlockBytes, std::size_t{2047}, std::size_t{7}}) {
      SetCodePage(c.codePage);
      TempTree tree;
      std::string path = tree.Write("f.txt", c.content);
      auto state = std::make_unique<SearchState>();
      MemoryDialog dialog;
      ScopedChdir back(tree.Root());
      PressSearch(*state, dialog, tree.Root(), c.typed, false);
      if (size != kDefaultScanBlockBytes) WalkAgainAtBlockSize(*state, dialog, size);
      EXPECT_EQ(ResultTexts(dialog), c.lines) << c.what << ", block size " << size;
      dialog.SetText(kIdReplaceString, c.replacement);
      OnReplace(*state, dialog);
      EXPECT_EQ(ReadAll(path), c.replaced) << c.what << ", block size " << size;
    }
  }
  SetCodePage(CodePageKind::Utf8);
}

}  // namespace
}  // namespace talve::test
