#include "registry_store.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "reg_file_format.h"
#include "support/store_env.h"
#include "support/unprivileged.h"

namespace talve {
namespace {

constexpr const char* kKey = "SoftWare\\KOVA\\TALVE";
constexpr const char* kHeader = "Windows Registry Editor Version 5.00\n\n";

std::optional<std::string> Value(RegistryStore& store, const char* name) {
  std::optional<RegValue> value = store.GetValue(kKey, name);
  if (!value) return std::nullopt;
  return value->data;
}

// Files in `folder` other than the ones named: left-over temporary files.
std::vector<std::string> Strays(const std::string& folder, std::vector<std::string> expected) {
  std::vector<std::string> strays;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    std::string name = entry.path().filename();
    if (std::find(expected.begin(), expected.end(), name) == expected.end()) {
      strays.push_back(name);
    }
  }
  return strays;
}

TEST(RegistryStore, SaveMergesOntoWhatAnotherCopySavedMeanwhile) {
  test::TempTree tree;
  std::string path = tree.Path("talve/user.reg");
  RegistryStore first(path), second(path);
  ASSERT_TRUE(first.OpenKey(kKey, true, nullptr));
  ASSERT_TRUE(second.OpenKey(kKey, true, nullptr));
  first.SetValue(kKey, "A", 3, "first");
  second.SetValue(kKey, "B", 3, "second");
  second.SetValue(kKey, "Shared", 3, "second");
  first.SetValue(kKey, "Shared", 3, "first");
  EXPECT_TRUE(first.Flush());
  EXPECT_TRUE(second.Flush());  // saved later: its own changes win
  EXPECT_FALSE(second.HasPendingChanges());

  RegistryStore reader(path);
  ASSERT_TRUE(reader.OpenKey(kKey, false, nullptr));
  EXPECT_EQ(Value(reader, "A"), "first");
  EXPECT_EQ(Value(reader, "B"), "second");
  EXPECT_EQ(Value(reader, "Shared"), "second");
  // The first copy sees the other's values when it opens the key again.
  ASSERT_TRUE(first.OpenKey(kKey, false, nullptr));
  EXPECT_EQ(Value(first, "B"), "second");
  EXPECT_EQ(std::filesystem::status(path).permissions() & std::filesystem::perms::all,
            std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
  EXPECT_TRUE(Strays(tree.Path("talve"), {"user.reg", "user.reg.lock"}).empty());
}

TEST(RegistryStore, SavingUnchangedSettingsRewritesNothing) {
  test::TempTree tree;
  std::string path = tree.Path("user.reg");
  {
    RegistryStore store(path);
    store.OpenKey(kKey, true, nullptr);
    store.SetValue(kKey, "Config", 3, std::string(2328, '\1'));
    ASSERT_TRUE(store.Flush());
  }
  std::string before = test::ReadAll(path);
  struct stat old;
  ASSERT_EQ(stat(path.c_str(), &old), 0);
  RegistryStore store(path);
  ASSERT_TRUE(store.OpenKey(kKey, false, nullptr));
  store.SetValue(kKey, "config", 3, std::string(2328, '\1'));
  ASSERT_TRUE(store.Flush());
  struct stat now;
  ASSERT_EQ(stat(path.c_str(), &now), 0);
  EXPECT_EQ(now.st_ino, old.st_ino);
  EXPECT_EQ(test::ReadAll(path), before);
}

// A save killed after it made its temporary file leaves it behind; the next
// save, holding the lock, clears it away.
TEST(RegistryStore, LeftoverOfAKilledSaveIsRemovedByTheNextSave) {
  test::TempTree tree;
  std::string path = tree.Path("talve/user.reg");
  std::string leftover = tree.Write("talve/.user.reg.Ab12Cd", "half a file");
  std::string unrelated = tree.Write("talve/.user.reg.notours", "kept");
  RegistryStore store(path);
  store.OpenKey(kKey, true, nullptr);
  store.SetValue(kKey, "A", 1, std::string("x\0", 2));
  ASSERT_TRUE(store.Flush());
  EXPECT_FALSE(std::filesystem::exists(leftover));
  EXPECT_TRUE(std::filesystem::exists(unrelated));
}

// Twenty copies of the program closing at the same moment: every one keeps
// its value.
TEST(RegistryStore, TwentyProcessesSavingAtOnceAllKeepTheirValues) {
  test::TempTree tree;
  std::string path = tree.Path("talve/user.reg");
  constexpr int kCopies = 20;
  int startPipe[2];
  ASSERT_EQ(pipe(startPipe), 0);
  std::vector<pid_t> children;
  for (int i = 0; i < kCopies; ++i) {
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      close(startPipe[1]);
      char go;
      // All wait at the same gate, then save together.
      bool ok = read(startPipe[0], &go, 1) == 0;
      RegistryStore store(path);
      // This is about merging, not waiting: a slow disk under a busy CI must
      // not turn twenty queued saves into a time-out.
      store.SetLockTimeout(std::chrono::seconds(60));
      std::string name = "Value" + std::to_string(i);
      ok = ok && store.OpenKey(kKey, true, nullptr) &&
           store.SetValue(kKey, name, 3, std::string(100 + i, static_cast<char>(i))) &&
           store.Flush();
      _exit(ok ? 0 : 1);
    }
    children.push_back(pid);
  }
  close(startPipe[0]);
  close(startPipe[1]);  // opens the gate
  for (pid_t pid : children) {
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "child " << pid;
  }
  RegParseResult parsed = ParseRegFile(test::ReadAll(path), "HKEY_CURRENT_USER");
  EXPECT_FALSE(parsed.damaged);
  const RegKeyData* key = parsed.tree.Find(kKey);
  ASSERT_NE(key, nullptr);
  for (int i = 0; i < kCopies; ++i) {
    auto found = key->values.find("value" + std::to_string(i));
    ASSERT_NE(found, key->values.end()) << i;
    EXPECT_EQ(found->second.data, std::string(100 + i, static_cast<char>(i)));
  }
}

TEST(RegistryStore, GivesUpWhenTheLockStaysTakenAndKeepsTheOldFile) {
  test::TempTree tree;
  std::string path = tree.Write("user.reg", std::string(kHeader) + "[HKEY_CURRENT_USER\\K]\n\n");
  int lock = open((path + ".lock").c_str(), O_RDWR | O_CREAT, 0600);
  ASSERT_GE(lock, 0);
  ASSERT_EQ(flock(lock, LOCK_EX), 0);
  RegistryStore store(path);
  store.SetLockTimeout(std::chrono::milliseconds(200));
  ASSERT_TRUE(store.OpenKey(kKey, true, nullptr));
  store.SetValue(kKey, "Config", 3, "x");
  EXPECT_FALSE(store.Flush());
  EXPECT_TRUE(store.HasPendingChanges());
  EXPECT_EQ(test::ReadAll(path), std::string(kHeader) + "[HKEY_CURRENT_USER\\K]\n\n");
  close(lock);  // as when the holder dies: the kernel releases it
  EXPECT_TRUE(store.Flush());
  RegistryStore reader(path);
  ASSERT_TRUE(reader.OpenKey(kKey, false, nullptr));
  EXPECT_EQ(Value(reader, "Config"), "x");
  EXPECT_TRUE(reader.OpenKey("K", false, nullptr));  // what was there stays
}

// A copy that died holding the lock (killed mid-save) does not block the next.
TEST(RegistryStore, LockOfADeadProcessIsReleased) {
  test::TempTree tree;
  std::string path = tree.Path("user.reg");
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    int lock = open((path + ".lock").c_str(), O_RDWR | O_CREAT, 0600);
    bool locked = lock >= 0 && flock(lock, LOCK_EX) == 0;
    if (write(ready[1], locked ? "y" : "n", 1) != 1) _exit(1);
    pause();
    _exit(0);
  }
  char answer = 0;
  ASSERT_EQ(read(ready[0], &answer, 1), 1);
  ASSERT_EQ(answer, 'y');
  kill(pid, SIGKILL);
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  close(ready[0]);
  close(ready[1]);
  RegistryStore store(path);
  store.SetLockTimeout(std::chrono::milliseconds(500));
  ASSERT_TRUE(store.OpenKey(kKey, true, nullptr));
  store.SetValue(kKey, "Config", 3, "x");
  EXPECT_TRUE(store.Flush());
}

