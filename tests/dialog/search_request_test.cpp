// The Search button's request: histories, exclusion stems, the file mask, the
// start folder and the failures that start no job.
#include "search_request.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "codepage.h"
#include "drives.h"
#include "regex_binding.h"
#include "request_parsing.h"
#include "search_state.h"
#include "string_table.h"
#include "support/memory_dialog.h"
#include "support/temp_tree.h"
#include "support/unprivileged.h"

namespace talve {
namespace {

// Holds the job back instead of running it, so a test sees the current folder
// and the request fields exactly as the job would find them: the job starts
// in the folder the request hands it, the current folder left where it was.
class HoldingDialog : public MemoryDialog {
 public:
  // The body is kept and never called, so the run state stays Idle and a test can search many
  // times in a row without being turned away as busy.
  void StartWorker(std::function<void()> body) override {
    ++jobsStarted;
    // Taken at the moment of the start, to show that the request left the program's current folder
    // alone.
    startFolder = DriveTable::CurrentFolder();
    heldJob = std::move(body);
  }
  int jobsStarted = 0;
  std::string startFolder;
  std::function<void()> heldJob;
};

std::vector<std::string> ListTexts(MemoryDialog& dialog, int id) {
  std::vector<std::string> texts;
  for (const ListEntry& entry : dialog.lists[id]) texts.push_back(entry.text);
  return texts;
}

// Every test begins in the temporary tree with two drives, a current-folder entry in the path box
// and a search string, so a plain Search("needle") starts a job. The tests change one of these at
// a time.
class SearchRequestTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetCodePage(CodePageKind::Utf8);
    original_ = DriveTable::CurrentFolder();
    tree_.MakeFolder("src");
    tree_.MakeFolder("Mixed Case");
    tree_.MakeFolder("other");
    // One drive for the whole machine and one on the fixture's "other"
    // folder, so that a change of drive is visible.
    DriveTable::Instance().LoadMounts("/dev/root / ext4 rw 0 0\n/dev/sdb " + tree_.Path("other") +
                                      " ext4 rw 0 0\n");
    ASSERT_EQ(DriveTable::Instance().ChangeFolder(tree_.Root()), 0);
    // Read back instead of taken from the tree, so later comparisons use the spelling that
    // CurrentFolder itself reports.
    root_ = DriveTable::CurrentFolder();
    // The number stored with an entry selects the drive: 1 is the whole machine, 2 the "other"
    // folder.
    dialog_.InsertListEntry(kIdDriveBox, 0, "[-/-]", 1);
    dialog_.InsertListEntry(kIdDriveBox, 1, "[-" + tree_.Path("other") + "-]", 2);
    dialog_.SelectListEntry(kIdDriveBox, 0);
    // The number 1 marks the entry as the current folder; history entries carry 0.
    dialog_.InsertListEntry(kIdPathBox, 0, root_, 1);
    dialog_.SelectListEntry(kIdPathBox, 0);
    dialog_.SetText(kIdSearchString, "needle");
    dialog_.SetText(kIdExclusionText, "COM EXE DLL");
  }
  // The current folder belongs to the whole process. It is left here, before the members are
  // destroyed and the tree with them.
  void TearDown() override { DriveTable::Instance().ChangeFolder(original_); }

  void Search(const std::string& text) {
    dialog_.SetText(kIdSearchString, text);
    OnSearch(*state_, dialog_, regex_);
  }

  test::TempTree tree_;
  std::string original_;
  std::string root_;
  // Declared ahead of the dialog and therefore destroyed after it, so a held job is gone before
  // the state it was started with.
  std::unique_ptr<SearchState> state_ = std::make_unique<SearchState>();
  HoldingDialog dialog_;
  RegexBinding regex_;
};

