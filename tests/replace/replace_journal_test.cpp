// The replace journal on disk: what a run keeps and records, private folders
// and files, records cut short, whole-run pruning by count and size, what a
// crash leaves, and old texts on another file system or a full one.
#include "replace_journal.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <functional>
#include <memory>
#include <set>
#include <string>

#include "replace_journal_run.h"
#include "safe_rewrite.h"
#include "sha256.h"
#include "support/child_process.h"
#include "support/journal_env.h"
#include "support/temp_tree.h"

namespace talve::test {
namespace {

void WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
  ASSERT_TRUE(out.good()) << path;
}

struct stat StatOf(const std::string& path) {
  struct stat info {};
  EXPECT_EQ(stat(path.c_str(), &info), 0) << path;
  return info;
}

// An old file opened and its new text written, as a rewrite holds them just
// before its rename (here no rename follows unless the test makes one).
class Pending {
 public:
  Pending(const std::string& path, const std::string& newText) {
    oldFd_ = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    fstat(oldFd_, &oldStatus_);
    std::string folder = path.substr(0, path.rfind('/'));
    newFd_ = open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    EXPECT_EQ(write(newFd_, newText.data(), newText.size()), static_cast<ssize_t>(newText.size()));
  }
  ~Pending() {
    close(oldFd_);
    close(newFd_);
  }
  PendingRename View() const { return {oldFd_, oldStatus_, newFd_}; }
  // Puts the new text under `path`, as the rename would.
  void Rename(const std::string& path) const {
    std::string self = "/proc/self/fd/" + std::to_string(newFd_);
    std::string temp = path + ".new";
    ASSERT_EQ(linkat(AT_FDCWD, self.c_str(), AT_FDCWD, temp.c_str(), AT_SYMLINK_FOLLOW), 0);
    ASSERT_EQ(rename(temp.c_str(), path.c_str()), 0);
  }

 private:
  int oldFd_ = -1;
  int newFd_ = -1;
  struct stat oldStatus_ {};
};

FileTime Time(std::int64_t seconds) { return {seconds, 0}; }

struct Fixture {
  JournalEnv env;
  TempTree files;
  std::unique_ptr<ReplaceJournal> journal;

