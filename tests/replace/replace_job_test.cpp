// The Replace button and the job on real files: the replace cases, the
// refusals, the busy and end states, stop, close and the progress selection.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "backup_name.h"
#include "replace_fixture.h"
#include "safe_rewrite.h"
#include "stop_command.h"
#include "string_table.h"

namespace talve::test {
namespace {

using Files = std::vector<std::pair<std::string, std::string>>;
using Contents = std::map<std::string, std::string>;

// The search resumes behind the inserted text, so a replacement that itself contains the searched
// text is not replaced again. The searched text must not be empty: an empty one is found again at
// each new position while the string grows, and the loop would not end.
std::string ReplaceAll(std::string text, const std::string& from, const std::string& to) {
  for (std::size_t at = text.find(from); at != std::string::npos;
       at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
  return text;
}

// Three pieces of 2047 bytes and a last line: hits in pieces 1, 2 and 3, none
// across a piece boundary, so search and replace count the same lines.
std::string LongLineFile() {
  // 6000 bytes split into pieces at 0 to 2046, 2047 to 4093 and 4094 to 5999. Each hit overwrites
  // three x characters, which keeps the length, so the offsets 100, 2100 and 4500 fall one in each
  // piece. With the last line that makes the four hits the long line case counts.
  std::string line(6000, 'x');
  for (std::size_t at : {100u, 2100u, 4500u}) line.replace(at, 3, "foo");
  return line + "\nfoo\n";
}

// One row of the table below: the files written before the search, what is done to them, and the
// complete state expected afterwards. File names are relative to the folder d of the test's tree.
struct JobCase {
  const char* label;
  Files files;
  std::string search;
  std::string replacement;
  bool caseSensitive;
  bool backup;
  // May be left empty; the test checks it before calling.
  std::function<void(TempTree&, ReplaceSetup&)> beforeReplace;  // between search and replace
  // Order does not matter here, since both sides are compared as maps keyed by name.
  Files expected;  // every file of the folder afterwards, temporary files included
  std::string summary;
  std::vector<std::string> messages;  // after the confirmation question
};

class ReplaceJobCases : public ::testing::TestWithParam<JobCase> {};

// Writes the row's files, searches them, lets the row disturb files or results, replaces, and then
// checks the messages, both status texts and the folder's complete contents.
TEST_P(ReplaceJobCases, RewritesExactlyTheListedLines) {
  const JobCase& c = GetParam();
  TempTree tree;
  std::vector<std::string> paths;
  // The files get a folder of their own, so that listing it later yields only them and what the
  // replace has added.
  for (const auto& [name, bytes] : c.files) paths.push_back(tree.Write("d/" + name, bytes));
  ReplaceSetup setup;
  setup.Search(paths, c.search, c.replacement, c.caseSensitive);
  if (c.beforeReplace) c.beforeReplace(tree, setup);
  setup.Replace(c.backup);

  std::vector<std::string> shown = setup.MessageTexts();
  // Must stop the test here, because front() and begin() + 1 below are undefined on an empty
  // vector.
  ASSERT_FALSE(shown.empty());
  // An empty replacement deletes the found text, and the question for it has its own string.
  EXPECT_EQ(shown.front(), LoadString(c.replacement.empty() ? 59156 : 59164));
  // The whole rest is compared, so a row with no messages also proves that nothing was shown after
  // the question.
  EXPECT_EQ(std::vector<std::string>(shown.begin() + 1, shown.end()), c.messages);
  EXPECT_EQ(setup.dialog.statusText[0], "置換終了...[" + c.summary + "]");
  EXPECT_EQ(setup.dialog.statusText[1], c.summary);
  // The backups are new files in the folder the dialog lists.
  EXPECT_EQ(setup.dialog.folderListRefreshes, c.backup ? 1 : 0);

  // A leftover temporary file or an unwanted backup shows up as an extra key, a lost file as a
  // missing one, so one comparison covers the contents and the set of names.
  Contents actual;
  for (const auto& entry : std::filesystem::directory_iterator(tree.Path("d"))) {
    actual[entry.path().filename().string()] = ReadAll(entry.path().string());
  }
  EXPECT_EQ(actual, Contents(c.expected.begin(), c.expected.end()));
}

// The pause gives the second save a later modification time; two writes in quick succession can
// get the same one, as file system clocks may advance in coarse steps.
void ResaveLater(TempTree& tree, const std::string& name, const std::string& bytes) {
  std::this_thread::sleep_for(std::chrono::milliseconds(10));
  tree.Write("d/" + name, bytes);
}

// The counts are of hit lines: "aaaa" and "aaa" with aa to b become "bb" and "ba", matched from
// the left without overlap, and count 2, not 3. In the row on kept bytes the literal is split
// after \x1a, because the f of foo is a hex digit and would be read as part of the escape. Its
// text also holds a zero byte, at which a string built from a plain literal would end.
INSTANTIATE_TEST_SUITE_P(
    Cases, ReplaceJobCases,
    ::testing::Values(
        JobCase{"CaseInsensitive",
                {{"a.txt", "Foo foo FOO\n"}},
                "foo",
                "bar",
                false,
                false,
                {},
                {{"a.txt", "bar bar bar\n"}},
                "置換数(1):置換ファイル数(1)",
                {}},
        JobCase{"CaseSensitive",
                {{"a.txt", "Foo foo FOO\n"}},
                "foo",
                "bar",
                true,
                false,
                {},
                {{"a.txt", "Foo bar FOO\n"}},
                "置換数(1):置換ファイル数(1)",
                {}},
        JobCase{"NoOverlaps",
                {{"a.txt", "aaaa\naaa\n"}},
                "aa",
                "b",
                false,
                false,
                {},
                {{"a.txt", "bb\nba\n"}},
                "置換数(2):置換ファイル数(1)",
                {}},
        JobCase{"EmptyReplacementDeletes",
                {{"a.txt", "a foo b\nfoo\n"}},
                "foo",
                "",
                false,
                false,
                {},
                {{"a.txt", "a  b\n\n"}},
                "置換数(2):置換ファイル数(1)",
                {}},
        JobCase{"DeletedResultsLineStaysAsItWas",
                {{"a.txt", "foo1\nfoo2\nfoo3\n"}},
                "foo",
                "bar",
                false,
                false,
                [](TempTree&, ReplaceSetup& setup) { setup.DeleteResult(1); },
                {{"a.txt", "bar1\nfoo2\nbar3\n"}},
                "置換数(2):置換ファイル数(1)",
                {}},
        JobCase{"CountsHitLinesNotOccurrences",
                {{"a.txt", "foo foo foo\nx\nfoo\n"}},
                "foo",
                "bar",
                false,
                false,
                {},
                {{"a.txt", "bar bar bar\nx\nbar\n"}},
                "置換数(2):置換ファイル数(1)",
                {}},
        JobCase{"EveryOtherByteKept",
                {{"a.txt", Bytes("a foo\nb\r\n\x1a"
                                 "foo\0\xff\xfe\r\nlast foo")}},
                "foo",
                "-",
                false,
                false,
                {},
                {{"a.txt", Bytes("a -\nb\r\n\x1a-\0\xff\xfe\r\nlast -")}},
                "置換数(3):置換ファイル数(1)",
                {}},
        JobCase{"EmptyLastLineAndNoLineEnd",
                {{"a.txt", "\n\nfoo"}},
                "foo",
                "bar",
                false,
                false,
                {},
                {{"a.txt", "\n\nbar"}},
                "置換数(1):置換ファイル数(1)",
                {}},
        JobCase{"LongLineInPiecesWrittenWhole",
                {{"a.txt", LongLineFile()}},
                "foo",
                std::string(60, 'R'),
                false,
                false,
                {},
                {{"a.txt", ReplaceAll(LongLineFile(), "foo", std::string(60, 'R'))}},
                "置換数(4):置換ファイル数(1)",
                {}},
        JobCase{"FileSavedAgainIsSkipped",
                {{"a.txt", "foo\n"}, {"b.txt", "foo\n"}, {"c.txt", "foo\n"}},
                "foo",
                "bar",
                false,
                false,
                [](TempTree& tree, ReplaceSetup&) { ResaveLater(tree, "b.txt", "foo!\n"); },
                {{"a.txt", "bar\n"}, {"b.txt", "foo!\n"}, {"c.txt", "bar\n"}},
                "置換数(2):置換ファイル数(2)",
                {ChangedMessage("b.txt")}},
        JobCase{"DeletedFileIsSkipped",
                {{"a.txt", "foo\n"}, {"b.txt", "foo\n"}},
                "foo",
                "bar",
                false,
                false,
                [](TempTree& tree, ReplaceSetup&) { unlink(tree.Path("d/a.txt").c_str()); },
                {{"b.txt", "bar\n"}},
                "置換数(1):置換ファイル数(1)",
                {NotFoundMessage("a.txt")}},
        JobCase{"BackupUnderBakName",
                {{"A.TXT", "foo\n"}},
                "foo",
                "bar",
                false,
                true,
                {},
                {{"A.TXT", "bar\n"}, {"A.bak", "foo\n"}},
                "置換数(1):置換ファイル数(1)",
                {}},
        JobCase{"BackupOffLeavesNothingElse",
                {{"A.TXT", "foo\n"}},
                "foo",
                "bar",
                false,
                false,
                {},
                {{"A.TXT", "bar\n"}},
                "置換数(1):置換ファイル数(1)",
                {}}),
    [](const auto& info) { return std::string(info.param.label); });

// An existing backup is never overwritten: the old text goes to a generated
// name in the temporary folder instead.
TEST(ReplaceJobTest, ExistingBackupIsLeftAloneAndTheOldTextGoesToTheTemporaryFolder) {
  // A.bak already occupies the backup name of A.TXT. TMPDIR points into the test's own tree, so
  // the generated file can be found and counted without meeting files of other programs.
  TempTree tree;
  std::string path = tree.Write("d/A.TXT", "foo\n");
  tree.Write("d/A.bak", "older backup\n");
  std::string temporary = tree.MakeFolder("tmp");
  const char* oldTmp = getenv("TMPDIR");
  // Copied because setenv may invalidate the string getenv returned; after that the old pointer
  // serves only to tell whether the variable was set.
  std::string savedTmp = oldTmp ? oldTmp : "";
  setenv("TMPDIR", temporary.c_str(), 1);
  ReplaceSetup setup;
  setup.Search({path}, "foo", "bar");
  setup.Replace(true);
  // Restored before the checks, since a failing ASSERT leaves the function at once and later tests
  // in the process would inherit the changed folder. A variable that was not set is removed again,
  // not set to an empty text.
  if (oldTmp)
    setenv("TMPDIR", savedTmp.c_str(), 1);
  else
    unsetenv("TMPDIR");

  EXPECT_EQ(ReadAll(path), "bar\n");
  EXPECT_EQ(ReadAll(tree.Path("d/A.bak")), "older backup\n");
  std::vector<std::string> kept = TempLeftovers(temporary);
  ASSERT_EQ(kept.size(), 1u);
  EXPECT_EQ(ReadAll(temporary + "/" + kept[0]), "foo\n");
  EXPECT_TRUE(TempLeftovers(tree.Path("d")).empty());
}

// Each row spoils one thing after a search that would otherwise be valid, so the refusal can be
// put down to that one cause.
struct RefusalCase {
  const char* label;
  std::function<void(ReplaceSetup&)> spoil;
};

// 59155 and nothing started: no busy state, no file touched.
TEST(ReplaceJobTest, RefusesResultsThatDoNotBelongToTheSearchBox) {
  const RefusalCase cases[] = {
      {"no results", [](ReplaceSetup& s) { s.state->hitCount = 0; }},
      {"other search text", [](ReplaceSetup& s) { s.dialog.texts[kIdSearchString] = "fo"; }},
      {"case box switched on",
       [](ReplaceSetup& s) {
         s.dialog.texts[kIdSearchString] = "Foo";
         // The search ignored case, so the same word with the case box on describes a different
         // search, although the text in the box is as it was typed.
         s.dialog.checks[kIdCaseSensitive] = 1;
       }},
      {"binary search", [](ReplaceSetup& s) { s.state->request.options.binary = 1; }},
      {"binary hit",
       [](ReplaceSetup& s) { s.dialog.results[0].hit = Hit{.kind = HitKind::Binary}; }},
  };
  for (const RefusalCase& c : cases) {
    SCOPED_TRACE(c.label);
    TempTree tree;
    std::string path = tree.Write("a.txt", "Foo\n");
    // Built anew for each row, so that one row's spoiled state does not reach the next.
    ReplaceSetup setup;
    setup.Search({path}, "Foo", "bar");
    c.spoil(setup);
    setup.Replace();
    // Exactly one message: the refusal comes instead of the confirmation question, not after it.
    ASSERT_EQ(setup.dialog.messages.size(), 1u);
    EXPECT_EQ(setup.dialog.messages[0].text, LoadString(59155));
    EXPECT_EQ(setup.dialog.messages[0].icon, MessageIcon::Warning);
    EXPECT_EQ(setup.dialog.messages[0].buttons, MessageButtons::Ok);
    // No call at all, not even a pair of off and on, shows that the busy state was never entered.
    EXPECT_TRUE(setup.dialog.enableInputsCalls.empty());
    EXPECT_EQ(ReadAll(path), "Foo\n");
  }
}

// The counterpart to the refusals above: "FoO" in the box and the lowered "foo" of the search
// differ as bytes but must count as the same text while case is ignored.
TEST(ReplaceJobTest, CaseInsensitiveSearchStillMatchesTheBoxAsTyped) {
  TempTree tree;
  std::string path = tree.Write("a.txt", "FOO\n");
  ReplaceSetup setup;
  setup.Search({path}, "FoO", "bar");  // searchString holds "foo"
  setup.Replace();
  EXPECT_EQ(ReadAll(path), "bar\n");
}

TEST(ReplaceJobTest, NoToTheQuestionStartsNothingAndKeepsTheHistory) {
  // Both replacements are tried because each leads to its own question.
  for (std::string replacement : {"bar", ""}) {
    SCOPED_TRACE(replacement);
    TempTree tree;
    std::string path = tree.Write("a.txt", "foo\n");
    ReplaceSetup setup;
    setup.Search({path}, "foo", replacement);
    // One old entry is enough: if the refused replacement were added to the history, the size
    // would be 2.
    setup.dialog.lists[kIdReplaceString] = {{"old", 0}};
    setup.dialog.answerMessage = [](const ShownMessage&) { return MessageAnswer::No; };
    setup.Replace();
    ASSERT_EQ(setup.dialog.messages.size(), 1u);
    const ShownMessage& question = setup.dialog.messages[0];
    EXPECT_EQ(question.text, LoadString(replacement.empty() ? 59156 : 59164));
    EXPECT_EQ(question.icon, MessageIcon::Warning);
    EXPECT_EQ(question.buttons, MessageButtons::YesNo);
    EXPECT_TRUE(question.systemModal);
    EXPECT_EQ(setup.dialog.lists[kIdReplaceString].size(), 1u);
    EXPECT_TRUE(setup.dialog.enableInputsCalls.empty());
    EXPECT_EQ(ReadAll(path), "foo\n");
  }
}

TEST(ReplaceJobTest, YesPutsTheReplacementAtTheTopOfItsHistory) {
  TempTree tree;
  std::string path = tree.Write("a.txt", "foo\n");
  ReplaceSetup setup;
  setup.Search({path}, "foo", "Bar");
  // Filled through this reference before the replace and read through it afterwards, so the list
  // has to be changed in place.
  std::vector<ListEntry>& history = setup.dialog.lists[kIdReplaceString];
  for (int n = 0; n < 32; ++n) history.push_back({"entry" + std::to_string(n), 0});
  history[5].text = "bar";  // the same text in other letter case goes away
  setup.Replace();
  // "Bar" goes in at the top and the old "bar" at index 5 goes out, so the size stays 32. Entries
  // 0 to 4 each move down by one, which puts entry4 at index 5, while entry31 keeps its place at
  // the end.
  ASSERT_EQ(history.size(), 32u);
  EXPECT_EQ(history[0].text, "Bar");
  EXPECT_EQ(history[5].text, "entry4");
  EXPECT_EQ(history[31].text, "entry31");
  EXPECT_EQ(setup.dialog.SelectedListIndex(kIdReplaceString), 0);

  // A full history without the text loses its last entry.
  ReplaceSetup again;
  // The first replace left "bar" in the file, so this search finds a hit to replace.
  again.Search({path}, "bar", "baz");
  std::vector<ListEntry>& full = again.dialog.lists[kIdReplaceString];
  for (int n = 0; n < 32; ++n) full.push_back({"entry" + std::to_string(n), 0});
  again.Replace();
  // Nothing matches "baz", so the new entry would make 33; entry31 is dropped and entry30 moves to
  // index 31.
  ASSERT_EQ(full.size(), 32u);
  EXPECT_EQ(full[0].text, "baz");
  EXPECT_EQ(full[31].text, "entry30");
}

TEST(ReplaceJobTest, BusyWhileRunningAndIdleAfterwards) {
  TempTree tree;
  std::vector<std::string> paths;
  for (const char* name : {"a.txt", "b.txt"}) paths.push_back(tree.Write(name, "foo\nfoo\n"));
  ReplaceSetup setup;
  setup.Search(paths, "foo", "bar");
  // Off, so that the question remains the only message and the count below is exact.
  setup.dialog.checks[kIdMessageAtEnd] = 0;
  // Without this flag the test would pass with none of the checks in the callback run, if entry 3
  // were never selected.
  bool seen = false;
  setup.dialog.onSelect = [&](int index) {
    // Two files with two hits each give entries 0 to 3, so entry 3 is the last hit of b.txt. It is
    // also the last entry of the list, so it is selected once as progress and once at the end.
    if (index != 3) return;  // during the second file
    seen = true;
    EXPECT_EQ(setup.state->runState.load(), RunState::Replacing);
    EXPECT_EQ(setup.dialog.title, "TALVE PRO-Win32[置換中]");
    EXPECT_EQ(setup.dialog.statusText[0], "置換中...");
    EXPECT_EQ(setup.dialog.statusText[1], "置換中");
    for (int id : {kIdSearch, kIdReplace, kIdBackup}) EXPECT_FALSE(setup.dialog.enabled[id]);
    EXPECT_EQ(setup.dialog.enableInputsCalls, std::vector<bool>{false});
  };
  setup.Replace();
  EXPECT_TRUE(seen);
  EXPECT_EQ(setup.state->runState.load(), RunState::Idle);
  EXPECT_EQ(setup.dialog.title, "TALVE PRO-Win32");
  EXPECT_EQ(setup.dialog.enableInputsCalls, (std::vector<bool>{false, true}));
  EXPECT_TRUE(setup.dialog.enabled[kIdBackup]);
  // The end of the job gives back the backup box but leaves the Replace button off, with the
  // results still listed.
  EXPECT_FALSE(setup.dialog.enabled[kIdReplace]);
  EXPECT_EQ(setup.dialog.focus, kIdSearchString);
  EXPECT_EQ(setup.dialog.messages.size(), 1u);  // the question only
  EXPECT_EQ(setup.dialog.closeRequests, 0);
  // The first 3 is the progress step, the second the closing selection of the last entry.
  EXPECT_EQ(setup.dialog.selections, (std::vector<int>{3, 3}));
  // The results are as the search left them.
  EXPECT_EQ(setup.dialog.results.size(), 4u);
  EXPECT_EQ(setup.state->hitCount.load(), 4);
}

TEST(ReplaceJobTest, MessageAtEndWhenItsBoxIsChecked) {
  TempTree tree;
  std::string path = tree.Write("a.txt", "foo\n");
  ReplaceSetup setup;
  setup.Search({path}, "foo", "bar");
  setup.dialog.checks[kIdMessageAtEnd] = 1;
  setup.Replace();
  // The question and then the end message; the assertion guards the index used next.
  ASSERT_EQ(setup.dialog.messages.size(), 2u);
  const ShownMessage& done = setup.dialog.messages[1];
  EXPECT_EQ(done.text, LoadString(59163));
  EXPECT_EQ(done.icon, MessageIcon::Information);
  EXPECT_TRUE(done.systemModal);
}

// Stop (and closing, which also stops) during the first file: that file is
// finished and counted, the second is not touched, 59150 even with 1010 off.
TEST(ReplaceJobTest, StopFinishesTheCurrentFileOnly) {
  for (bool closing : {false, true}) {
    SCOPED_TRACE(closing ? "closing" : "stop");
    TempTree tree;
    std::string a = tree.Write("a.txt", "foo\nfoo\nx\nfoo\nfoo\n");
    std::string b = tree.Write("b.txt", "foo\n");
    ReplaceSetup setup;
    setup.Search({a, b}, "foo", "bar");
    setup.dialog.onSelect = [&](int index) {
      // The x line is no hit, so a.txt owns entries 0 to 3 and b.txt entry 4. Stopping at entry 3
      // therefore comes while a.txt is the current file.
      if (index != 3) return;
      OnStop(*setup.state);
      if (closing) setup.state->closeAfterJob = 1;
    };
    // Starts with a value other than Idle, so the check below fails both when the close request
    // never comes and when it comes before the job has returned to idle.
    RunState stateAtClose = RunState::Replacing;
    setup.dialog.onClose = [&] { stateAtClose = setup.state->runState.load(); };
    setup.Replace();
    EXPECT_EQ(ReadAll(a), "bar\nbar\nx\nbar\nbar\n");
    EXPECT_EQ(ReadAll(b), "foo\n");
    // The stopped job has its own wording but still carries the counts of what was done: four hit
    // lines in one file.
    EXPECT_EQ(setup.dialog.statusText[0], "置換中断...[置換数(4):置換ファイル数(1)]");
    EXPECT_EQ(setup.dialog.statusText[1], "置換数(4):置換ファイル数(1)");
    ASSERT_EQ(setup.dialog.messages.size(), 2u);
    EXPECT_EQ(setup.dialog.messages[1].text, LoadString(59150));
    EXPECT_EQ(setup.dialog.messages[1].icon, MessageIcon::Information);
    EXPECT_EQ(setup.dialog.closeRequests, closing ? 1 : 0);
    if (closing) {
      EXPECT_EQ(stateAtClose, RunState::Idle);
    }
  }
}

// Rebuilds the expected selections from the bit mask. 20 hits give 3, 7, 11, 15, 19 and then 19
// again as the last entry; 600 hits give 31, 63 and so on up to 575, and then 599.
TEST(ReplaceJobTest, ProgressSelectsEveryFourthOrThirtySecondEntry) {
  for (int hits : {20, 600}) {
    SCOPED_TRACE(hits);
    TempTree tree;
    std::string text;
    for (int n = 0; n < hits; ++n) text += "foo " + std::to_string(n) + "\n";
    std::string path = tree.Write("a.txt", text);
    ReplaceSetup setup;
    setup.Search({path}, "foo", "bar");
    setup.Replace();
    std::vector<int> expected;
    // The step depends on the total number of hits, not on the position reached: 4 below 512 hits,
    // 32 from there on.
    int mask = hits < 512 ? 3 : 31;
    for (int j = 0; j < hits; ++j) {
      if ((j & mask) == mask) expected.push_back(j);
    }
    expected.push_back(hits - 1);  // the last entry at the end
    EXPECT_EQ(setup.dialog.selections, expected);
    EXPECT_EQ(setup.dialog.statusText[1], "置換数(" + std::to_string(hits) + "):置換ファイル数(1)");
  }
}

TEST(ReplaceJobTest, SkippedFileEntriesAreNotSelected) {
  TempTree tree;
  std::string a = tree.Write("a.txt", "foo\nfoo\nfoo\nfoo\nfoo\n");
  std::string b = tree.Write("b.txt", "foo\nfoo\nfoo\n");
  ReplaceSetup setup;
  setup.Search({a, b}, "foo", "bar");
  unlink(a.c_str());
  setup.Replace();
  // a.txt has entries 0 to 4 and b.txt 5 to 7. Entry 3 would be a progress step but belongs to the
  // deleted file; entry 7 is both a step and the last entry, hence twice.
  EXPECT_EQ(setup.dialog.selections, (std::vector<int>{7, 7}));
  EXPECT_EQ(ReadAll(b), "bar\nbar\nbar\n");
}

TEST(ReplaceJobTest, DriveThatCannotBeSelectedTouchesNothing) {
  TempTree tree;
  std::string path = tree.Write("a.txt", "foo\n");
  ReplaceSetup setup;
  setup.Search({path}, "foo", "bar");
  // Set after the search, so that the search itself runs normally and only the replace meets the
  // bad drive.
  setup.state->replaceDrive = 999;
  setup.Replace();
  ASSERT_EQ(setup.dialog.messages.size(), 2u);
  EXPECT_EQ(setup.dialog.messages[1].text, LoadString(59159));
  // The status keeps the starting text without any counts, because the job ends before it has a
  // result to report.
  EXPECT_EQ(setup.dialog.statusText[0], "置換中...");
  EXPECT_EQ(setup.dialog.title, "");  // never shown as running
  // The inputs were already switched off when the drive failed, so this way out has to switch them
  // on again as well.
  EXPECT_EQ(setup.dialog.enableInputsCalls, (std::vector<bool>{false, true}));
  EXPECT_TRUE(setup.dialog.enabled[kIdBackup]);
  EXPECT_FALSE(setup.dialog.enabled[kIdReplace]);
  EXPECT_EQ(setup.state->runState.load(), RunState::Idle);
  EXPECT_EQ(ReadAll(path), "foo\n");
}

// A results line naming a line past the file's end: 59157; the file stays as
// it was, no temporary file remains, and the program goes on. OK continues
// with the next file, Cancel ends the job as a stop does.
TEST(ReplaceJobTest, InternalErrorLeavesTheFileAndAsksWhetherToGoOn) {
  for (MessageAnswer answer : {MessageAnswer::Ok, MessageAnswer::Cancel}) {
    SCOPED_TRACE(answer == MessageAnswer::Ok ? "OK" : "Cancel");
    TempTree tree;
    std::string a = tree.Write("a.txt", "foo\nfoo\n");
    std::string b = tree.Write("b.txt", "foo\n");
    ReplaceSetup setup;
    setup.Search({a, b}, "foo", "bar");
    // Only the second hit of a.txt is bad. Its first line could be replaced, so the unchanged text
    // checked below shows that a file is rewritten as a whole or not at all.
    setup.dialog.results[1].hit = Hit{.line = 9};
    setup.dialog.answerMessage = [answer](const ShownMessage& message) {
      // The question has to get Yes in both rounds, or the job would not start; the tested answer
      // goes to the messages that follow.
      return message.buttons == MessageButtons::YesNo ? MessageAnswer::Yes : answer;
    };
    setup.Replace();
    // At least two, since after Cancel the stop message comes as a third.
    ASSERT_GE(setup.dialog.messages.size(), 2u);
    const ShownMessage& error = setup.dialog.messages[1];
    EXPECT_EQ(error.text, LoadString(59157));
    EXPECT_EQ(error.icon, MessageIcon::Stop);
    EXPECT_EQ(error.buttons, MessageButtons::OkCancel);
    EXPECT_TRUE(error.systemModal);
    EXPECT_EQ(setup.dialog.aborts, 0);
    EXPECT_EQ(ReadAll(a), "foo\nfoo\n");
    EXPECT_TRUE(TempLeftovers(tree.Root()).empty());
    if (answer == MessageAnswer::Ok) {
      EXPECT_EQ(ReadAll(b), "bar\n");
      EXPECT_EQ(setup.dialog.statusText[0], "置換終了...[置換数(1):置換ファイル数(1)]");
    } else {
      EXPECT_EQ(ReadAll(b), "foo\n");
      // The file with the bad line counts for nothing, not even for its good first hit.
      EXPECT_EQ(setup.dialog.statusText[0], "置換中断...[置換数(0):置換ファイル数(0)]");
      EXPECT_EQ(setup.dialog.messages.back().text, LoadString(59150));
    }
    EXPECT_EQ(setup.state->runState.load(), RunState::Idle);
  }
}

TEST(ReplaceJobTest, PerFileMessagesCarryTheCaptionAndTheBareName) {
  TempTree tree;
  // The folder, the space and the letter outside ASCII show that the message drops the path and
  // keeps the name itself unaltered.
  std::string path = tree.Write("sub/ä b.txt", "foo\n");
  ReplaceSetup setup;
  setup.Search({path}, "foo", "bar");
  unlink(path.c_str());
  setup.Replace();
  ASSERT_EQ(setup.dialog.messages.size(), 2u);
  const ShownMessage& skipped = setup.dialog.messages[1];
  EXPECT_EQ(skipped.text, NotFoundMessage("ä b.txt"));
  EXPECT_EQ(skipped.caption, "TALVE PRO-Win32");
  EXPECT_EQ(skipped.icon, MessageIcon::Warning);
  EXPECT_EQ(skipped.buttons, MessageButtons::Ok);
  EXPECT_TRUE(skipped.systemModal);
  EXPECT_EQ(setup.dialog.statusText[1], "置換数(0):置換ファイル数(0)");
}

TEST(ReplaceJobTest, RunsOnAWorkerThreadAndReturnsTheFolder) {
  TempTree tree;
  std::string path = tree.Write("deep/a.txt", "foo\n");
  ScopedChdir here(tree.Root());
  ReplaceSetup setup;
  // The job now runs on a real thread, so Replace may return before the file is written, and
  // nothing may be checked before JoinWorker.
  setup.dialog.threadedWorkers = true;
  setup.Search({path}, "foo", "bar");
  setup.Replace();
  setup.dialog.JoinWorker();
  EXPECT_EQ(ReadAll(path), "bar\n");
  // The job left the current folder where the request found it.
  EXPECT_EQ(DriveTable::CurrentFolder(), setup.state->savedFolder);
  // The current folder is reported with symbolic links resolved, so the tree's root has to be
  // resolved too before the two can be compared.
  EXPECT_EQ(setup.state->savedFolder, std::filesystem::canonical(tree.Root()).string());
}

// Each file is reached through its folder's descriptor: while the job
// rewrites files in three folders, skips one and keeps backups, the current
// folder stays the one the request left, so that a second job or the dialog
// may rely on it meanwhile.
TEST(ReplaceJobTest, NeverMovesTheCurrentFolder) {
  for (bool backup : {false, true}) {
    SCOPED_TRACE(backup ? "with backups" : "without backups");
    TempTree tree;
    std::string a = tree.Write("one/a.txt", "foo\n");
    std::string b = tree.Write("two/deep/b.txt", "x\nfoo\n");
    std::string c = tree.Write("three/c.txt", "foo\n");
    std::string d = tree.Write("d.txt", "foo foo\n");
    // Written only so that the folder exists and can be made the current one; it is not among the
    // searched files.
    tree.Write("here/keep.txt", "");
    ScopedChdir here(tree.Path("here"));
    const std::string start = DriveTable::CurrentFolder();
    ReplaceSetup setup;
    setup.Search({a, b, c, d}, "foo", "bar");
    unlink(c.c_str());
    std::vector<std::string> seen;
    // Looks at the current folder in the middle of the job, where a change that is undone before
    // the end would otherwise go unseen.
    SetRewriteStageHook([&](RewriteStage stage) {
      if (stage == RewriteStage::kTemporaryCreated || stage == RewriteStage::kRenamed) {
        seen.push_back(DriveTable::CurrentFolder());
      }
    });
    setup.dialog.answerMessage = [&](const ShownMessage& message) {
      seen.push_back(DriveTable::CurrentFolder());
      return message.buttons == MessageButtons::YesNo ? MessageAnswer::Yes : MessageAnswer::Ok;
    };
    // The deleted c.txt is skipped with a message, so the outcome is files left, although the
    // other three are rewritten.
    EXPECT_EQ(setup.ReplaceAndTell(backup), ReplaceOutcome::kFilesLeft);
    // The hook holds references to locals of this round and outlives them unless it is cleared
    // here.
    SetRewriteStageHook({});
    EXPECT_EQ(ReadAll(a), "bar\n");
    EXPECT_EQ(ReadAll(b), "x\nbar\n");
    EXPECT_EQ(ReadAll(d), "bar bar\n");
    // Three files at two stages each, the question, the skip message.
    EXPECT_EQ(seen, std::vector<std::string>(8, start));
    EXPECT_EQ(DriveTable::CurrentFolder(), start);
    // The backup exists exactly when it was asked for, which shows that the round with backups
    // really made them.
    EXPECT_EQ(access(MakeBackupName(a).c_str(), F_OK) == 0, backup);
  }
}

// One way for a replace to end, with the outcome the caller is told. An empty function leaves the
// search results as they are.
struct OutcomeCase {
  const char* label;
  std::function<void(TempTree&, ReplaceSetup&)> spoil;  // between search and replace
  ReplaceOutcome outcome;
  std::string a;  // a.txt afterwards ("" when it is gone)
};

TEST(ReplaceJobTest, OutcomeSaysHowTheReplaceEnded) {
  const OutcomeCase cases[] = {
      {"finished", {}, ReplaceOutcome::kFinished, "bar\n"},
      {"a file left as it was",
       [](TempTree& tree, ReplaceSetup&) { unlink(tree.Path("b.txt").c_str()); },
       ReplaceOutcome::kFilesLeft, "bar\n"},
      {"an internal error, OK",
       [](TempTree&, ReplaceSetup& s) { s.dialog.results[0].hit = Hit{.line = 9}; },
       ReplaceOutcome::kFilesLeft, "foo\n"},
      {"an internal error, Cancel",
       [](TempTree&, ReplaceSetup& s) {
         // Entry 0 is the only hit of a.txt, so that file keeps "foo" whichever answer is given;
         // the answer decides only between files left and stopped.
         s.dialog.results[0].hit = Hit{.line = 9};
         s.dialog.answerMessage = [](const ShownMessage& message) {
           return message.buttons == MessageButtons::YesNo ? MessageAnswer::Yes
                                                           : MessageAnswer::Cancel;
         };
       },
       ReplaceOutcome::kStopped, "foo\n"},
      {"stopped",
       [](TempTree&, ReplaceSetup& s) { s.dialog.onSelect = [&s](int) { OnStop(*s.state); }; },
       ReplaceOutcome::kStopped, "bar\n"},
      {"drive gone", [](TempTree&, ReplaceSetup& s) { s.state->replaceDrive = 999; },
       ReplaceOutcome::kDriveFailed, "foo\n"},
      {"results not valid", [](TempTree&, ReplaceSetup& s) { s.state->hitCount = 0; },
       ReplaceOutcome::kRefused, "foo\n"},
      {"answered No",
       [](TempTree&, ReplaceSetup& s) {
         // This answers the confirmation question, so declining it has the same outcome as results
         // that are refused before it.
         s.dialog.answerMessage = [](const ShownMessage&) { return MessageAnswer::No; };
       },
       ReplaceOutcome::kRefused, "foo\n"},
      {"a job runs", [](TempTree&, ReplaceSetup& s) { s.state->runState = RunState::Searching; },
       ReplaceOutcome::kRefused, "foo\n"},
  };
  for (const OutcomeCase& c : cases) {
    SCOPED_TRACE(c.label);
    TempTree tree;
    // Four hit lines in a.txt, so that the progress selection comes by.
    std::string a = tree.Write("a.txt", "foo\n");
    // With entry 0 in a.txt, these are entries 1 to 4, and the first progress step, entry 3, lies
    // in this file. The stop in the stopped row is therefore asked for after a.txt's only entry,
    // which is why that row expects "bar" there.
    std::string b = tree.Write("b.txt", "foo\nfoo\nfoo\nfoo\n");
    ReplaceSetup setup;
    setup.Search({a, b}, "foo", "bar");
    if (c.spoil) c.spoil(tree, setup);
    EXPECT_EQ(setup.ReplaceAndTell(), c.outcome);
    EXPECT_EQ(ReadAll(a), c.a);
  }
}

// The texts, the case and the backup box come with the request: changing
// them while the job runs changes nothing; the box "message at the end" is
// read when the job ends.
TEST(ReplaceJobTest, BoxesAreTakenWhenTheReplaceStarts) {
  TempTree tree;
  std::string a = tree.Write("a.txt", "foo\nfoo\nfoo\nfoo\n");
  std::string b = tree.Write("b.txt", "Foo\n");
  ReplaceSetup setup;
  setup.Search({a, b}, "foo", "bar");
  setup.dialog.checks[kIdMessageAtEnd] = 0;
  // First called at entry 3, the last hit of a.txt, while the hit in b.txt is still to come. If
  // the boxes were read again for b.txt, its "Foo" would become "other" and not "bar".
  setup.dialog.onSelect = [&setup](int) {
    setup.dialog.texts[kIdReplaceString] = "other";
    setup.dialog.texts[kIdSearchString] = "Foo";
    setup.dialog.checks[kIdCaseSensitive] = 1;
    setup.dialog.checks[kIdBackup] = 1;
    setup.dialog.checks[kIdMessageAtEnd] = 1;
  };
  setup.Replace();
  EXPECT_EQ(ReadAll(a), "bar\nbar\nbar\nbar\n");
  EXPECT_EQ(ReadAll(b), "bar\n");
  EXPECT_FALSE(std::filesystem::exists(tree.Path("a.bak")));
  // The box was off when the replace started and was switched on during the job, so this message
  // appears only if the box is read at the end.
  EXPECT_EQ(setup.MessageTexts().back(), LoadString(59163));
}

}  // namespace
}  // namespace talve::test