// One result line and a count of one are set up by hand. Both must survive the call, and the
// search string must not enter the history: the running check comes before every other step.
TEST_F(SearchRequestTest, WhileAJobRunsNothingHappens) {
  dialog_.ResultsSink().AddResultLine("a.c[1]: x", Hit{.line = 1});
  state_->hitCount = 1;
  for (RunState running : {RunState::Searching, RunState::Replacing}) {
    state_->runState = running;
    Search("other");
    EXPECT_EQ(dialog_.jobsStarted, 0);
    EXPECT_TRUE(dialog_.messages.empty());
    EXPECT_EQ(dialog_.ResultCount(), 1);
    EXPECT_EQ(state_->hitCount.load(), 1);
    EXPECT_EQ(dialog_.ListCount(kIdSearchString), 0);
  }
}

// The old results are cleared before the empty string is refused, so the list ends empty although
// no search ran. The inputs are never switched to busy, as no job would switch them back.
TEST_F(SearchRequestTest, EmptySearchStringClearsResultsAndStartsNoJob) {
  dialog_.ResultsSink().AddResultLine("a.c[1]: x", Hit{.line = 1});
  state_->hitCount = 1;
  Search("");
  EXPECT_EQ(dialog_.jobsStarted, 0);
  EXPECT_EQ(dialog_.ResultCount(), 0);
  EXPECT_EQ(state_->hitCount.load(), 0);
  ASSERT_EQ(dialog_.messages.size(), 1u);
  EXPECT_EQ(dialog_.messages[0].text, LoadString(59158));
  EXPECT_EQ(dialog_.messages[0].icon, MessageIcon::Warning);
  EXPECT_TRUE(dialog_.enableInputsCalls.empty());
}

// "ABC" replaces "abc" because the history compares without case; the new spelling moves to the
// top and no second entry appears.
TEST_F(SearchRequestTest, SearchHistoryKeepsNewestSpellingOnTopAndAtMost32) {
  Search("abc");
  Search("xyz");
  Search("ABC");
  EXPECT_EQ(ListTexts(dialog_, kIdSearchString), (std::vector<std::string>{"ABC", "xyz"}));
  EXPECT_EQ(dialog_.SelectedListIndex(kIdSearchString), 0);

  // Two entries are present, so 31 more make 33, one above the limit. The last one added is s30.
  for (int i = 0; i < 31; ++i) Search("s" + std::to_string(i));
  std::vector<std::string> texts = ListTexts(dialog_, kIdSearchString);
  ASSERT_EQ(texts.size(), 32u);
  EXPECT_EQ(texts.front(), "s30");
  // "xyz" became the oldest when "ABC" moved up; the 33rd entry pushed it out.
  EXPECT_EQ(texts.back(), "ABC");
  EXPECT_EQ(dialog_.FindListEntryIgnoringCase(kIdSearchString, "xyz"), -1);
}

// Three entries become two. The marked current-folder entry and the older entry for the same
// folder both go, and one history entry with number 0 takes the top; "/elsewhere" moves below it.
TEST_F(SearchRequestTest, PathBoxTextBecomesHistoryInPlaceOfTheCurrentFolderEntry) {
  dialog_.InsertListEntry(kIdPathBox, 1, "/elsewhere", 0);
  dialog_.InsertListEntry(kIdPathBox, 2, root_, 0);  // an older spelling of the same folder
  Search("needle");
  ASSERT_EQ(dialog_.ListCount(kIdPathBox), 2);
  EXPECT_EQ(dialog_.ListText(kIdPathBox, 0), root_);
  EXPECT_EQ(dialog_.ListData(kIdPathBox, 0), 0);
  EXPECT_EQ(dialog_.ListText(kIdPathBox, 1), "/elsewhere");
  EXPECT_EQ(dialog_.SelectedListIndex(kIdPathBox), 0);
}

// Only the request is lowercased. The history keeps the text as typed.
TEST_F(SearchRequestTest, SearchStringLowercasedUnlessCaseSensitive) {
  Search("ABC");
  EXPECT_EQ(state_->request.searchString, "abc");
  EXPECT_EQ(dialog_.ListText(kIdSearchString, 0), "ABC");

  dialog_.SetCheckState(kIdCaseSensitive, kCheckChecked);
  Search("ÄBC");
  EXPECT_EQ(state_->request.searchString, "ÄBC");
  dialog_.SetCheckState(kIdCaseSensitive, kCheckUnchecked);
  Search("ＡＢＣ");  // full-width letters lowercase too, keeping their length
  EXPECT_EQ(state_->request.searchString, "ａｂｃ");
}

