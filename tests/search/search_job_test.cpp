// The search job: its outcome cases, the status texts, the title, the Replace
// button and the return to the folder where the request began.
#include "search_request.h"
#include "stop_command.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "codepage.h"
#include "drives.h"
#include "headless_front.h"
#include "regex_binding.h"
#include "search_request.h"
#include "search_state.h"
#include "string_table.h"
#include "support/memory_dialog.h"
#include "support/temp_tree.h"

namespace talve {
namespace {

// Keeps every title the job sets, to show what it never was.
class TitleRecordingDialog : public MemoryDialog {
 public:
  // Records the title and then hands it to the base, which keeps dialog_.title current for the
  // other checks.
  void SetTitle(const std::string& text) override {
    titles.push_back(text);
    MemoryDialog::SetTitle(text);
  }
  std::vector<std::string> titles;
};

// What the dialog looked like while a message box held the worker.
struct MessageMoment {
  // The values are copied when the box appears, since the job goes on to change them once the box
  // is answered.
  ShownMessage message;
  RunState runState;
  std::string title;
  int listedLines;
  int hitCount;
  bool searchEnabled;
};

std::string SearchingTitle() { return std::string(kAppTitle) + CodePageText("[検索中]"); }

std::string Counts(int hits, int files) {
  return CodePageText("検出数(") + std::to_string(hits) + CodePageText("):検出ファイル数(") +
         std::to_string(files) + ")";
}

// x, thirty a's, then !b: (a*)*b matches it (at its last b), but the library
// backtracks through the a's past its step budget before it gets there.
std::string BlowUpLine(std::size_t as = 30) { return "x" + std::string(as, 'a') + "!b\n"; }

std::string UndecidedText(int files, int lines) {
  return CodePageText("照合が複雑すぎるため、") + std::to_string(files) +
         CodePageText("ファイルの") + std::to_string(lines) +
         CodePageText("行を判定できませんでした。");
}

// The time differs from run to run, so only its shape is matched, over the whole string. The
// pattern is built once, at the first call, in the code page of that moment; SetUp sets UTF-8
// before each test body.
bool IsFinishedText(const std::string& text) {
  static const std::regex finished(CodePageText("検索終了\\(検索時間:[0-9]+ms\\)"));
  return std::regex_match(text, finished);
}

// The 512 is written out and not taken from kMaxFoundFiles, so a changed limit makes this check
// fail until the text is adapted.
bool IsTableFullText(const std::string& text) {
  static const std::regex full(
      CodePageText("検索中断\\(該当ファイル512個\\)\\(検索時間:[0-9]+ms\\)"));
  return std::regex_match(text, full);
}

// Each test runs the job against a MemoryDialog and a temporary folder. The message callback
// answers at once and notes the job's state in moments_, so a test can check both what was said
// and what held at that moment.
class SearchJobTest : public ::testing::Test {
 protected:
  // The order matters: the old folder is saved before the change so that TearDown can go back, and
  // root_ is read after it, in the form DriveTable reports, because later comparisons use the same
  // call. The boxes then get the drive and path entries that a search starts from.
  void SetUp() override {
    SetCodePage(CodePageKind::Utf8);
    original_ = DriveTable::CurrentFolder();
    DriveTable::Instance().LoadMounts("/dev/root / ext4 rw 0 0\n");
    ASSERT_EQ(DriveTable::Instance().ChangeFolder(tree_.Root()), 0);
    root_ = DriveTable::CurrentFolder();
    dialog_.InsertListEntry(kIdDriveBox, 0, "[-/-]", 1);
    dialog_.SelectListEntry(kIdDriveBox, 0);
    dialog_.InsertListEntry(kIdPathBox, 0, root_, 1);
    dialog_.SelectListEntry(kIdPathBox, 0);
    dialog_.SetCheckState(kIdMessageAtEnd, kCheckChecked);
    // Reads state_ through the fixture when the box appears, so it follows a test that replaces
    // the state object. With threaded workers it runs off the test's thread, so tests read
    // moments_ only after JoinWorker has returned.
    dialog_.answerMessage = [this](const ShownMessage& message) {
      moments_.push_back({message, state_->runState.load(), dialog_.title, dialog_.ResultCount(),
                          state_->hitCount.load(), dialog_.IsControlEnabled(kIdSearch)});
      return MessageAnswer::Ok;
    };
  }
  // DriveTable is a single shared instance, so a folder left changed would carry over into the
  // next test.
  void TearDown() override { DriveTable::Instance().ChangeFolder(original_); }

