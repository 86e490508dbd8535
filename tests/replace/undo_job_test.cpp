// Undoing a replace: every file back byte for byte with its mode, owner and
// extended attributes; files changed since left and reported; the runs taken
// newest first; refusals, the question, stop and a crash in the middle; the
// journal's bounds from the program's key; files on another file system; a
// journal that cannot be written.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "backup_name.h"
#include "journal_recorder.h"
#include "reg_file_format.h"
#include "registry_store.h"
#include "replace_journal.h"
#include "settings_record.h"
#include "string_table.h"
#include "support/child_process.h"
#include "support/journal_env.h"
#include "support/store_env.h"
#include "support/time_zone.h"
#include "undo_test_support.h"

namespace talve::test {
namespace {

std::string Dword(std::uint32_t value) {
  std::string bytes;
  for (int n = 0; n < 4; ++n) bytes += static_cast<char>(value >> (8 * n));
  return bytes;
}

void SetBound(const char* name, std::uint32_t value) {
  ASSERT_TRUE(
      RegistryStore::CurrentUser().SetValue(kSettingsKeyPath, name, kRegTypeDword, Dword(value)));
}

std::vector<JournalRun> Runs() {
  ReplaceJournal journal(DefaultJournalFolder());
  EXPECT_TRUE(journal.Open(false));
  return journal.Runs();
}

TEST(UndoJobTest, ReplaceThenUndoGivesEveryFileBackWithModeOwnerAndAttributes) {
  for (bool backup : {false, true}) {
    SCOPED_TRACE(backup ? "with backups" : "without backups");
    JournalEnv journal;
    TempTree tree;
    std::vector<std::string> paths = {
        tree.Write("a.txt", "foo one\r\nno hit\r\nlast foo"),
        tree.Write("sub/b.txt", Bytes("foo\0bytes\x1a after\n")),
        tree.Write("sub/c.txt", "FOO and foo\n"),
    };
    ASSERT_EQ(chmod(paths[1].c_str(), 02750), 0);
    ASSERT_EQ(setxattr(paths[1].c_str(), "user.note", "kept", 4, 0), 0);
    if (geteuid() == 0) {
      ASSERT_EQ(chown(paths[2].c_str(), kNobody, kNobody), 0);
    }
    std::vector<FileState> before;
    for (const std::string& path : paths) before.push_back(StateOf(path));

    ReplaceIn(paths, "foo", "bar", backup);
    for (std::size_t n = 0; n < paths.size(); ++n) {
      ASSERT_NE(ReadAll(paths[n]), before[n].bytes);
    }
    UndoCommand undo;
    undo.Run();
    for (std::size_t n = 0; n < paths.size(); ++n) {
      EXPECT_EQ(StateOf(paths[n]), before[n]) << paths[n];
      // The user's backups stay as the replace left them.
      EXPECT_EQ(std::filesystem::exists(MakeBackupName(paths[n])), backup);
    }
    ASSERT_EQ(undo.dialog.messages.size(), 2u);
    EXPECT_EQ(undo.dialog.messages[0].text.rfind(
                  "次の置換で書き換えた3個のファイルを置換前の内容に戻します。よろしいですか？\n\n"
                  "置換日時: ",
                  0),
              0u)
        << undo.dialog.messages[0].text;
    EXPECT_EQ(undo.dialog.messages[0].buttons, MessageButtons::YesNo);
    EXPECT_EQ(undo.Last().text, "3個のファイルを置換前の内容に戻しました。");
    EXPECT_EQ(undo.Last().icon, MessageIcon::Information);
    EXPECT_EQ(undo.dialog.statusText[0], "元に戻し終了...[元に戻した数(3):残した数(0)]");
    EXPECT_EQ(undo.dialog.statusText[1], "元に戻した数(3):残した数(0)");
    EXPECT_EQ(undo.dialog.enableInputsCalls, (std::vector<bool>{false, true}));
    EXPECT_FALSE(undo.dialog.IsControlEnabled(kIdReplace));
    EXPECT_EQ(undo.dialog.title, kAppTitle);
    EXPECT_EQ(undo.state->runState.load(), RunState::Idle);
    for (const std::string& path : paths) {
      EXPECT_TRUE(TempLeftovers(path.substr(0, path.rfind('/'))).empty());
    }
    std::vector<JournalRun> runs = Runs();
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_TRUE(runs[0].undone);
  }
}

struct ChangeCase {
  const char* label;
  void (*change)(const std::string& path);
  const char* reason;
};

const ChangeCase kChanges[] = {
    {"edited", [](const std::string& path) { std::ofstream(path, std::ios::app) << "more\n"; },
     "置換後に更新されています。"},
    {"edited, same size",
     [](const std::string& path) {
       std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
       file.seekp(0);
       file << 'X';
     },
     "置換後に更新されています。"},
    {"deleted", [](const std::string& path) { std::filesystem::remove(path); },
     "ファイルが見つかりません。"},
    {"replaced by another file",
     [](const std::string& path) {
       std::string other = path + ".other";
       std::ofstream(other) << ReadAll(path);  // even with the same bytes
       std::filesystem::rename(other, path);
     },
     "別のファイルに置き換えられています。"},
};

TEST(UndoJobTest, FilesChangedSinceAreLeftAndReported) {
  JournalEnv journal;
  TempTree tree;
  std::vector<std::string> paths = {tree.Write("kept.txt", "foo 0\n")};
  for (std::size_t n = 0; n < std::size(kChanges); ++n) {
    paths.push_back(
        tree.Write("f" + std::to_string(n) + ".txt", "foo " + std::to_string(n) + "\n"));
  }
  ReplaceIn(paths, "foo", "bar");
  std::vector<std::string> changed;
  for (std::size_t n = 0; n < std::size(kChanges); ++n) {
    kChanges[n].change(paths[n + 1]);
    changed.push_back(std::filesystem::exists(paths[n + 1]) ? ReadAll(paths[n + 1]) : "");
  }
  UndoCommand undo;
  undo.Run();
  EXPECT_EQ(ReadAll(paths[0]), "foo 0\n");
  std::string expectedText =
      "1個のファイルを置換前の内容に戻しました。\n\n次の4個のファイルは元に戻さずにそのままにしまし"
      "た。";
  std::string expectedDetails;
  for (std::size_t n = 0; n < std::size(kChanges); ++n) {
    SCOPED_TRACE(kChanges[n].label);
    // Left exactly as the user left it.
    EXPECT_EQ(std::filesystem::exists(paths[n + 1]) ? ReadAll(paths[n + 1]) : "", changed[n]);
    expectedText += "\n" + paths[n + 1];
    expectedDetails += (n ? "\n" : "") + paths[n + 1] + "\n  " + kChanges[n].reason;
  }
  EXPECT_EQ(undo.Last().text, expectedText);
  EXPECT_EQ(undo.Last().details, expectedDetails);
  EXPECT_EQ(undo.Last().icon, MessageIcon::Warning);
  EXPECT_EQ(undo.dialog.statusText[1], "元に戻した数(1):残した数(4)");
}

// The journal keeps the old inode, which is also the backup: written to since,
// it is no longer the old text, and the file is left; also when the edit kept
// the backup's size and write time.
TEST(UndoJobTest, BackupWrittenToSinceIsNotTakenForTheOldText) {
  for (bool sameTime : {false, true}) {
    SCOPED_TRACE(sameTime ? "size and write time kept" : "written to");
    JournalEnv journal;
    TempTree tree;
    std::string path = tree.Write("a.txt", "foo\n");
    ReplaceIn({path}, "foo", "bar", true);
    const std::string backup = MakeBackupName(path);
    struct stat before {};
    ASSERT_EQ(stat(backup.c_str(), &before), 0);
    {
      std::fstream file(backup, std::ios::in | std::ios::out | std::ios::binary);
      file.seekp(0);
      file << 'X';
    }
    if (sameTime) {
      const timespec times[2] = {before.st_atim, before.st_mtim};
      ASSERT_EQ(utimensat(AT_FDCWD, backup.c_str(), times, 0), 0);
    }
    UndoCommand undo;
    undo.Run();
    EXPECT_EQ(ReadAll(path), "bar\n");
    EXPECT_EQ(ReadAll(backup), "Xoo\n");
    EXPECT_EQ(undo.Last().details,
              path + "\n  記録した置換前の内容を使えません（削除されたか、変更されています）。");
    EXPECT_TRUE(TempLeftovers(tree.Root()).empty());
  }
}

// A run recorded by an older release has no SHA-256 of its old texts: they
// cannot be checked, so nothing of it is put back and the files stay as the
// replace left them.
TEST(UndoJobTest, RunWithoutTheOldTextsDigestsIsNotUndone) {
  JournalEnv journal;
  TempTree tree;
  std::string path = tree.Write("a.txt", "foo\n");
  ReplaceIn({path}, "foo", "bar");
  std::vector<JournalRun> runs = Runs();
  ASSERT_EQ(runs.size(), 1u);
  std::string log = StartRecord(runs[0]);
  for (JournalEntry entry : runs[0].entries) {
    entry.oldDigestKnown = false;
    log += EntryRecord(entry);
  }
  log += EndedRecord();
  std::ofstream(journal.Folder() + "/" + runs[0].name + "/log", std::ios::binary | std::ios::trunc)
      << log;
  ASSERT_EQ(Runs()[0].UndoableCount(), 0);
  UndoCommand undo;
  undo.Run();
  ASSERT_EQ(undo.dialog.messages.size(), 1u);
  EXPECT_EQ(undo.Last().text, LoadString(MessageId::kNothingToUndo));
  EXPECT_EQ(ReadAll(path), "bar\n");
}

TEST(UndoJobTest, RunsAreUndoneNewestFirstUntilNoneIsLeft) {
  JournalEnv journal;
  TempTree tree;
  std::string path = tree.Write("a.txt", "foo\n");
  ReplaceIn({path}, "foo", "bar");
  ReplaceIn({path}, "bar", "baz");
  UndoCommand first;
  first.Run();
  EXPECT_EQ(ReadAll(path), "bar\n");
  // The question says which run it is; its details list the files.
  EXPECT_NE(first.dialog.messages[0].text.find("検索文字列: bar\n置換文字列: baz"),
            std::string::npos)
      << first.dialog.messages[0].text;
  EXPECT_EQ(first.dialog.messages[0].details, path);
  UndoCommand second;
  second.Run();
  EXPECT_EQ(ReadAll(path), "foo\n");
  UndoCommand third;
  third.Run();
  ASSERT_EQ(third.dialog.messages.size(), 1u);
  EXPECT_EQ(third.Last().text, LoadString(MessageId::kNothingToUndo));
  EXPECT_TRUE(third.dialog.enableInputsCalls.empty());
}

// An undo after the last one offers an older run, perhaps made in another
// folder: the question names the run it would undo, never just "the last".
TEST(UndoJobTest, QuestionNamesTheRunByItsTimeFolderAndTexts) {
  JournalEnv journal;
  TempTree older, newer;
  std::vector<std::string> olderPaths = {older.Write("a.txt", "foo\n"),
                                         older.Write("sub/b.txt", "foo\n"),
                                         older.Write("sub/deeper/c.txt", "foo\n")};
  ReplaceIn(olderPaths, "foo", "bar");
  std::string newerPath = newer.Write("x/y.txt", "one\n");
  ReplaceIn({newerPath}, "one", "two");
  UndoCommand first;
  first.Run();
  UndoCommand second;
  second.Run();
  const std::string head = "のファイルを置換前の内容に戻します。よろしいですか？\n\n置換日時: ";
  const struct {
    const UndoCommand& undo;
    std::string count, tail;
  } cases[] = {
      {first, "1個", "\nフォルダー: " + newer.Path("x") + "\n検索文字列: one\n置換文字列: two"},
      {second, "3個", "\nフォルダー: " + older.Root() + "\n検索文字列: foo\n置換文字列: bar"},
  };
  for (const auto& c : cases) {
    ASSERT_EQ(c.undo.dialog.messages.size(), 2u);
    const std::string& text = c.undo.dialog.messages[0].text;
    EXPECT_EQ(text.rfind("次の置換で書き換えた" + c.count + head, 0), 0u) << text;
    EXPECT_TRUE(text.size() > c.tail.size() &&
                text.compare(text.size() - c.tail.size(), c.tail.size(), c.tail) == 0)
        << text;
  }
  EXPECT_EQ(ReadAll(olderPaths[2]), "foo\n");
  EXPECT_EQ(ReadAll(newerPath), "one\n");
}

// The run as the question names it: its local time, the folder that holds
// all its files, and its two texts.
TEST(UndoJobTest, QuestionTextOfARun) {
  TimeZoneScope zone("JST-9");
  const struct {
    std::vector<std::string> paths;
    const char* folder;
  } cases[] = {
      {{"/data/proj/a.txt"}, "/data/proj"},
      {{"/data/proj/a.txt", "/data/proj/sub/deep/b.txt"}, "/data/proj"},
      {{"/data/proj/sub/b.txt", "/data/proj/sub/deep/c.txt"}, "/data/proj/sub"},
      {{"/data/ab/a.txt", "/data/ac/b.txt"}, "/data"},
      {{"/a.txt", "/data/b.txt"}, "/"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.folder);
    JournalRun run;
    run.time = {1714572192, 0};  // 2024-05-01 14:03:12 UTC
    run.searchText = "foo";
    run.replacement = "bar";
    for (const std::string& path : c.paths) {
      JournalEntry entry;
      entry.index = static_cast<std::uint32_t>(run.entries.size() + 1);
      entry.path = path;
      entry.kept = entry.oldDigestKnown = true;
      run.entries.push_back(entry);
    }
    // A file whose rename never happened was not rewritten.
    JournalEntry withdrawn = run.entries[0];
    withdrawn.path = "/elsewhere/z.txt";
    withdrawn.withdrawn = true;
    run.entries.push_back(withdrawn);
    EXPECT_EQ(UndoConfirmText(run), "次の置換で書き換えた" + std::to_string(c.paths.size()) +
                                        "個のファイルを置換前の内容に戻します。よろしいですか？"
                                        "\n\n置換日時: 2024/05/01 23:03:12\nフォルダー: " +
                                        c.folder + "\n検索文字列: foo\n置換文字列: bar");
    // A run that recorded where its search started names that folder.
    run.folder = "/data/start here";
    EXPECT_NE(UndoConfirmText(run).find("\nフォルダー: /data/start here\n"), std::string::npos);
  }
}

TEST(UndoJobTest, RefusedWhileAJobRunsAndNothingChangesOnNo) {
  JournalEnv journal;
  TempTree tree;
  std::string path = tree.Write("a.txt", "foo\n");
  ReplaceIn({path}, "foo", "bar");
  for (RunState running : {RunState::Searching, RunState::Replacing}) {
    UndoCommand busy;
    busy.state->runState.store(running);
    busy.Run();
    ASSERT_EQ(busy.dialog.messages.size(), 1u);
    EXPECT_EQ(busy.Last().text, LoadString(running == RunState::Searching ? 59143 : 59144));
    EXPECT_TRUE(busy.dialog.enableInputsCalls.empty());
  }
  UndoCommand no;
  no.answer = MessageAnswer::No;
  no.Run();
  EXPECT_EQ(no.dialog.messages.size(), 1u);
  EXPECT_TRUE(no.dialog.enableInputsCalls.empty());
  EXPECT_EQ(ReadAll(path), "bar\n");
  UndoCommand yes;
  yes.Run();
  EXPECT_EQ(ReadAll(path), "foo\n");
}

// Stopped after a file, the undo is finished by the next one; a crash in the
// middle of one is too, and no file counts twice or is left as changed.
TEST(UndoJobTest, StoppedOrCrashedUndoIsFinishedByTheNext) {
  for (bool crash : {false, true}) {
    SCOPED_TRACE(crash ? "killed after the second file's rename" : "stopped");
    JournalEnv journal;
    TempTree tree;
    std::vector<std::string> paths;
    for (const char* name : {"a.txt", "b.txt", "c.txt"}) {
      paths.push_back(tree.Write(name, std::string("foo in ") + name + "\n"));
    }
    ReplaceIn(paths, "foo", "bar");
    if (crash) {
      std::cout.flush();
      pid_t child = fork();
      ASSERT_GE(child, 0);
      if (child == 0) {
        int renamed = 0;
        SetRewriteStageHook([&](RewriteStage stage) {
          if (stage == RewriteStage::kRenamed && ++renamed == 2) kill(getpid(), SIGKILL);
        });
        UndoCommand undo;
        undo.Run();
        _exit(0);
      }
      int status = 0;
      ASSERT_EQ(waitpid(child, &status, 0), child);
      ASSERT_TRUE(WIFSIGNALED(status));
    } else {
      UndoCommand stopped;
      stopped.dialog.answerMessage = nullptr;
      SetRewriteStageHook([&](RewriteStage stage) {
        if (stage == RewriteStage::kRenamed) stopped.state->stopRequested.store(1);
      });
      OnUndoReplace(*stopped.state, stopped.dialog);
      SetRewriteStageHook({});
      EXPECT_EQ(stopped.Last().text,
                "置換の取り消しを中断しました。\n1個のファイルを置換前の内容に戻しました。");
      EXPECT_EQ(stopped.dialog.statusText[0], "元に戻し中断...[元に戻した数(1):残した数(0)]");
    }
    EXPECT_EQ(ReadAll(paths[0]), "foo in a.txt\n");
    UndoCommand rest;
    rest.Run();
    EXPECT_EQ(rest.Last().text, "3個のファイルを置換前の内容に戻しました。");
    for (const std::string& path : paths) {
      EXPECT_EQ(ReadAll(path), "foo in " + path.substr(path.rfind('/') + 1) + "\n");
    }
  }
}

// How the command ended, for callers that act on it: refused, nothing to
// undo, stopped, files left, undone, and a run gone before its job began.
TEST(UndoJobTest, OutcomeSaysHowTheCommandEnded) {
  JournalEnv journal;
  TempTree tree;
  EXPECT_EQ(UndoCommand().RunHere(), UndoOutcome::kNothingToUndo);
  std::vector<std::string> paths = {tree.Write("a.txt", "foo a\n"), tree.Write("b.txt", "foo b\n")};
  ReplaceIn(paths, "foo", "bar");
  UndoCommand busy;
  busy.state->runState.store(RunState::Replacing);
  EXPECT_EQ(busy.RunHere(), UndoOutcome::kRefused);
  UndoCommand no;
  no.answer = MessageAnswer::No;
  EXPECT_EQ(no.RunHere(), UndoOutcome::kRefused);

  UndoCommand stopped;
  SetRewriteStageHook([&](RewriteStage stage) {
    if (stage == RewriteStage::kRenamed) stopped.state->stopRequested.store(1);
  });
  EXPECT_EQ(stopped.RunHere(), UndoOutcome::kStopped);
  SetRewriteStageHook({});
  std::ofstream(paths[1], std::ios::app) << "edited\n";
  UndoCommand rest;
  EXPECT_EQ(rest.RunHere(), UndoOutcome::kFilesLeft);
  EXPECT_EQ(ReadAll(paths[0]), "foo a\n");

  ReplaceIn({paths[0]}, "foo", "baz");
  EXPECT_EQ(UndoCommand().RunHere(), UndoOutcome::kUndone);
  EXPECT_EQ(ReadAll(paths[0]), "foo a\n");
  EXPECT_EQ(UndoCommand().RunHere(), UndoOutcome::kNothingToUndo);

  UndoCommand gone;
  const UndoRequest missing{"run-99999999", DefaultJournalFolder(), ReadJournalBounds()};
  EXPECT_EQ(RunUndoJob(*gone.state, gone.dialog, missing), UndoOutcome::kRunTaken);
  EXPECT_EQ(gone.Last().text, LoadString(MessageId::kNothingToUndo));
}

TEST(UndoJobTest, BoundsComeFromTheProgramsKey) {
  StoreEnv store;
  EXPECT_EQ(ReadJournalBounds().maxRuns, 20);
  EXPECT_EQ(ReadJournalBounds().maxBytes, std::uint64_t{2048} << 20);
  SetBound("UndoRuns", 2);
  SetBound("UndoMegabytes", 1);
  EXPECT_EQ(ReadJournalBounds().maxRuns, 2);
  EXPECT_EQ(ReadJournalBounds().maxBytes, std::uint64_t{1} << 20);
  // A value of another type is no bound.
  ASSERT_TRUE(
      RegistryStore::CurrentUser().SetValue(kSettingsKeyPath, "UndoRuns", kRegBinary, "\x05"));
  EXPECT_EQ(ReadJournalBounds().maxRuns, 20);
}

// After a replace with backup, the backup is the old inode, which the
// journal holds too: a later replace that lists the backup rewrites it, also
// with the journal switched off meanwhile, and still refuses it when a name
// of the user's own links it as well.
TEST(UndoJobTest, BackupThatTheJournalAlsoHoldsIsNoHardLinkedFile) {
  struct Case {
    const char* label;
    bool journalOff;
    bool userLink;
  };
  const Case cases[] = {
      {"journal on", false, false},
      {"journal switched off since", true, false},
      {"and a name of the user's", false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    StoreEnv store;
    JournalEnv journal;
    TempTree tree;
    std::string path = tree.Write("d/a.txt", "foo\n");
    ASSERT_EQ(ReplaceIn({path}, "foo", "bar", true).size(), 1u);
    std::string backup = tree.Path("d/a.bak");
    ASSERT_EQ(ReadAll(backup), "foo\n");
    if (c.journalOff) SetBound("UndoRuns", 0);
    if (c.userLink) {
      ASSERT_EQ(link(backup.c_str(), tree.Path("d/mine").c_str()), 0);
    }

    ReplaceSetup later;
    later.Search({backup}, "foo", "baz");
    later.Replace();
    std::vector<std::string> shown = later.MessageTexts();
    if (c.userLink) {
      ASSERT_EQ(shown.size(), 2u);
      EXPECT_EQ(shown[1], WriteOpenMessage("a.bak", kHardLinked));
      EXPECT_EQ(ReadAll(backup), "foo\n");
    } else {
      EXPECT_EQ(shown.size(), 1u) << shown.back();  // the question only
      EXPECT_EQ(ReadAll(backup), "baz\n");
    }
    EXPECT_EQ(ReadAll(path), "bar\n");
  }
}

TEST(UndoJobTest, TheOldestRunsGoAndWhatDoesNotFitIsToldAtOnce) {
  StoreEnv store;
  JournalEnv journal;
  SetBound("UndoRuns", 2);
  SetBound("UndoMegabytes", 1);
  TempTree tree;
  for (const char* name : {"1.txt", "2.txt", "3.txt"})
    ReplaceIn({tree.Write(name, "foo\n")}, "foo", "bar");
  std::vector<JournalRun> runs = Runs();
  ASSERT_EQ(runs.size(), 2u);
  EXPECT_EQ(runs[0].entries[0].path, tree.Path("2.txt"));
  EXPECT_EQ(runs[1].entries[0].path, tree.Path("3.txt"));

  // Over the size limit: replaced all the same, and the user is told so.
  std::string big = tree.Write("big.txt", "foo\n" + std::string(std::size_t{2} << 20, 'x'));
  std::string small = tree.Write("small.txt", "foo\n");
  std::vector<std::string> shown = ReplaceIn({big, small}, "foo", "bar");
  ASSERT_EQ(shown.size(), 2u);
  EXPECT_EQ(shown[1], "次の1個のファイルは置換を元に戻せません。\n" + big);
  EXPECT_EQ(ReadAll(small), "bar\n");
  EXPECT_EQ(ReadAll(big).substr(0, 4), "bar\n");
  UndoCommand undo;
  undo.Run();
  EXPECT_EQ(ReadAll(small), "foo\n");
  EXPECT_EQ(undo.Last().details, big + "\n  置換前の内容が記録の上限（1MB）を超えます。");
  EXPECT_EQ(undo.dialog.statusText[1], "元に戻した数(1):残した数(1)");
}

TEST(UndoJobTest, JournalThatCannotBeWrittenStillLetsTheReplaceRunAndSaysSo) {
  TempTree tree;
  JournalEnv journal(tree.Write("not-a-folder", ""));
  std::string path = tree.Write("a.txt", "foo\n");
  ReplaceSetup setup;
  setup.Search({path}, "foo", "bar");
  setup.Replace();
  EXPECT_EQ(ReadAll(path), "bar\n");
  EXPECT_EQ(setup.dialog.statusText[0], "置換終了...[置換数(1):置換ファイル数(1)]");
  ASSERT_EQ(setup.dialog.messages.size(), 2u);
  EXPECT_EQ(setup.dialog.messages[1].text, "次の1個のファイルは置換を元に戻せません。\n" + path);
  EXPECT_EQ(setup.dialog.messages[1].details,
            path + "\n  置換前の内容を記録するフォルダーを使えません。");
  UndoCommand undo;
  undo.Run();
  EXPECT_EQ(undo.Last().text, LoadString(MessageId::kNothingToUndo));
}

// True when the file at `path` holds `head` followed by `rest` (without
// printing a large text when it does not).
::testing::AssertionResult Holds(const std::string& path, const std::string& head,
                                 const std::string& rest) {
  std::string bytes = ReadAll(path);
  if (bytes == head + rest) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << path << " begins with \"" << bytes.substr(0, head.size())
                                       << "\", " << bytes.size() << " bytes";
}

// A file system that holds both the files and the journal has run full: the
// runs whose old texts take room there give way to the replace, oldest first.
// A run whose old text is also the user's backup frees nothing and stays.
TEST(UndoJobTest, OldRunsGiveWayToAReplaceOnAFullFileSystem) {
  TmpfsMount disk(1 << 20);
  if (!disk.Mounted()) GTEST_SKIP() << "mounting a tmpfs needs root";
  JournalEnv journal(disk.Root());
  const std::string rest(300 * 1024, 'x');  // a file takes a little more than 3/10 of it
  std::string path = disk.Path("a.txt");
  std::ofstream(path) << "foo\n" + rest;
  ReplaceIn({path}, "foo", "bar", true);
  ReplaceIn({path}, "bar", "baz");
  std::vector<std::string> shown = ReplaceIn({path}, "baz", "qux");
  EXPECT_EQ(shown, (std::vector<std::string>{LoadString(MessageId::kReplaceConfirm)}));
  EXPECT_TRUE(Holds(path, "qux\n", rest));
  std::vector<JournalRun> runs = Runs();
  ASSERT_EQ(runs.size(), 2u);
  EXPECT_EQ(runs[0].searchText, "foo");
  EXPECT_EQ(runs[1].searchText, "baz");
  EXPECT_EQ(runs[1].UndoableCount(), 1);
  EXPECT_TRUE(Holds(MakeBackupName(path), "foo\n", rest));
}

// ... but never the run of the replace itself: it holds the old texts of the
// files already rewritten, and the file that does not fit is left, and told.
TEST(UndoJobTest, TheRunningReplaceKeepsItsOldTextsOnAFullFileSystem) {
  TmpfsMount disk(1 << 20);
  if (!disk.Mounted()) GTEST_SKIP() << "mounting a tmpfs needs root";
  JournalEnv journal(disk.Root());
  const std::string rest(300 * 1024, 'x');
  std::vector<std::string> paths = {disk.Path("a.txt"), disk.Path("b.txt")};
  for (const std::string& path : paths) std::ofstream(path) << "foo\n" + rest;
  std::vector<std::string> shown = ReplaceIn(paths, "foo", "bar");
  ASSERT_EQ(shown.size(), 2u);
  EXPECT_EQ(shown[1],
            "ファイルを書き込みモードでオープンできませんでした。\nディスクの空き容量が足りません。"
            "\nb.txt");
  EXPECT_TRUE(Holds(paths[0], "bar\n", rest));
  EXPECT_TRUE(Holds(paths[1], "foo\n", rest));
  std::filesystem::remove(paths[1]);  // room for the undo's own new file
  UndoCommand undo;
  undo.Run();
  EXPECT_TRUE(Holds(paths[0], "foo\n", rest));
  EXPECT_EQ(undo.Last().text, "1個のファイルを置換前の内容に戻しました。");
}

TEST(UndoJobTest, FilesOnAnotherFileSystemComeBackThroughCopies) {
  TmpfsMount other(1 << 20);
  if (!other.Mounted()) GTEST_SKIP() << "mounting a tmpfs needs root";
  JournalEnv journal;
  std::string path = other.Path("a.txt");
  std::ofstream(path) << "foo on tmpfs\r\n";
  ASSERT_EQ(chmod(path.c_str(), 0604), 0);
  FileState before = StateOf(path);
  ReplaceIn({path}, "foo", "bar");
  std::vector<JournalRun> runs = Runs();
  ASSERT_EQ(runs.size(), 1u);
  EXPECT_TRUE(runs[0].entries[0].copied);
  UndoCommand undo;
  undo.Run();
  EXPECT_EQ(StateOf(path), before);
  EXPECT_EQ(undo.Last().text, "1個のファイルを置換前の内容に戻しました。");
}

}  // namespace
}  // namespace talve::test