// The text has 254 + 3 + 3 bytes in UTF-8. The first kana would end at byte 257, past the limit,
// so it is dropped whole and no part of its bytes remains. The history gets the shortened text
// too.
TEST_F(SearchRequestTest, LongSearchStringIsCutWithoutSplittingACharacter) {
  std::string text = std::string(254, 'a') + "あい";
  Search(text);
  EXPECT_EQ(state_->request.searchString, std::string(254, 'a'));
  EXPECT_EQ(dialog_.ListText(kIdSearchString, 0), std::string(254, 'a'));
}

// The box text is filled by the fixture for every test, so the zero count comes from the unchecked
// box and not from missing text.
TEST_F(SearchRequestTest, ExclusionStemsOnlyWhenTheBoxIsChecked) {
  Search("needle");
  EXPECT_EQ(state_->request.excludedCount, 0);

  dialog_.SetCheckState(kIdExclude, kCheckChecked);
  Search("needle");  // any search string, not only "*.*"
  ASSERT_EQ(state_->request.excludedCount, 3);
  EXPECT_EQ(state_->request.excludedStems[0], "com");
  EXPECT_EQ(state_->request.excludedStems[2], "dll");
}

// The text of the mask box after the search is checked as well, because the request writes the
// lowercased mask back to it.
struct MaskCase {
  const char* mask;
  const char* boxAfter;
  const char* startFolder;  // relative to the fixture's root; "" for the root
  std::vector<std::string> patterns;
};

// Without a folder the mask is split at each space: two spaces in a row give an empty pattern, a
// trailing one gives none. With a folder, the rest after the last slash stays one pattern, so
// "src/main.? *.h" yields "main.? *.h". An empty mask means "*.*", but "src/" yields one empty
// pattern. Of the 18 letters the first 16 are kept, while the box still shows all of them. Folder
// names keep their case.
TEST_F(SearchRequestTest, FileMaskGivesStartFolderAndPatterns) {
  const MaskCase cases[] = {
      {"*.c *.h", "*.c *.h", "", {"*.c", "*.h"}},
      {"src/main.? *.h", "src/main.? *.h", "src", {"main.? *.h"}},
      {"", "", "", {"*.*"}},
      {"*.C  *.H ", "*.c  *.h ", "", {"*.c", "", "*.h"}},
      {"src/", "src/", "src", {""}},
      {"Mixed Case/*.TXT", "Mixed Case/*.txt", "Mixed Case", {"*.txt"}},
      {"a b c d e f g h i j k l m n o p q r",
       "a b c d e f g h i j k l m n o p q r",
       "",
       {"a", "b", "c", "d", "e", "f", "g", "h", "i", "j", "k", "l", "m", "n", "o", "p"}},
  };
  for (const MaskCase& c : cases) {
    SCOPED_TRACE(c.mask);
    // All cases share one state and dialog, so the folder and the job count are reset for each.
    ASSERT_EQ(DriveTable::Instance().ChangeFolder(root_), 0);
    dialog_.jobsStarted = 0;
    dialog_.SetText(kIdFileMask, c.mask);
    Search("needle");
    ASSERT_EQ(dialog_.jobsStarted, 1);
    EXPECT_EQ(dialog_.Text(kIdFileMask), c.boxAfter);
    std::string expected = *c.startFolder ? root_ + "/" + c.startFolder : root_;
    EXPECT_EQ(state_->searchFolder, expected);
    // The mask's folder is handed over in searchFolder; the process itself is still in the root
    // when the job starts.
    EXPECT_EQ(dialog_.startFolder, root_);
    ASSERT_EQ(state_->request.patternCount, static_cast<int>(c.patterns.size()));
    for (std::size_t i = 0; i < c.patterns.size(); ++i) {
      EXPECT_EQ(state_->request.filePatterns[i], c.patterns[i]);
    }
    // Patterns of the search before must not linger: the first case fills two slots and the second
    // only one, so slot 1 has to be emptied.
    for (std::size_t i = c.patterns.size(); i < state_->request.filePatterns.size(); ++i) {
      EXPECT_TRUE(state_->request.filePatterns[i].empty());
    }
    EXPECT_EQ(state_->savedFolder, root_);
  }
}