  // JoinWorker must come before any check: after it the job has ended, with threaded workers too,
  // and its results can be read.
  void Search(const std::string& text) {
    dialog_.SetText(kIdSearchString, text);
    OnSearch(*state_, dialog_, regex_);
    dialog_.JoinWorker();
  }

  // Regular-expression tests need the project's libjre32.so.
  bool OpenRegex() { return regex_.Open(); }

  // The state a request must leave behind, whether it finished, was stopped or had its expression
  // refused. The list of calls is checked for emptiness first because back() on an empty vector is
  // undefined.
  void ExpectIdleEnd() {
    EXPECT_EQ(state_->runState.load(), RunState::Idle);
    EXPECT_EQ(dialog_.title, kAppTitle);
    ASSERT_FALSE(dialog_.enableInputsCalls.empty());
    EXPECT_TRUE(dialog_.enableInputsCalls.back());
    EXPECT_TRUE(dialog_.IsControlEnabled(kIdSearch));
    EXPECT_EQ(DriveTable::CurrentFolder(), root_);
  }

  test::TempTree tree_;
  std::string original_;
  std::string root_;
  // Held by pointer so that a test can put a fresh state in its place between searches.
  std::unique_ptr<SearchState> state_ = std::make_unique<SearchState>();
  TitleRecordingDialog dialog_;
  RegexBinding regex_;
  std::vector<MessageMoment> moments_;
};

TEST_F(SearchJobTest, FinishedSearchReportsTimeCountsAndItsMessageLast) {
  tree_.Write("a.txt", "one needle\ntwo\nNEEDLE three\n");
  tree_.Write("b.txt", "nothing here\n");
  tree_.Write("sub/c.txt", "needle\n");
  // This search enters sub through its mask. The next one finds a.txt with a bare *.txt only
  // because the job went back to root_ in between.
  dialog_.SetText(kIdFileMask, "sub/*.txt");
  Search("needle");
  ASSERT_EQ(dialog_.results.size(), 1u);
  EXPECT_EQ(dialog_.results[0].text, "c.txt[1]: needle");

  dialog_.SetText(kIdFileMask, "*.txt");
  moments_.clear();
  Search("needle");
  ASSERT_EQ(dialog_.results.size(), 2u);
  EXPECT_EQ(dialog_.results[0].text, "a.txt[1]: one needle");
  EXPECT_EQ(dialog_.results[1].text, "a.txt[3]: NEEDLE three");

  ASSERT_EQ(moments_.size(), 1u);
  EXPECT_EQ(moments_[0].message.text, LoadString(59151));
  EXPECT_EQ(moments_[0].message.icon, MessageIcon::Information);
  EXPECT_TRUE(moments_[0].message.systemModal);
  // The box holds the worker: still searching, every line already listed.
  EXPECT_EQ(moments_[0].runState, RunState::Searching);
  EXPECT_EQ(moments_[0].title, SearchingTitle());
  EXPECT_EQ(moments_[0].listedLines, 2);
  EXPECT_FALSE(moments_[0].searchEnabled);

  EXPECT_TRUE(IsFinishedText(dialog_.statusText[0])) << dialog_.statusText[0];
  // Two matching lines in one file: the first number counts hits, the second files.
  EXPECT_EQ(dialog_.statusText[1], Counts(2, 1));
  EXPECT_TRUE(dialog_.IsControlEnabled(kIdReplace));
  EXPECT_EQ(state_->replaceDrive, state_->savedDrive);
  EXPECT_EQ(state_->request.options.caseSensitive, 0);
  ExpectIdleEnd();
}

TEST_F(SearchJobTest, EndMessageFollowsBox1010) {
  tree_.Write("a.txt", "needle\n");
  struct Case {
    const char* text;
    int check;
    int messageId;  // 0: no message
    int hits;
  };
  // Each text matches at most one line in one file, so hits serves for both counts and also
  // decides whether Replace is enabled.
  const Case cases[] = {
      {"needle", kCheckChecked, 59151, 1},
      {"absent", kCheckChecked, 59152, 0},
      {"needle", kCheckUnchecked, 0, 1},
      {"absent", kCheckUnchecked, 0, 0},
      {"needle", 2, 0, 1},  // indeterminate is not checked
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.text) + " check " + std::to_string(c.check));
    moments_.clear();
    dialog_.SetCheckState(kIdMessageAtEnd, c.check);
    Search(c.text);
    if (c.messageId == 0) {
      EXPECT_TRUE(moments_.empty());
    } else {
      ASSERT_EQ(moments_.size(), 1u);
      EXPECT_EQ(moments_[0].message.text, LoadString(c.messageId));
      EXPECT_EQ(moments_[0].message.icon, MessageIcon::Information);
      EXPECT_TRUE(moments_[0].message.systemModal);
    }
    EXPECT_TRUE(IsFinishedText(dialog_.statusText[0])) << dialog_.statusText[0];
    EXPECT_EQ(dialog_.statusText[1], Counts(c.hits, c.hits));
    EXPECT_EQ(dialog_.IsControlEnabled(kIdReplace), c.hits > 0);
    ExpectIdleEnd();
  }
}