  Fixture() { Reopen(); }
  void Reopen() {
    journal = std::make_unique<ReplaceJournal>(DefaultJournalFolder());
    EXPECT_TRUE(journal->Open(true));
  }
  std::unique_ptr<JournalRunLog> Start(JournalBounds bounds = {}, std::int64_t when = 1000) {
    return JournalRunLog::Start(*journal, bounds, Time(when), "foo", "bar", "/data/start");
  }
  // A file replaced and journaled, as the replace job does it.
  JournalEntry Replace(JournalRunLog& run, const std::string& name, const std::string& oldText,
                       const std::string& newText) {
    std::string path = files.Write(name, oldText);
    Pending pending(path, newText);
    JournalEntry entry = run.Keep(path, pending.View());
    pending.Rename(path);
    return entry;
  }
  std::string RunFolder(const std::string& run) const { return env.Folder() + "/" + run; }
};

TEST(ReplaceJournalTest, EntryHoldsTheOldInodeAndTheNewContent) {
  Fixture f;
  std::unique_ptr<JournalRunLog> run = f.Start();
  ASSERT_TRUE(run);
  std::string path = f.files.Write("a.txt", "old foo\r\n");
  ASSERT_EQ(chmod(path.c_str(), 0640), 0);
  struct stat old = StatOf(path);
  Pending pending(path, "new bar\r\n");
  JournalEntry entry = run->Keep(path, pending.View());
  pending.Rename(path);
  struct stat now = StatOf(path);
  ASSERT_TRUE(entry.kept);
  EXPECT_FALSE(entry.copied);
  EXPECT_EQ(entry.newDigest, Sha256Of("new bar\r\n"));
  EXPECT_TRUE(entry.oldDigestKnown);
  EXPECT_EQ(entry.oldDigest, Sha256Of("old foo\r\n"));
  EXPECT_EQ(entry.newFile, (FileIdentity{now.st_dev, now.st_ino}));
  EXPECT_EQ(entry.newSize, 9u);
  EXPECT_EQ(entry.oldFile, (FileIdentity{old.st_dev, old.st_ino}));
  EXPECT_EQ(entry.oldMode & 07777, 0640u);
  // The old text is the old inode itself, kept alive by the journal.
  struct stat kept = StatOf(f.RunFolder(run->Run().name) + "/" + entry.keptName);
  EXPECT_EQ(kept.st_ino, old.st_ino);
  EXPECT_EQ(ReadAll(f.RunFolder(run->Run().name) + "/" + entry.keptName), "old foo\r\n");
  ASSERT_TRUE(run->MarkEnded());
  std::string name = run->Run().name;
  run.reset();

  // What another process reads back.
  f.Reopen();
  std::vector<JournalRun> runs = f.journal->Runs();
  ASSERT_EQ(runs.size(), 1u);
  EXPECT_EQ(runs[0].name, name);
  EXPECT_TRUE(runs[0].readable && runs[0].ended && !runs[0].undone && !runs[0].active);
  EXPECT_EQ(runs[0].time, Time(1000));
  EXPECT_EQ(runs[0].searchText, "foo");
  EXPECT_EQ(runs[0].replacement, "bar");
  EXPECT_EQ(runs[0].folder, "/data/start");
  ASSERT_EQ(runs[0].entries.size(), 1u);
  const JournalEntry& read = runs[0].entries[0];
  EXPECT_EQ(read.path, path);
  EXPECT_EQ(read.newDigest, entry.newDigest);
  EXPECT_TRUE(read.oldDigestKnown);
  EXPECT_EQ(read.oldDigest, entry.oldDigest);
  EXPECT_EQ(read.newFile, entry.newFile);
  EXPECT_EQ(read.oldFile, entry.oldFile);
  EXPECT_EQ(read.oldWriteTime, entry.oldWriteTime);
  EXPECT_EQ(read.keptName, entry.keptName);
  EXPECT_EQ(runs[0].UndoableCount(), 1);
  EXPECT_EQ(runs[0].KeptBytes(), 9u);
}

// Older releases wrote kept entries without the old text's SHA-256: such an
// entry still reads and still holds its bytes, but there is nothing to check
// its old text by, so it is not counted as one to put back.
TEST(ReplaceJournalTest, EntryWithoutTheOldTextsDigestReadsButIsNotUndoable) {
  JournalRun written;
  written.time = Time(5);
  written.searchText = "foo";
  written.replacement = "bar";
  JournalEntry entry;
  entry.index = 1;
  entry.path = "/d/a.txt";
  entry.kept = true;
  entry.keptName = "000001.old";
  entry.oldSize = 9;
  entry.newDigest = Sha256Of("new bar\r\n");
  entry.newSize = 9;
  std::string log = StartRecord(written) + EntryRecord(entry);
  entry.index = 2;
  entry.keptName = "000002.old";
  entry.oldDigest = Sha256Of("old foo\r\n");
  entry.oldDigestKnown = true;
  log += EntryRecord(entry) + EndedRecord();

  JournalRun read;
  EXPECT_EQ(ParseRunLog(log, read), log.size());
  ASSERT_EQ(read.entries.size(), 2u);
  EXPECT_FALSE(read.entries[0].oldDigestKnown);
  EXPECT_EQ(read.entries[0].newDigest, entry.newDigest);
  EXPECT_EQ(read.entries[0].newSize, 9u);
  EXPECT_TRUE(read.entries[1].oldDigestKnown);
  EXPECT_EQ(read.entries[1].oldDigest, entry.oldDigest);
  EXPECT_TRUE(read.ended);
  EXPECT_EQ(read.UndoableCount(), 1);
  EXPECT_EQ(read.KeptBytes(), 18u);
}

TEST(ReplaceJournalTest, FoldersAndFilesArePrivate) {
  mode_t oldMask = umask(0);  // what the journal makes must not depend on it
  {
    Fixture f;
    struct stat folder = StatOf(f.env.Folder());
    EXPECT_EQ(folder.st_mode & 07777, 0700u);
    EXPECT_EQ(StatOf(f.env.Folder() + "/..").st_mode & 07777, 0700u);  // talve/
    std::unique_ptr<JournalRunLog> run = f.Start();
    ASSERT_TRUE(run);
    f.Replace(*run, "a.txt", "foo\n", "bar\n");
    EXPECT_EQ(StatOf(f.RunFolder(run->Run().name)).st_mode & 07777, 0700u);
    EXPECT_EQ(StatOf(f.RunFolder(run->Run().name) + "/log").st_mode & 07777, 0600u);

    // A folder that others may enter is made private again.
    run.reset();
    ASSERT_EQ(chmod(f.env.Folder().c_str(), 0755), 0);
    f.Reopen();
    EXPECT_EQ(StatOf(f.env.Folder()).st_mode & 07777, 0700u);
  }
  umask(oldMask);
}

TEST(ReplaceJournalTest, FolderThatIsNotTheUsersOwnIsRefused) {
  TempTree tree;
  std::string target = tree.MakeFolder("elsewhere");
  std::string link = tree.Path("journal");
  ASSERT_EQ(symlink(target.c_str(), link.c_str()), 0);
  ReplaceJournal linked(link);
  EXPECT_FALSE(linked.Open(true));
  ReplaceJournal relative("state/journal");
  EXPECT_FALSE(relative.Open(true));
  if (geteuid() == 0) {
    std::string foreign = tree.MakeFolder("foreign");
    ASSERT_EQ(chown(foreign.c_str(), kNobody, kNobody), 0);
    ReplaceJournal other(foreign);
    EXPECT_FALSE(other.Open(true));
  }
}

TEST(ReplaceJournalTest, RecordCutShortIsDroppedAndLaterRecordsStillRead) {
  Fixture f;
  std::unique_ptr<JournalRunLog> run = f.Start();
  ASSERT_TRUE(run);
  f.Replace(*run, "a.txt", "foo 1\n", "bar 1\n");
  std::string log = f.RunFolder(run->Run().name) + "/log";
  std::size_t firstEnd = StatOf(log).st_size;
  f.Replace(*run, "b.txt", "foo 2\n", "bar 2\n");
  std::string name = run->Run().name;
  run.reset();
  std::string bytes = ReadAll(log);
  for (std::size_t cut = firstEnd; cut < bytes.size(); ++cut) {
    JournalRun read;
    EXPECT_EQ(ParseRunLog(std::string_view(bytes).substr(0, cut), read), firstEnd);
    ASSERT_EQ(read.entries.size(), 1u) << "cut at " << cut;
  }
  std::string flipped = bytes;
  flipped[firstEnd + 20] ^= 1;
  JournalRun read;
  EXPECT_EQ(ParseRunLog(flipped, read), firstEnd);
  EXPECT_EQ(read.entries.size(), 1u);

  // A crash in the middle of the second record: the next writer cuts it off,
  // so that what it appends is read.
  ASSERT_EQ(truncate(log.c_str(), static_cast<off_t>(bytes.size() - 5)), 0);
  run = JournalRunLog::Resume(*f.journal, name);
  ASSERT_TRUE(run);
  EXPECT_EQ(run->Run().entries.size(), 1u);
  ASSERT_TRUE(run->MarkUndone());
  run.reset();
  std::vector<JournalRun> runs = f.journal->Runs();
  ASSERT_EQ(runs.size(), 1u);
  EXPECT_TRUE(runs[0].undone);
}

TEST(ReplaceJournalTest, OldestRunsArePrunedWholeButNeverAHeldOne) {
  Fixture f;
  JournalBounds three;
  three.maxRuns = 3;
  for (int n = 1; n <= 5; ++n) {
    std::unique_ptr<JournalRunLog> run = f.Start(three, n);
    ASSERT_TRUE(run);
    f.Replace(*run, "f" + std::to_string(n), "foo\n", "bar\n");
    run->MarkEnded();
  }
  EXPECT_EQ(NamesIn(f.env.Folder()),
            (std::set<std::string>{"run-00000003", "run-00000004", "run-00000005"}));
  // An undo holds the oldest: the next oldest goes instead.
  std::unique_ptr<JournalRunLog> held = JournalRunLog::Resume(*f.journal, "run-00000003");
  ASSERT_TRUE(held);
  std::unique_ptr<JournalRunLog> sixth = f.Start(three, 6);
  ASSERT_TRUE(sixth);
  EXPECT_EQ(NamesIn(f.env.Folder()),
            (std::set<std::string>{"run-00000003", "run-00000005", "run-00000006"}));
  EXPECT_FALSE(f.journal->RemoveRun("run-00000003"));
  EXPECT_FALSE(f.journal->RemoveRun("run-00000006"));  // held by its own writer
}

TEST(ReplaceJournalTest, SizeLimitPrunesOldRunsThenRefusesWhatCannotFit) {
  Fixture f;
  JournalBounds small;
  small.maxBytes = 100;
  std::unique_ptr<JournalRunLog> first = f.Start(small, 1);
  ASSERT_TRUE(f.Replace(*first, "a", std::string(60, 'f'), "b").kept);
  first->MarkEnded();
  first.reset();
  std::unique_ptr<JournalRunLog> second = f.Start(small, 2);
  // Room for it only without the older run, which goes whole.
  ASSERT_TRUE(f.Replace(*second, "b", std::string(60, 'f'), "b").kept);
  EXPECT_EQ(NamesIn(f.env.Folder()), (std::set<std::string>{second->Run().name}));
  // The run's own old texts stay; what does not fit beside them is refused.
  JournalEntry over = f.Replace(*second, "c", std::string(50, 'f'), "b");
  EXPECT_FALSE(over.kept);
  EXPECT_EQ(over.reason, NotKeptReason::kOverBudget);
  EXPECT_EQ(NamesIn(f.RunFolder(second->Run().name)), (std::set<std::string>{"000001.old", "log"}));
  second.reset();
  std::vector<JournalRun> runs = f.journal->Runs();
  ASSERT_EQ(runs.size(), 1u);
  ASSERT_EQ(runs[0].entries.size(), 2u);
  EXPECT_FALSE(runs[0].entries[1].kept);
  EXPECT_EQ(runs[0].entries[1].reason, NotKeptReason::kOverBudget);
  EXPECT_EQ(runs[0].UndoableCount(), 1);
}

TEST(ReplaceJournalTest, LeftoversOfAnInterruptedPruneOrStartGo) {
  Fixture f;
  std::string pruned = f.env.Folder() + "/.pruned-run-00000007";
  ASSERT_EQ(mkdir(pruned.c_str(), 0700), 0);
  WriteFile(pruned + "/000001.old", "old");
  std::string started = f.env.Folder() + "/.new-abcdef";
  ASSERT_EQ(mkdir(started.c_str(), 0700), 0);
  WriteFile(started + "/log", "");
  // One being started right now: its log is held.
  std::string starting = f.env.Folder() + "/.new-ghijkl";
  ASSERT_EQ(mkdir(starting.c_str(), 0700), 0);
  int log = open((starting + "/log").c_str(), O_RDWR | O_CREAT, 0600);
  struct flock lock {};
  lock.l_type = F_WRLCK;
  ASSERT_EQ(fcntl(log, F_OFD_SETLK, &lock), 0);
  f.Reopen();
  EXPECT_EQ(NamesIn(f.env.Folder()), (std::set<std::string>{".new-ghijkl"}));
  close(log);
}

TEST(ReplaceJournalTest, InterruptedRunLetsGoOfFilesItNeverRenamed) {
  Fixture f;
  std::unique_ptr<JournalRunLog> run = f.Start();
  ASSERT_TRUE(run);
  f.Replace(*run, "renamed.txt", "foo\n", "bar\n");
  std::string path = f.files.Write("stays.txt", "foo\n");
  {
    Pending pending(path, "bar\n");
    ASSERT_TRUE(run->Keep(path, pending.View()).kept);  // then the process dies
  }
  EXPECT_EQ(StatOf(path).st_nlink, 2u);
  std::string name = run->Run().name;
  run.reset();
  f.Reopen();
  CloseInterruptedRuns(*f.journal);
  // No hard link is left that would make the next replace refuse the file.
  EXPECT_EQ(StatOf(path).st_nlink, 1u);
  std::vector<JournalRun> runs = f.journal->Runs();
  ASSERT_EQ(runs.size(), 1u);
  EXPECT_TRUE(runs[0].ended);
  ASSERT_EQ(runs[0].entries.size(), 2u);
  EXPECT_FALSE(runs[0].entries[0].withdrawn);
  EXPECT_TRUE(runs[0].entries[1].withdrawn);
  EXPECT_EQ(runs[0].UndoableCount(), 1);
}

// A log that no replace wrote: a FIFO (whose blocking open would hang every
// command), a link, a file larger than any run writes. Nothing waits on it or
// reads it whole; the run reads as unreadable, its log is set aside, and the
// other runs stay as they were.
TEST(ReplaceJournalTest, LogThatIsNoneOfOursIsSetAsideUnread) {
  struct Case {
    const char* label;
    // Puts the log's stand-in at `log`, given the log's own `bytes`.
    std::function<void(const std::string& log, const std::string& bytes)> make;
  };
  // A file outside the journal, which a log that is a second name of it must
  // never change.
  test::TempTree outside;
  const std::string precious = outside.Path("precious");
  std::string bytesOfPrecious;
  const Case cases[] = {
      {"fifo",
       [](const std::string& log, const std::string&) { ASSERT_EQ(mkfifo(log.c_str(), 0600), 0); }},
      {"symbolic link",
       [](const std::string& log, const std::string&) {
         ASSERT_EQ(symlink("000001.old", log.c_str()), 0);
       }},
      {"a second name of a file outside",
       [&](const std::string& log, const std::string& bytes) {
         WriteFile(precious, bytes);
         bytesOfPrecious = bytes;
         ASSERT_EQ(link(precious.c_str(), log.c_str()), 0);
       }},
      {"larger than any run's",
       [](const std::string& log, const std::string&) {
         WriteFile(log, "");
         ASSERT_EQ(truncate(log.c_str(), static_cast<off_t>(kMaxRunLogBytes + 1)), 0);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    Fixture f;
    std::string names[2];
    for (int n = 0; n < 2; ++n) {
      std::unique_ptr<JournalRunLog> run = f.Start({}, n + 1);
      ASSERT_TRUE(run);
      f.Replace(*run, "f" + std::to_string(n), "foo\n", "bar\n");
      run->MarkEnded();
      names[n] = run->Run().name;
    }
    std::string log = f.RunFolder(names[0]) + "/log";
    const std::string bytes = ReadAll(log);
    ASSERT_EQ(unlink(log.c_str()), 0);
    ASSERT_NO_FATAL_FAILURE(c.make(log, bytes));

    // Read by a journal that is already open, then by the next Open.
    std::vector<JournalRun> runs = f.journal->Runs();
    ASSERT_EQ(runs.size(), 2u);
    EXPECT_FALSE(runs[0].readable);
    EXPECT_TRUE(runs[1].readable);
    EXPECT_FALSE(JournalRunLog::Resume(*f.journal, names[0]));
    f.Reopen();
    EXPECT_EQ(NamesIn(f.RunFolder(names[0])),
              (std::set<std::string>{"000001.old", kDamagedLogName}));
    runs = f.journal->Runs();
    ASSERT_EQ(runs.size(), 2u);
    EXPECT_FALSE(runs[0].readable);
    EXPECT_EQ(runs[1].UndoableCount(), 1);
    // It still goes whole when it is the oldest.
    EXPECT_TRUE(f.journal->RemoveRun(names[0]));
  }
  EXPECT_EQ(ReadAll(precious), bytesOfPrecious);
}

// A process killed between keeping an old text and writing its record leaves
// a link that no record names: the file's rename never happened, and the link
// would make it look hard-linked to every later replace. The next Open
// removes it, but nothing of a run that is held or whose log does not read.
TEST(ReplaceJournalTest, OldTextThatNoRecordNamesGoesAtTheNextOpen) {
  Fixture f;
  std::unique_ptr<JournalRunLog> run = f.Start({}, 1);
  ASSERT_TRUE(run);
  f.Replace(*run, "recorded.txt", "foo\n", "bar\n");
  std::string name = run->Run().name;
  run.reset();
  std::string orphan = f.files.Write("orphan.txt", "foo\n");
  ASSERT_EQ(link(orphan.c_str(), (f.RunFolder(name) + "/000002.old").c_str()), 0);
  WriteFile(f.RunFolder(name) + "/TALVE32abcdef", "a copy cut short");

  std::unique_ptr<JournalRunLog> held = f.Start({}, 2);
  ASSERT_TRUE(held);
  std::string inHeld = f.files.Write("in-held.txt", "foo\n");
  ASSERT_EQ(link(inHeld.c_str(), (f.RunFolder(held->Run().name) + "/000001.old").c_str()), 0);

  std::unique_ptr<JournalRunLog> third = f.Start({}, 3);
  ASSERT_TRUE(third);
  std::string unreadable = third->Run().name;
  third.reset();
  std::string inUnreadable = f.files.Write("in-unreadable.txt", "foo\n");
  ASSERT_EQ(link(inUnreadable.c_str(), (f.RunFolder(unreadable) + "/000001.old").c_str()), 0);
  WriteFile(f.RunFolder(unreadable) + "/log", "not a log");

  // Killed while writing the record: the piece of it is cut off first.
  std::unique_ptr<JournalRunLog> torn = f.Start({}, 4);
  ASSERT_TRUE(torn);
  f.Replace(*torn, "recorded-too.txt", "foo\n", "bar\n");
  std::string tornName = torn->Run().name;
  torn.reset();
  std::string inTorn = f.files.Write("in-torn.txt", "foo\n");
  ASSERT_EQ(link(inTorn.c_str(), (f.RunFolder(tornName) + "/000002.old").c_str()), 0);
  std::ofstream(f.RunFolder(tornName) + "/log", std::ios::binary | std::ios::app) << "\x60\0\0";

  f.Reopen();
  EXPECT_EQ(NamesIn(f.RunFolder(name)), (std::set<std::string>{"000001.old", "log"}));
  EXPECT_EQ(StatOf(orphan).st_nlink, 1u);
  EXPECT_EQ(StatOf(inHeld).st_nlink, 2u);
  EXPECT_EQ(StatOf(inUnreadable).st_nlink, 2u);
  EXPECT_EQ(StatOf(inTorn).st_nlink, 2u);
  CloseInterruptedRuns(*f.journal);
  EXPECT_EQ(StatOf(inTorn).st_nlink, 1u);
  EXPECT_EQ(NamesIn(f.RunFolder(tornName)), (std::set<std::string>{"000001.old", "log"}));
  std::vector<JournalRun> runs = f.journal->Runs();
  ASSERT_EQ(runs.size(), 4u);
  EXPECT_EQ(runs[0].UndoableCount(), 1);
  EXPECT_EQ(runs[3].UndoableCount(), 1);
}

// The names the journal holds of a file: its kept old texts of that inode,
// in any run, and nothing else.
TEST(ReplaceJournalTest, LinksHeldCountsTheKeptOldTextsOfAFile) {
  Fixture f;
  std::string path = f.files.Write("a.txt", "foo\n");
  std::string userLink = f.files.Path("a.bak");
  ASSERT_EQ(link(path.c_str(), userLink.c_str()), 0);
  EXPECT_EQ(f.journal->LinksHeld(StatOf(path)), 0u);
  for (int n = 1; n <= 2; ++n) {
    std::unique_ptr<JournalRunLog> run = f.Start({}, n);
    ASSERT_TRUE(run);
    Pending pending(path, "bar\n");
    ASSERT_TRUE(run->Keep(path, pending.View()).kept);
    run->MarkEnded();
  }
  struct stat now = StatOf(userLink);
  EXPECT_EQ(now.st_nlink, 4u);
  EXPECT_EQ(f.journal->LinksHeld(now), 2u);
  std::string other = f.files.Write("b.txt", "foo\n");
  ASSERT_EQ(link(other.c_str(), f.files.Path("b.bak").c_str()), 0);
  EXPECT_EQ(f.journal->LinksHeld(StatOf(other)), 0u);
}

TEST(ReplaceJournalTest, OldTextOnAnotherFileSystemIsCopied) {
  TmpfsMount other(1 << 20);
  if (!other.Mounted()) GTEST_SKIP() << "mounting a tmpfs needs root";
  Fixture f;
  std::unique_ptr<JournalRunLog> run = f.Start();
  std::string path = other.Path("a.txt");
  WriteFile(path, "old text\n");
  Pending pending(path, "new text\n");
  JournalEntry entry = run->Keep(path, pending.View());
  ASSERT_TRUE(entry.kept);
  EXPECT_TRUE(entry.copied);
  std::string kept = f.RunFolder(run->Run().name) + "/" + entry.keptName;
  EXPECT_EQ(ReadAll(kept), "old text\n");
  EXPECT_EQ(StatOf(kept).st_mode & 07777, 0600u);
  EXPECT_EQ(StatOf(path).st_nlink, 1u);
}

TEST(ReplaceJournalTest, FullJournalFileSystemMarksTheFileNotKept) {
  TmpfsMount small(64 * 1024);
  if (!small.Mounted()) GTEST_SKIP() << "mounting a tmpfs needs root";
  JournalEnv env(small.Root());
  TempTree files;
  ReplaceJournal journal(DefaultJournalFolder());
  ASSERT_TRUE(journal.Open(true));
  std::unique_ptr<JournalRunLog> run = JournalRunLog::Start(journal, {}, Time(1), "foo", "bar");
  ASSERT_TRUE(run);
  std::string path = files.Write("big.txt", std::string(256 * 1024, 'f'));
  Pending pending(path, "bar\n");
  JournalEntry entry = run->Keep(path, pending.View());
  EXPECT_FALSE(entry.kept);
  EXPECT_EQ(entry.reason, NotKeptReason::kNoRoom);
  // The copy cut short is gone; the record says the file cannot be undone.
  EXPECT_EQ(NamesIn(env.Folder() + "/" + run->Run().name), (std::set<std::string>{"log"}));
  run.reset();
  std::vector<JournalRun> runs = journal.Runs();
  ASSERT_EQ(runs.size(), 1u);
  ASSERT_EQ(runs[0].entries.size(), 1u);
  EXPECT_EQ(runs[0].entries[0].reason, NotKeptReason::kNoRoom);
}

TEST(ReplaceJournalTest, DefaultFolderFollowsTheStateHome) {
  const char* oldState = getenv("XDG_STATE_HOME");
  std::string saved = oldState ? oldState : "";
  setenv("XDG_STATE_HOME", "/some/state/", 1);
  EXPECT_EQ(DefaultJournalFolder(), "/some/state/talve/replace-journal");
  setenv("XDG_STATE_HOME", "relative/state", 1);  // not absolute: ignored
  std::string home = getenv("HOME") ? getenv("HOME") : "";
  if (!home.empty()) {
    EXPECT_EQ(DefaultJournalFolder(), home + "/.local/state/talve/replace-journal");
  }
  if (oldState) {
    setenv("XDG_STATE_HOME", saved.c_str(), 1);
  } else {
    unsetenv("XDG_STATE_HOME");
  }
}

}  // namespace
}  // namespace talve::test