// The pattern is lowercased but "Deep" is not, since a changed folder name would not be found on a
// case-sensitive file system.
TEST_F(SearchRequestTest, AbsoluteMaskFolderStartsFromTheRoot) {
  tree_.MakeFolder("src/Deep");
  dialog_.SetText(kIdFileMask, root_ + "/src/Deep/*.C");
  Search("needle");
  ASSERT_EQ(dialog_.jobsStarted, 1);
  EXPECT_EQ(state_->searchFolder, root_ + "/src/Deep");
  EXPECT_EQ(dialog_.startFolder, root_);
  EXPECT_EQ(state_->request.filePatterns[0], "*.c");
}

// Choosing the second drive moves the search to its folder, while the saved drive and folder still
// describe the place before the search.
TEST_F(SearchRequestTest, SearchStartsOnTheDriveBoxDrive) {
  dialog_.SelectListEntry(kIdDriveBox, 1);
  Search("needle");
  ASSERT_EQ(dialog_.jobsStarted, 1);
  EXPECT_EQ(state_->searchFolder, root_ + "/other");
  EXPECT_EQ(dialog_.startFolder, root_);
  EXPECT_EQ(state_->savedDrive, 1);
  EXPECT_EQ(state_->savedFolder, root_);
}

TEST_F(SearchRequestTest, DriveThatCannotBeEnteredIsReportedAndTheSearchGoesOn) {
  // Only two drives are loaded, so number 99 belongs to none. Unlike a bad mask folder, this gives
  // a warning and the search continues in the current folder.
  dialog_.SetListData(kIdDriveBox, 0, 99);
  Search("needle");
  ASSERT_EQ(dialog_.messages.size(), 1u);
  EXPECT_EQ(dialog_.messages[0].text, LoadString(59148));
  EXPECT_EQ(dialog_.messages[0].icon, MessageIcon::Warning);
  EXPECT_EQ(dialog_.jobsStarted, 1);
  EXPECT_EQ(state_->searchFolder, root_);
  EXPECT_EQ(dialog_.startFolder, root_);
}

TEST_F(SearchRequestTest, InvalidMaskFolderReturnsToTheSavedFolder) {
  // The drive box's drive is entered first, so the failure happens elsewhere.
  dialog_.SelectListEntry(kIdDriveBox, 1);
  dialog_.SetText(kIdFileMask, "nosuch/*.c");
  Search("needle");
  EXPECT_EQ(dialog_.jobsStarted, 0);
  ASSERT_EQ(dialog_.messages.size(), 1u);
  EXPECT_EQ(dialog_.messages[0].text, LoadString(59160));
  EXPECT_EQ(dialog_.messages[0].icon, MessageIcon::Warning);
  EXPECT_EQ(DriveTable::CurrentFolder(), root_);
  // Drive 2 was already chosen when the mask failed, so the drive has to be restored along with
  // the folder.
  EXPECT_EQ(DriveTable::Instance().CurrentDrive(), 1);
  EXPECT_EQ(dialog_.ResultCount(), 0);
  EXPECT_EQ(state_->hitCount.load(), 0);
  // What the request did before the failing step stays done.
  EXPECT_EQ(dialog_.ListText(kIdSearchString, 0), "needle");
}