// A binary hit names no line, so a replace could only refuse: Replace stays off.
TEST_F(SearchJobTest, BinarySearchWithHitsLeavesReplaceDisabled) {
  // The length is passed because the data begins with a NUL. Bytes 0 to 3 are the NUL, \x01, x and
  // y, so the match starts at offset 4.
  tree_.Write("data.bin", std::string("\0\x01xyNeedle", 10));
  dialog_.SetCheckState(kIdBinary, kCheckChecked);
  Search("needle");
  ASSERT_EQ(dialog_.results.size(), 1u);
  EXPECT_EQ(dialog_.results[0].text, CodePageText("data.bin:4バイト目"));
  EXPECT_EQ(dialog_.results[0].hit.line, 0u);
  EXPECT_EQ(dialog_.results[0].hit.kind, HitKind::Binary);
  EXPECT_EQ(state_->request.options.binary, 1);
  EXPECT_FALSE(dialog_.IsControlEnabled(kIdReplace));
  EXPECT_EQ(dialog_.statusText[1], Counts(1, 1));
  ExpectIdleEnd();
}

// Part 0 says the search stopped at the table's end, with its time, rather
// than keeping a progress text that reads as if it were still running.
TEST_F(SearchJobTest, ExactlyFullTableReports59154AndTheStopAtTheTableWithTheTime) {
  // One hit in each of exactly as many files as the table holds: no further file is needed for the
  // search to count as stopped at the table. Starting at 1000 keeps the names equally long.
  for (int i = 0; i < kMaxFoundFiles; ++i) {
    tree_.Write("f" + std::to_string(1000 + i) + ".txt", "needle\n");
  }
  Search("needle");
  ASSERT_EQ(moments_.size(), 1u);
  EXPECT_EQ(moments_[0].message.text, LoadString(59154));
  EXPECT_EQ(moments_[0].message.icon, MessageIcon::Warning);
  EXPECT_TRUE(moments_[0].message.systemModal);
  EXPECT_TRUE(IsTableFullText(dialog_.statusText[0])) << dialog_.statusText[0];
  EXPECT_EQ(dialog_.statusText[1], Counts(512, 512));
  EXPECT_EQ(dialog_.ResultCount(), 512);
  ExpectIdleEnd();
}

