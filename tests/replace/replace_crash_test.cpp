// Kills a replace at random moments, and at each stage of a rewrite, and
// checks that every file is, byte for byte, either its old or its new text,
// every backup the old text, that nothing is left that a later search
// would list or a later replace would rewrite, and that the journal the
// killed replace leaves gives every rewritten file its old text back.
// TALVE_CRASH_KILLS sets the number of kills (default 240), TALVE_CRASH_SEED
// the random seed.
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "backup_name.h"
#include "journal_recorder.h"
#include "replace_fixture.h"
#include "safe_rewrite.h"
#include "string_table.h"
#include "support/journal_env.h"
#include "support/walk_fixture.h"
#include "undo_test_support.h"

namespace talve::test {
namespace {

constexpr auto kTimeLimit = std::chrono::seconds(150);

int EnvNumber(const char* name, int fallback) {
  const char* text = getenv(name);
  return text && *text ? atoi(text) : fallback;
}

struct TreeFile {
  std::string path;
  std::string oldText;
  std::string newText;
};

std::string ReplaceAll(std::string text, const std::string& from, const std::string& to) {
  for (std::size_t at = text.find(from); at != std::string::npos;
       at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
  return text;
}

// Files from 1 KiB to about 64 KiB in three folders, with hits on about a
// third of their lines.
std::vector<TreeFile> MakeFiles(const TempTree& tree, std::mt19937& random) {
  std::vector<TreeFile> files;
  for (int n = 0; n < 24; ++n) {
    std::size_t target = 1024u << (n % 7);
    std::string text;
    for (int line = 0; text.size() < target; ++line) {
      text += (random() % 3 == 0) ? "line " + std::to_string(line) + " with foo and foo\n"
                                  : "line " + std::to_string(line) + " without it\r\n";
    }
    std::string path =
        tree.Path("f" + std::to_string(n % 3) + "/file" + std::to_string(n) + ".txt");
    files.push_back({path, text, ReplaceAll(text, "foo", "bar-baz")});
  }
  return files;
}

// Puts the old texts back and removes backups and leftovers of a killed run.
void Reset(const TempTree& tree, const std::vector<TreeFile>& files) {
  for (int folder = 0; folder < 3; ++folder) {
    std::filesystem::remove_all(tree.Path("f" + std::to_string(folder)));
  }
  for (const TreeFile& file : files) {
    tree.Write(file.path.substr(tree.Root().size() + 1), file.oldText);
  }
}

void RunReplace(const std::vector<TreeFile>& files, bool backup) {
  ReplaceSetup setup;
  std::vector<std::string> paths;
  for (const TreeFile& file : files) paths.push_back(file.path);
  setup.Search(paths, "foo", "bar-baz", true);
  setup.Replace(backup);
}

// Checks every file and backup; returns the number of torn or lost files.
int CountDamage(const std::vector<TreeFile>& files, int& replaced, std::string& report) {
  int damaged = 0;
  for (const TreeFile& file : files) {
    std::string now = ReadAll(file.path);
    if (now == file.newText) {
      ++replaced;
    } else if (now != file.oldText) {
      ++damaged;
      report += file.path + ": neither old nor new (" + std::to_string(now.size()) + " bytes)\n";
    }
    std::string backup = MakeBackupName(file.path);
    if (std::filesystem::exists(backup) && ReadAll(backup) != file.oldText) {
      ++damaged;
      report += backup + ": backup is not the old text\n";
    }
  }
  return damaged;
}

// Undoes the last run; returns the files that are not their old text then,
// or what the undo left.
std::string UndoLeavesOldTexts(const std::vector<TreeFile>& files) {
  UndoCommand undo;
  undo.Run();
  std::string report;
  const ShownMessage& last = undo.Last();
  if (last.text != LoadString(MessageId::kNothingToUndo) && last.icon != MessageIcon::Information) {
    report += "the undo says: " + last.text + "\n" + last.details + "\n";
  }
  for (const TreeFile& file : files) {
    if (ReadAll(file.path) != file.oldText) report += file.path + ": not the old text\n";
  }
  return report;
}

TEST(ReplaceCrashTest, KilledReplaceLeavesEveryFileOldOrNew) {
  int kills = EnvNumber("TALVE_CRASH_KILLS", 240);
  unsigned seed = static_cast<unsigned>(EnvNumber("TALVE_CRASH_SEED", 20261220));
  std::mt19937 random(seed);
  JournalEnv journal;
  TempTree tree;
  std::vector<TreeFile> files = MakeFiles(tree, random);

  // A full run, unkilled, gives every new text and shows how long a run takes.
  Reset(tree, files);
  auto start = std::chrono::steady_clock::now();
  RunReplace(files, true);
  auto fullRun = std::chrono::duration_cast<std::chrono::microseconds>(
                     std::chrono::steady_clock::now() - start)
                     .count();
  for (const TreeFile& file : files) ASSERT_EQ(ReadAll(file.path), file.newText) << file.path;
  ASSERT_EQ(UndoLeavesOldTexts(files), "");

  int killed = 0, attempts = 0, partly = 0;
  // Kill moments spread over a run; the span follows how long runs take now,
  // which on a loaded machine differs from the first run.
  double span = static_cast<double>(fullRun) * 1.2;
  auto deadline = std::chrono::steady_clock::now() + kTimeLimit;
  while (killed < kills && std::chrono::steady_clock::now() < deadline) {
    ++attempts;
    bool backup = attempts % 2 == 0;
    Reset(tree, files);
    std::cout.flush();
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      RunReplace(files, backup);
      _exit(0);
    }
    std::uniform_int_distribution<long> delay(0, static_cast<long>(span));
    std::this_thread::sleep_for(std::chrono::microseconds(delay(random)));
    int status = 0;
    // Only a child still running when the signal comes counts as a kill.
    if (waitpid(child, &status, WNOHANG) == 0) {
      kill(child, SIGKILL);
      waitpid(child, &status, 0);
      if (WIFSIGNALED(status)) ++killed;
      span *= 1.02;
    } else {
      span *= 0.9;
    }
    int replaced = 0;
    std::string report;
    int damaged = CountDamage(files, replaced, report);
    ASSERT_EQ(damaged, 0) << "seed " << seed << ", attempt " << attempts << "\n" << report;
    if (replaced > 0 && replaced < static_cast<int>(files.size())) ++partly;
    ASSERT_EQ(UndoLeavesOldTexts(files), "") << "seed " << seed << ", attempt " << attempts;
  }
  std::cout << killed << " kills in " << attempts << " runs (" << partly
            << " stopped part way), a full run takes " << fullRun << " us\n";
  EXPECT_GE(killed, std::min(kills, 200));
  EXPECT_GT(partly, 0);  // the kills did land inside the job
}

struct StageCase {
  RewriteStage stage;
  const char* label;
};

// d/a.txt, d/b.txt and d/c.txt, each with one "foo" to become "bar-baz".
std::vector<TreeFile> ThreeFiles(const TempTree& tree) {
  std::vector<TreeFile> files;
  for (const char* name : {"a.txt", "b.txt", "c.txt"}) {
    std::string text = std::string("line foo of ") + name + "\nline two\n";
    files.push_back(
        {tree.Write(std::string("d/") + name, text), text, ReplaceAll(text, "foo", "bar-baz")});
  }
  return files;
}

// Replaces in `files` in a child process that kill -9 ends at `stage` of
// the second file's rewrite.
void KillReplaceAtSecond(const std::vector<TreeFile>& files, RewriteStage stage, bool backup) {
  std::cout.flush();
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    int reached = 0;
    SetRewriteStageHook([&](RewriteStage now) {
      if (now == stage && ++reached == 2) kill(getpid(), SIGKILL);
    });
    RunReplace(files, backup);
    _exit(0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
}

// kill -9 at each stage of the rewrite of the second file. Afterwards a
// search lists no temporary file, and the next replace finishes the work
// without a message and removes what the killed one left.
TEST(ReplaceCrashTest, KillAtEachStageLeavesNothingForALaterSearchOrReplace) {
  const StageCase stages[] = {
      {RewriteStage::kTemporaryCreated, "temporary file created"},
      {RewriteStage::kTemporaryWritten, "new text written"},
      {RewriteStage::kBackupKept, "backup kept"},
      {RewriteStage::kTemporaryNamed, "temporary file named"},
      {RewriteStage::kOldTextKept, "old text kept, not yet recorded"},
      {RewriteStage::kRenameAnnounced, "old text journaled"},
      {RewriteStage::kRenamed, "renamed"},
  };
  JournalEnv journal;
  for (const StageCase& c : stages) {
    for (bool backup : {true, false}) {
      if (!backup && c.stage == RewriteStage::kBackupKept) continue;
      SCOPED_TRACE(std::string(c.label) + (backup ? ", with backup" : ", without backup"));
      TempTree tree;
      std::vector<TreeFile> files = ThreeFiles(tree);
      ASSERT_NO_FATAL_FAILURE(KillReplaceAtSecond(files, c.stage, backup));
      int replaced = 0;
      std::string report;
      ASSERT_EQ(CountDamage(files, replaced, report), 0) << report;

      WalkRequest everything;
      everything.needle = "line";
      everything.options.subfolders = 1;
      for (const std::string& path : RunWalk(tree.Root(), everything).paths) {
        EXPECT_EQ(path.find("TALVE32"), std::string::npos) << path;
      }

      CloseInterruptedJournalRuns();  // as the program's next start does
      ReplaceSetup again;
      std::vector<std::string> paths;
      for (const TreeFile& file : files) paths.push_back(file.path);
      again.Search(paths, "foo", "bar-baz", true);
      again.Replace(backup);
      EXPECT_EQ(again.MessageTexts().size(), 1u)
          << again.MessageTexts().back();  // the question only
      for (const TreeFile& file : files) EXPECT_EQ(ReadAll(file.path), file.newText) << file.path;
      ASSERT_EQ(CountDamage(files, replaced, report), 0) << report;
      EXPECT_TRUE(TempLeftovers(tree.Path("d")).empty());
    }
  }
}

// kill -9 at each stage of the rewrite of the second file, then an undo:
// every file has its old text again, and nothing is left in the way.
TEST(ReplaceCrashTest, KillAtEachStageLeavesAJournalThatUndoes) {
  const RewriteStage stages[] = {RewriteStage::kTemporaryWritten, RewriteStage::kBackupKept,
                                 RewriteStage::kTemporaryNamed,   RewriteStage::kOldTextKept,
                                 RewriteStage::kRenameAnnounced,  RewriteStage::kRenamed};
  JournalEnv journal;
  for (RewriteStage stage : stages) {
    SCOPED_TRACE(static_cast<int>(stage));
    TempTree tree;
    std::vector<TreeFile> files = ThreeFiles(tree);
    ASSERT_NO_FATAL_FAILURE(KillReplaceAtSecond(files, stage, true));
    ASSERT_EQ(ReadAll(files[0].path), files[0].newText);
    EXPECT_EQ(UndoLeavesOldTexts(files), "");
    EXPECT_TRUE(TempLeftovers(tree.Path("d")).empty());
  }
}

}  // namespace
}  // namespace talve::test