// The start folder is opened without entering it, but only where the user
// could enter it: a mask folder the user may not search is a bad folder, as
// entering it would have found, and the current folder never moves.
TEST_F(SearchRequestTest, MaskFolderTheUserMayNotEnterIsABadFolder) {
  // Permission bits do not stop root, so the search has to run as another user for the locked
  // folder to be refused.
  if (geteuid() != 0) GTEST_SKIP() << "needs root to act as another user";
  tree_.MakeFolder("locked");
  tree_.MakeFolder("open");
  // The other user must be able to pass through the tree's root; otherwise "open" would fail as
  // well. The modes are set explicitly so that the umask has no say.
  ASSERT_EQ(chmod(tree_.Root().c_str(), 0755), 0);
  ASSERT_EQ(chmod(tree_.Path("locked").c_str(), 0700), 0);
  ASSERT_EQ(chmod(tree_.Path("open").c_str(), 0755), 0);
  // The last mask passes through an open folder into the locked one, so checking only the first
  // folder of the path would not be enough.
  struct Case {
    const char* mask;
    bool starts;
  } cases[] = {{"locked/*.c", false}, {"open/*.c", true}, {"open/../locked/*.c", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mask);
    dialog_.messages.clear();
    dialog_.jobsStarted = 0;
    dialog_.SetText(kIdFileMask, c.mask);
    {
      // The inner block confines the other user to the search itself; the checks come after it.
      test::ScopedUnprivileged user;
      Search("needle");
    }
    EXPECT_EQ(dialog_.jobsStarted, c.starts ? 1 : 0);
    if (!c.starts) {
      ASSERT_EQ(dialog_.messages.size(), 1u);
      EXPECT_EQ(dialog_.messages[0].text, LoadString(MessageId::kBadFolder));
    }
    EXPECT_EQ(DriveTable::CurrentFolder(), root_);
  }
}

// The stop and close flags are set beforehand as if left over from an earlier job. They must be
// cleared before the start, or the new job would find a stop request that was not meant for it.
TEST_F(SearchRequestTest, StartingStepsPrepareTheBusyDialog) {
  state_->stopRequested = 1;
  state_->closeAfterJob = 1;
  Search("needle");
  ASSERT_EQ(dialog_.jobsStarted, 1);
  EXPECT_EQ(dialog_.statusText[0], CodePageText("検索中..."));
  // Exactly one call, to busy: switching back is not part of starting, and the held job never ran.
  EXPECT_EQ(dialog_.enableInputsCalls, std::vector<bool>{false});
  EXPECT_FALSE(dialog_.IsControlEnabled(kIdReplace));
  EXPECT_EQ(dialog_.focus, kIdResults);
  EXPECT_EQ(state_->stopRequested.load(), 0);
  EXPECT_EQ(state_->closeAfterJob.load(), 0);
  EXPECT_EQ(state_->runState.load(), RunState::Idle);  // the job sets Searching itself
}

struct StemCase {
  const char* text;
  std::vector<std::string> stems;
};

// Only the first 15 bytes are read, so "aaa bbb ccc ddd" (4 * 3 letters + 3 spaces) uses them up
// and "eee" is lost. Eight single letters with seven spaces also make 15, the most stems that can
// fit. A stem keeps at most three characters: "html" becomes "htm". Runs of spaces give no empty
// stems, unlike in the file mask.
TEST(ParseExcludedStems, Table) {
  SetCodePage(CodePageKind::Utf8);
  const StemCase cases[] = {
      {"COM EXE DLL", {"com", "exe", "dll"}},
      {"c html", {"c", "htm"}},
      {"aaa bbb ccc ddd eee", {"aaa", "bbb", "ccc", "ddd"}},  // 15 bytes read
      {"  a   b ", {"a", "b"}},
      {"", {}},
      {"   ", {}},
      {"Tar.GZ", {"tar"}},
      {"a b c d e f g h ", {"a", "b", "c", "d", "e", "f", "g", "h"}},
  };
  for (const StemCase& c : cases) {
    SCOPED_TRACE(c.text);
    std::array<std::string, kMaxExcludedStems> stems;
    // Old text in every slot shows whether the unused ones are really emptied.
    stems.fill("stale");
    int count = ParseExcludedStems(c.text, stems);
    ASSERT_EQ(count, static_cast<int>(c.stems.size()));
    for (int i = 0; i < count; ++i) EXPECT_EQ(stems[i], c.stems[i]);
    for (int i = count; i < kMaxExcludedStems; ++i) EXPECT_TRUE(stems[i].empty());
  }
}

}  // namespace
}  // namespace talve