TEST_F(SearchJobTest, StopWithAFullTableReportsTheTableNotTheStop) {
  for (int i = 0; i < kMaxFoundFiles + 3; ++i) {
    tree_.Write("f" + std::to_string(1000 + i) + ".txt", "needle\n");
  }
  // The stop is requested once hitCount has reached the limit, so a full table and a stop hold
  // together; the message and part 0 must name the table.
  dialog_.onResultLine = [this](const ResultLine&) {
    if (state_->hitCount.load() == kMaxFoundFiles) state_->stopRequested = 1;
  };
  Search("needle");
  ASSERT_EQ(moments_.size(), 1u);
  EXPECT_EQ(moments_[0].message.text, LoadString(59154));
  EXPECT_TRUE(IsTableFullText(dialog_.statusText[0])) << dialog_.statusText[0];
  EXPECT_EQ(dialog_.statusText[1], Counts(512, 512));
  ExpectIdleEnd();
}

TEST_F(SearchJobTest, StopKeepsWhatWasFoundAndSaysSo) {
  tree_.Write("a.txt", "needle 1\nneedle 2\n");
  tree_.Write("b.txt", "needle\n");
  tree_.Write("c.txt", "needle\n");
  // Set at the first line, while a.txt is still being searched. Its second hit is listed all the
  // same, giving two hits in one file, and b.txt and c.txt add nothing.
  dialog_.onResultLine = [this](const ResultLine&) { state_->stopRequested = 1; };
  Search("needle");
  // The file being searched is finished; no later file is opened.
  ASSERT_EQ(dialog_.results.size(), 2u);
  ASSERT_EQ(moments_.size(), 1u);
  EXPECT_EQ(moments_[0].message.text, LoadString(59153));
  EXPECT_EQ(moments_[0].message.icon, MessageIcon::None);
  EXPECT_FALSE(moments_[0].message.systemModal);
  // Inputs come back before the box, while the job still counts as searching.
  EXPECT_TRUE(moments_[0].searchEnabled);
  EXPECT_EQ(moments_[0].runState, RunState::Searching);
  EXPECT_EQ(dialog_.statusText[0], CodePageText("検索中断"));
  EXPECT_EQ(dialog_.statusText[1], Counts(2, 1));
  EXPECT_EQ(state_->foundCount.load(), 1);
  ExpectIdleEnd();
}

TEST_F(SearchJobTest, WorkerThreadRunsTheSameJob) {
  tree_.Write("a.txt", "needle\n");
  dialog_.threadedWorkers = true;
  dialog_.SetCheckState(kIdMessageAtEnd, kCheckUnchecked);
  Search("needle");
  EXPECT_EQ(dialog_.ResultCount(), 1);
  EXPECT_EQ(dialog_.statusText[1], Counts(1, 1));
  ExpectIdleEnd();
}

TEST_F(SearchJobTest, OptionSnapshotReadsTheBoxes) {
  tree_.Write("a.txt", "Needle\nneedle\n");
  tree_.Write("sub/b.txt", "Needle\n");
  dialog_.SetCheckState(kIdCaseSensitive, kCheckChecked);
  dialog_.SetCheckState(kIdSubfolders, kCheckChecked);
  dialog_.SetCheckState(kIdOneHit, kCheckChecked);
  Search("Needle");
  EXPECT_EQ(state_->request.options.caseSensitive, 1);
  EXPECT_EQ(state_->request.options.subfolders, 1);
  EXPECT_EQ(state_->request.options.oneHitPerFile, 1);
  EXPECT_EQ(state_->request.options.regex, 0);
  EXPECT_EQ(state_->request.options.binary, 0);
  ASSERT_EQ(dialog_.results.size(), 2u);
  // With subfolders included the results carry the full path, where a search of one folder shows
  // the bare file name.
  EXPECT_EQ(dialog_.results[0].text, root_ + "/a.txt[1]: Needle");
  EXPECT_EQ(dialog_.results[1].text, root_ + "/sub/b.txt[1]: Needle");
}