// A settings file that holds one value under the program's key.
std::string SettingsFile(const std::string& value) {
  return std::string(kHeader) +
         "[HKEY_CURRENT_USER\\SoftWare\\KOVA\\TALVE]\n\"Config\"=hex:" + value + "\n\n";
}

// Settings another user could change, or a save could be led elsewhere from:
// read as nothing and never written, and the store says why. Run as root
// (sudo -E keeps the user's XDG_CONFIG_HOME), the cases of another user's
// folder or file are what a planted link or file looks like.
TEST(RegistryStore, SettingsOthersControlAreNeitherReadNorWritten) {
  struct Case {
    const char* label;
    bool needsRoot;
    // Lays out tree/config/talve; gives the file whose bytes must stay.
    std::function<std::string(const test::TempTree&)> lay;
    StoreRefusal refusal;
    const char* refusedPath;  // relative to the tree
  } cases[] = {
      {"the file is a link to a private file", false,
       [](const test::TempTree& tree) {
         std::string secret = tree.Write("private/secret", SettingsFile("01"));
         chmod(secret.c_str(), 0600);
         std::filesystem::create_directories(tree.Path("config/talve"));
         symlink(secret.c_str(), tree.Path("config/talve/user.reg").c_str());
         return secret;
       },
       StoreRefusal::FileLink, "config/talve/user.reg"},
      {"others may write the folder", false,
       [](const test::TempTree& tree) {
         std::string file = tree.Write("config/talve/user.reg", SettingsFile("02"));
         chmod(tree.Path("config/talve").c_str(), 0777);
         return file;
       },
       StoreRefusal::FolderOpen, "config/talve"},
      {"others may write the file", false,
       [](const test::TempTree& tree) {
         std::string file = tree.Write("config/talve/user.reg", SettingsFile("03"));
         chmod(file.c_str(), 0660);
         return file;
       },
       StoreRefusal::FileOpen, "config/talve/user.reg"},
      {"the folder is another user's", true,
       [](const test::TempTree& tree) {
         std::string file = tree.Write("config/talve/user.reg", SettingsFile("04"));
         chown(tree.Path("config/talve").c_str(), test::kUnprivilegedUser, test::kUnprivilegedUser);
         chown(file.c_str(), test::kUnprivilegedUser, test::kUnprivilegedUser);
         return file;
       },
       StoreRefusal::FolderForeign, "config/talve"},
      {"the file is another user's", true,
       [](const test::TempTree& tree) {
         std::string file = tree.Write("config/talve/user.reg", SettingsFile("05"));
         chown(file.c_str(), test::kUnprivilegedUser, test::kUnprivilegedUser);
         return file;
       },
       StoreRefusal::FileForeign, "config/talve/user.reg"},
      {"no folder yet, in another user's folder", true,
       [](const test::TempTree& tree) {
         std::string other = tree.Write("config/other.txt", "theirs");
         chown(tree.Path("config").c_str(), test::kUnprivilegedUser, test::kUnprivilegedUser);
         return other;
       },
       StoreRefusal::ParentForeign, "config"},
      // The user's own folder, reached through a link that another user
      // planted in a folder of theirs.
      {"the folder through another user's link", true,
       [](const test::TempTree& tree) {
         std::string file = tree.Write("mine/user.reg", SettingsFile("06"));
         chmod(file.c_str(), 0600);
         std::filesystem::create_directories(tree.Path("config"));
         symlink(tree.Path("mine").c_str(), tree.Path("config/talve").c_str());
         chown(tree.Path("config").c_str(), test::kUnprivilegedUser, test::kUnprivilegedUser);
         lchown(tree.Path("config/talve").c_str(), test::kUnprivilegedUser,
                test::kUnprivilegedUser);
         return file;
       },
       StoreRefusal::FolderLink, "config/talve"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    if (c.needsRoot && geteuid() != 0) continue;  // only root can hand files to another user
    test::TempTree tree;
    const std::string kept = c.lay(tree);
    const std::string before = test::ReadAll(kept);
    const std::set<std::string> entries = test::NamesIn(tree.Path("config"));
    RegistryStore store(tree.Path("config/talve/user.reg"));
    EXPECT_FALSE(store.OpenKey(kKey, false, nullptr));
    EXPECT_EQ(store.Refusal().refusal, c.refusal);
    EXPECT_EQ(store.Refusal().path, tree.Path(c.refusedPath));
    ASSERT_TRUE(store.OpenKey(kKey, true, nullptr));
    store.SetValue(kKey, "Config", 3, "mine");
    EXPECT_FALSE(store.Flush());
    EXPECT_EQ(store.Refusal().refusal, c.refusal);
    EXPECT_TRUE(store.HasPendingChanges());
    EXPECT_EQ(test::ReadAll(kept), before);
    EXPECT_EQ(test::NamesIn(tree.Path("config")), entries);
    if (std::filesystem::is_directory(tree.Path("config/talve"))) {
      EXPECT_TRUE(Strays(tree.Path("config/talve"), {"user.reg"}).empty());
    }
  }
}

// The running user's own folder and file are used, also when the folder is
// reached through a link.
TEST(RegistryStore, OwnFolderReachedThroughALinkIsUsed) {
  test::TempTree tree;
  std::string real = tree.MakeFolder("dotfiles/talve");
  chmod(real.c_str(), 0700);
  std::filesystem::create_directories(tree.Path("config"));
  ASSERT_EQ(symlink("../dotfiles/talve", tree.Path("config/talve").c_str()), 0);
  RegistryStore store(tree.Path("config/talve/user.reg"));
  ASSERT_TRUE(store.OpenKey(kKey, true, nullptr));
  store.SetValue(kKey, "Config", 3, "linked");
  ASSERT_TRUE(store.Flush());
  EXPECT_EQ(store.Refusal().refusal, StoreRefusal::None);
  EXPECT_NE(test::ReadAll(real + "/user.reg").find("\"Config\"=hex:6c,69,6e,6b,65,64\n"),
            std::string::npos);
}

// A settings file cut off in its last value, which ends in `cutValue`.
std::string DamagedFile(const std::string& cutValue) {
  return std::string(kHeader) +
         "[HKEY_CURRENT_USER\\SoftWare\\KOVA\\TALVE]\n"
         "\"Good\"=hex:01,02\n"
         "\"Cut\"=hex:" +
         cutValue;
}

ino_t Inode(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}

// Bytes this process has read through read() so far; nothing where the
// kernel keeps no such count.
std::optional<std::uint64_t> BytesReadSoFar() {
  std::ifstream io("/proc/self/io");
  std::string field;
  std::uint64_t count = 0;
  while (io >> field >> count) {
    if (field == "rchar:") return count;
  }
  return std::nullopt;
}

TEST(RegistryStore, DamagedFileReadsInPartAndIsMovedAsideByTheSave) {
  test::TempTree tree;
  std::string damaged = DamagedFile("01,0");
  std::string path = tree.Write("user.reg", damaged);
  ino_t damagedInode = Inode(path);
  RegistryStore store(path);
  ASSERT_TRUE(store.OpenKey(kKey, false, nullptr));
  EXPECT_EQ(Value(store, "Good"), "\x01\x02");
  EXPECT_EQ(Value(store, "Cut"), std::nullopt);
  RegistryStore again(path);  // reading, by any copy of the program, changes nothing
  ASSERT_TRUE(again.OpenKey(kKey, false, nullptr));
  EXPECT_TRUE(Strays(tree.Root(), {"user.reg"}).empty());

  store.SetValue(kKey, "New", 3, "n");
  ASSERT_TRUE(store.Flush());
  EXPECT_EQ(test::ReadAll(path + ".bad.1"), damaged);
  EXPECT_EQ(Inode(path + ".bad.1"), damagedInode);  // moved, not copied
  RegParseResult parsed = ParseRegFile(test::ReadAll(path), "HKEY_CURRENT_USER");
  EXPECT_FALSE(parsed.damaged);
  ASSERT_NE(parsed.tree.Find(kKey), nullptr);
  EXPECT_EQ(parsed.tree.Find(kKey)->values.count("good"), 1u);
  EXPECT_EQ(parsed.tree.Find(kKey)->values.count("new"), 1u);
  // A sound file is replaced without keeping anything.
  store.SetValue(kKey, "New", 3, "m");
  ASSERT_TRUE(store.Flush());
  EXPECT_TRUE(Strays(tree.Root(), {"user.reg", "user.reg.lock", "user.reg.bad.1"}).empty());
}

TEST(RegistryStore, KeptDamagedFilesAreNumberedAndTheOldestIsDropped) {
  test::TempTree tree;
  std::string path = tree.Path("user.reg");
  RegistryStore store(path);
  std::vector<std::string> damaged;
  for (int round = 0; round < 7; ++round) {
    damaged.push_back(DamagedFile("0" + std::to_string(round)));
    tree.Write("user.reg", damaged.back());
    ASSERT_TRUE(store.OpenKey(kKey, true, nullptr));
    store.SetValue(kKey, "Round", 3, std::to_string(round));
    ASSERT_TRUE(store.Flush()) << round;
  }
  for (int number = 1; number <= 5; ++number) {
    EXPECT_EQ(test::ReadAll(path + ".bad." + std::to_string(number)), damaged[7 - number])
        << number;
  }
  EXPECT_TRUE(Strays(tree.Root(), {"user.reg", "user.reg.lock", "user.reg.bad.1", "user.reg.bad.2",
                                   "user.reg.bad.3", "user.reg.bad.4", "user.reg.bad.5"})
                  .empty());
}

// A link among the kept copies is moved up as a link, never followed: what
// it leads to stays as it was, and the damaged file is kept for real.
TEST(RegistryStore, KeptCopiesAreNeverOpenedThroughALink) {
  struct Case {
    const char* label;
    bool toVictim;  // else the link leads to the settings file itself
  } cases[] = {{"a link to another file", true}, {"a link to the settings file", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    test::TempTree tree;
    std::string victim = tree.Write("private/victim", "victim's bytes");
    chmod(victim.c_str(), 0600);
    std::string damaged = DamagedFile("01,0");
    std::string path = tree.Write("talve/user.reg", damaged);
    ASSERT_EQ(symlink(c.toVictim ? victim.c_str() : "user.reg", (path + ".bad.1").c_str()), 0);
    RegistryStore store(path);
    ASSERT_TRUE(store.OpenKey(kKey, true, nullptr));
    store.SetValue(kKey, "New", 3, "n");
    ASSERT_TRUE(store.Flush());
    EXPECT_EQ(test::ReadAll(victim), "victim's bytes");
    EXPECT_FALSE(std::filesystem::is_symlink(path + ".bad.1"));
    EXPECT_EQ(test::ReadAll(path + ".bad.1"), damaged);
    EXPECT_TRUE(std::filesystem::is_symlink(path + ".bad.2"));
    EXPECT_FALSE(ParseRegFile(test::ReadAll(path), "HKEY_CURRENT_USER").damaged);
  }
}

// A kept file that cannot make room for a newer one is never overwritten; the
// damaged file then stays, and so do the changes, unsaved.
TEST(RegistryStore, SaveFailsRatherThanOverwriteAKeptFile) {
  test::TempTree tree;
  std::string damaged = DamagedFile("01,0");
  std::string path = tree.Write("user.reg", damaged);
  tree.Write("user.reg.bad.1", "older");
  for (const char* inTheWay :
       {"user.reg.bad.2/x", "user.reg.bad.3/x", "user.reg.bad.4/x", "user.reg.bad.5/x"}) {
    tree.Write(inTheWay, "");  // folders that hold something: none can move up
  }
  RegistryStore store(path);
  ASSERT_TRUE(store.OpenKey(kKey, true, nullptr));
  store.SetValue(kKey, "Config", 3, "x");
  EXPECT_FALSE(store.Flush());
  EXPECT_TRUE(store.HasPendingChanges());
  EXPECT_EQ(test::ReadAll(path), damaged);
  EXPECT_EQ(test::ReadAll(path + ".bad.1"), "older");
}

// A file far over the size limit (sparse, so it costs no disk) is never read
// to find it damaged, and is moved aside rather than copied.
TEST(RegistryStore, HugeFileIsNeitherReadNorCopied) {
  test::TempTree tree;
  std::string path = tree.Write("user.reg", kHeader);
  ASSERT_EQ(truncate(path.c_str(), static_cast<off_t>(kRegFileMaxBytes) * 4), 0);
  ino_t hugeInode = Inode(path);
  RegistryStore store(path);
  std::optional<std::uint64_t> before = BytesReadSoFar();
  EXPECT_FALSE(store.OpenKey(kKey, false, nullptr));
  std::optional<std::uint64_t> after = BytesReadSoFar();
  if (before && after) {
    EXPECT_LT(*after - *before, 1u << 20);
  }
  ASSERT_TRUE(store.OpenKey(kKey, true, nullptr));
  store.SetValue(kKey, "Config", 3, "x");
  ASSERT_TRUE(store.Flush());
  EXPECT_EQ(Inode(path + ".bad.1"), hugeInode);
  EXPECT_FALSE(ParseRegFile(test::ReadAll(path), "HKEY_CURRENT_USER").damaged);
}

TEST(RegistryStore, ForeignAndOddFilesNeverCrashOrGetLost) {
  struct Case {
    const char* label;
    std::string bytes;
  } cases[] = {
      {"garbage", std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16)},
      {"nul bytes", std::string(kHeader) + std::string(64, '\0')},
      {"huge", std::string(kHeader) + std::string(kRegFileMaxBytes, ';')},
  };
  for (const Case& c : cases) {
    test::TempTree tree;
    std::string path = tree.Write("user.reg", c.bytes);
    RegistryStore store(path);
    EXPECT_FALSE(store.OpenKey(kKey, false, nullptr)) << c.label;
    ASSERT_TRUE(store.OpenKey(kKey, true, nullptr)) << c.label;
    store.SetValue(kKey, "Config", 3, "x");
    ASSERT_TRUE(store.Flush()) << c.label;
    EXPECT_TRUE(test::ReadAll(path + ".bad.1") == c.bytes) << c.label;
    EXPECT_FALSE(ParseRegFile(test::ReadAll(path), "HKEY_CURRENT_USER").damaged) << c.label;
  }
  // A folder or a FIFO where the file should be: read as nothing, never replaced.
  test::TempTree tree;
  std::string fifo = tree.Path("fifo.reg");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  std::string folder = tree.MakeFolder("folder.reg");
  for (const std::string& path : {fifo, folder}) {
    RegistryStore store(path);
    ASSERT_TRUE(store.OpenKey(kKey, true, nullptr)) << path;
    store.SetValue(kKey, "Config", 3, "x");
    EXPECT_FALSE(store.Flush()) << path;
  }
  EXPECT_TRUE(std::filesystem::is_fifo(fifo));
}

// A full disk during a save leaves the old file as it was. Needs root for a
// small tmpfs of its own.
TEST(RegistryStore, FullDiskLeavesTheOldFileIntact) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to mount a small tmpfs";
  test::TempTree tree;
  std::string mountPoint = tree.MakeFolder("small");
  if (mount("tmpfs", mountPoint.c_str(), "tmpfs", 0, "size=64k") != 0) {
    GTEST_SKIP() << "cannot mount a tmpfs here";
  }
  struct Unmount {
    std::string at;
    ~Unmount() { umount(at.c_str()); }
  } unmount{mountPoint};
  std::string path = mountPoint + "/talve/user.reg";
  std::string before;
  {
    RegistryStore store(path);
    ASSERT_TRUE(store.OpenKey(kKey, true, nullptr));
    store.SetValue(kKey, "Config", 3, std::string(2328, '\7'));
    ASSERT_TRUE(store.Flush());
    before = test::ReadAll(path);
  }
  {
    RegistryStore store(path);
    ASSERT_TRUE(store.OpenKey(kKey, false, nullptr));
    // About 60 KB of hex: more than the free space once the old file is there.
    store.SetValue(kKey, "SearchList", 3, std::string(20000, '\1'));
    EXPECT_FALSE(store.Flush());
    EXPECT_TRUE(store.HasPendingChanges());
  }
  EXPECT_EQ(test::ReadAll(path), before);
  EXPECT_TRUE(Strays(mountPoint + "/talve", {"user.reg", "user.reg.lock"}).empty());
}

}  // namespace
}  // namespace talve