TEST_F(SearchJobTest, RegexThatDoesNotCompileSearchesNothing) {
  if (!OpenRegex()) GTEST_SKIP() << "libjre32.so is not available";
  // The file holds the search string as plain text, so a fallback to a plain search would list it;
  // the empty list shows that nothing was searched.
  tree_.Write("sub/a.txt", "needle(\n");
  dialog_.SetCheckState(kIdRegex, kCheckChecked);
  dialog_.SetCheckState(kIdCaseSensitive, kCheckChecked);
  dialog_.SetText(kIdFileMask, "sub/*.txt");
  Search("needle(");
  ASSERT_EQ(moments_.size(), 1u);
  EXPECT_EQ(moments_[0].message.text, LoadString(59166));
  EXPECT_EQ(moments_[0].message.icon, MessageIcon::None);
  EXPECT_FALSE(moments_[0].message.systemModal);
  EXPECT_EQ(moments_[0].runState, RunState::Idle);
  // Part 0 keeps the progress text it had when the expression was refused, and part 1 carries the
  // reason.
  EXPECT_EQ(dialog_.statusText[0], CodePageText("検索中..."));
  EXPECT_EQ(dialog_.statusText[1], LoadString(59167));
  for (const std::string& title : dialog_.titles) EXPECT_NE(title, SearchingTitle());
  EXPECT_EQ(dialog_.ResultCount(), 0);
  EXPECT_FALSE(dialog_.IsControlEnabled(kIdReplace));
  ExpectIdleEnd();  // back from the mask's folder too
}

TEST_F(SearchJobTest, RegexHitsLeaveReplaceDisabledAndFuzzyIsWrittenEachTime) {
  if (!OpenRegex()) GTEST_SKIP() << "libjre32.so is not available";
  tree_.Write("a.txt", "int main()\nreturn 0;\n");
  dialog_.SetCheckState(kIdRegex, kCheckChecked);
  dialog_.SetCheckState(kIdCaseSensitive, kCheckChecked);
  dialog_.SetCheckState(kIdFuzzy, kCheckChecked);
  Search("ma[i]n");
  EXPECT_EQ(regex_.MatchRecord()[kFuzzyOffset], 1);
  // The same open library serves both searches, so the flag in its match record has to be cleared
  // again, not just set.
  dialog_.SetCheckState(kIdFuzzy, kCheckUnchecked);
  Search("^ret.*;$");
  EXPECT_EQ(regex_.MatchRecord()[kFuzzyOffset], 0);
  ASSERT_EQ(dialog_.results.size(), 1u);
  EXPECT_EQ(dialog_.results[0].text, "a.txt[2]: return 0;");
  EXPECT_EQ(state_->request.options.regex, 1);
  EXPECT_FALSE(dialog_.IsControlEnabled(kIdReplace));
  EXPECT_EQ(dialog_.statusText[1], Counts(1, 1));
  ExpectIdleEnd();
}

TEST_F(SearchJobTest, RegexLinesTheLibraryGivesUpOnAreToldAtTheEnd) {
  if (!OpenRegex()) GTEST_SKIP() << "libjre32.so is not available";
  tree_.Write("a.txt", BlowUpLine() + "aab\n" + BlowUpLine());
  tree_.Write("b.txt", BlowUpLine());
  tree_.Write("c.txt", "ccc\n");
  dialog_.SetCheckState(kIdRegex, kCheckChecked);
  dialog_.SetCheckState(kIdCaseSensitive, kCheckChecked);
  Search("(a*)*b");
  // The search went on past them: the decided line is listed.
  ASSERT_EQ(dialog_.results.size(), 1u);
  EXPECT_EQ(dialog_.results[0].text, "a.txt[2]: aab");
  // One warning box in place of 59151, and part 0 says it after the time.
  ASSERT_EQ(moments_.size(), 1u);
  EXPECT_EQ(moments_[0].message.text, UndecidedText(2, 3));
  EXPECT_EQ(moments_[0].message.icon, MessageIcon::Warning);
  EXPECT_TRUE(moments_[0].message.systemModal);
  EXPECT_EQ(moments_[0].runState, RunState::Searching);
  const std::string& part0 = dialog_.statusText[0];
  // The finished text contains no space, so the first one separates it from the undecided text.
  std::size_t space = part0.find(' ');
  ASSERT_NE(space, std::string::npos) << part0;
  EXPECT_TRUE(IsFinishedText(part0.substr(0, space))) << part0;
  EXPECT_EQ(part0.substr(space + 1), UndecidedText(2, 3));
  EXPECT_EQ(dialog_.statusText[1], Counts(1, 1));
  ExpectIdleEnd();

  // Told whatever box 1010 says; the next search counts afresh.
  dialog_.SetCheckState(kIdMessageAtEnd, kCheckUnchecked);
  moments_.clear();
  Search("(a*)*b");
  ASSERT_EQ(moments_.size(), 1u);
  EXPECT_EQ(moments_[0].message.text, UndecidedText(2, 3));
  moments_.clear();
  // The library can decide c+ on each of these lines, so the count is back at zero and, with box
  // 1010 off, no box appears.
  Search("c+");
  EXPECT_TRUE(moments_.empty());
  EXPECT_TRUE(IsFinishedText(dialog_.statusText[0])) << dialog_.statusText[0];
  ExpectIdleEnd();
}

TEST_F(SearchJobTest, StopEndsARegexSearchInTheMiddleOfAFile) {
  if (!OpenRegex()) GTEST_SKIP() << "libjre32.so is not available";
  // Every line takes the library its step budget: many seconds for the file.
  const int lineCount = 2000;
  std::string text;
  for (int i = 0; i < lineCount; ++i) text += BlowUpLine(2000);
  tree_.Write("long.txt", text);
  dialog_.SetCheckState(kIdRegex, kCheckChecked);
  dialog_.SetCheckState(kIdCaseSensitive, kCheckChecked);
  // The search must run on a second thread here, because the stop comes from this one while the
  // file is being searched.
  dialog_.threadedWorkers = true;
  dialog_.SetText(kIdSearchString, "(a*)*b");
  OnSearch(*state_, dialog_, regex_);
  // Waits in steps of 1 ms, at most 10000 of them, so a job that never starts cannot hold the loop
  // forever. The 50 ms afterwards let the walk get into the file.
  for (int i = 0; i < 10000 && state_->runState.load() != RunState::Searching; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  OnStop(*state_);  // as the Stop button does, from the user-interface thread
  dialog_.JoinWorker();

  // Every line is beyond the budget, so a walk through the whole file would count 2000 undecided
  // lines; a smaller count shows that it ended early.
  EXPECT_LT(state_->undecidedLines, static_cast<std::uint64_t>(lineCount))
      << "the walk went through the whole file after the stop";
  ASSERT_EQ(moments_.size(), 1u);
  EXPECT_EQ(moments_[0].message.text, LoadString(59153));
  // rfind with position 0 tests only the beginning, so further text may follow it.
  EXPECT_EQ(dialog_.statusText[0].rfind(CodePageText("検索中断"), 0), 0u) << dialog_.statusText[0];
  ExpectIdleEnd();
}

// A library that is not open gets the same message and status text as an expression that does not
// compile.
TEST_F(SearchJobTest, RegexBoxWithoutTheLibraryIsARefusedExpression) {
  tree_.Write("a.txt", "needle\n");
  dialog_.SetCheckState(kIdRegex, kCheckChecked);
  Search("needle");  // regex_ was never opened
  ASSERT_EQ(moments_.size(), 1u);
  EXPECT_EQ(moments_[0].message.text, LoadString(59166));
  EXPECT_EQ(dialog_.statusText[1], LoadString(59167));
  EXPECT_EQ(dialog_.ResultCount(), 0);
  ExpectIdleEnd();
}

struct OutcomeCase {
  const char* label;
  std::string searchText;
  // May be empty; calling an empty std::function would throw, so the loop tests it first.
  std::function<void()> setUp;
  SearchOutcome outcome;
};

// What the headless front hands back is what the messages told.
TEST_F(SearchJobTest, OutcomeSaysHowTheSearchEnded) {
  tree_.Write("a.txt", "needle 1\nneedle 2\n");
  tree_.Write("b.txt", "needle\n");
  // The refused expression needs no broken pattern: regex_ is not opened in this test, so ticking
  // the box is enough. Three different causes share kRequestFailed: no search string, a mask
  // folder that does not exist, and a job already running.
  const OutcomeCase cases[] = {
      {"finished", "needle", {}, SearchOutcome::kFinished},
      {"nothing found", "absent", {}, SearchOutcome::kFinished},
      {"stopped", "needle",
       [this] { dialog_.onResultLine = [this](const ResultLine&) { state_->stopRequested = 1; }; },
       SearchOutcome::kStopped},
      {"refused expression", "needle", [this] { dialog_.SetCheckState(kIdRegex, kCheckChecked); },
       SearchOutcome::kBadPattern},
      {"empty search string", "", {}, SearchOutcome::kRequestFailed},
      {"bad mask folder", "needle", [this] { dialog_.SetText(kIdFileMask, "nosuch/*.txt"); },
       SearchOutcome::kRequestFailed},
      {"a job runs", "needle", [this] { state_->runState = RunState::Replacing; },
       SearchOutcome::kRequestFailed},
  };
  for (const OutcomeCase& c : cases) {
    SCOPED_TRACE(c.label);
    // The dialog is shared by the cases, so what one case changed is undone before the next setUp.
    // A new state drops a leftover stop request and the Replacing state.
    state_ = std::make_unique<SearchState>();
    dialog_.onResultLine = nullptr;
    dialog_.SetCheckState(kIdRegex, kCheckUnchecked);
    dialog_.SetText(kIdFileMask, "");
    if (c.setUp) c.setUp();
    dialog_.SetText(kIdSearchString, c.searchText);
    EXPECT_EQ(RunSearch(*state_, dialog_, regex_), c.outcome);
  }
}

TEST_F(SearchJobTest, OutcomeOfAFullTableAndOfUndecidedLines) {
  for (int i = 0; i < kMaxFoundFiles; ++i) {
    tree_.Write("f" + std::to_string(1000 + i) + ".txt", "needle\n");
  }
  dialog_.SetText(kIdSearchString, "needle");
  EXPECT_EQ(RunSearch(*state_, dialog_, regex_), SearchOutcome::kTableFull);

  if (!OpenRegex()) GTEST_SKIP() << "libjre32.so is not available";
  // Undecided lines leave the answer open, even when the table filled up too.
  tree_.Write("f1000.txt", BlowUpLine() + "needle\n");
  dialog_.SetCheckState(kIdRegex, kCheckChecked);
  dialog_.SetCheckState(kIdCaseSensitive, kCheckChecked);
  dialog_.SetText(kIdSearchString, "(a*)*b|needle");
  EXPECT_EQ(RunSearch(*state_, dialog_, regex_), SearchOutcome::kUndecidedLines);
  EXPECT_EQ(state_->foundCount.load(), kMaxFoundFiles);
}

// The job runs with the options as they were when it started; only the box
// "message at the end" is read when it ends.
TEST_F(SearchJobTest, OptionsAreTakenWhenTheSearchStarts) {
  tree_.Write("a.txt", "Needle\nneedle\n");
  tree_.Write("b.txt", "NEEDLE\n");
  dialog_.SetCheckState(kIdMessageAtEnd, kCheckUnchecked);
  // Changes the boxes from the first result on. If the job read them while running, case
  // sensitivity would drop NEEDLE and one hit per file would drop the second line of a.txt; three
  // results show that it did not. The message at the end shows that its box was read late.
  dialog_.onResultLine = [this](const ResultLine&) {
    dialog_.SetCheckState(kIdCaseSensitive, kCheckChecked);
    dialog_.SetCheckState(kIdOneHit, kCheckChecked);
    dialog_.SetCheckState(kIdMessageAtEnd, kCheckChecked);
  };
  Search("needle");
  EXPECT_EQ(dialog_.results.size(), 3u);
  EXPECT_FALSE(state_->request.options.caseSensitive);
  EXPECT_FALSE(state_->request.options.oneHitPerFile);
  ASSERT_EQ(moments_.size(), 1u);
  EXPECT_EQ(moments_[0].message.text, LoadString(59151));
}

}  // namespace
}  // namespace talve
