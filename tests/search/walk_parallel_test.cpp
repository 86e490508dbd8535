// The walk on several threads against the walk on one: the same found files,
// results lines, counts and progress texts in the same order, whichever
// files finish first; the found-file limit, one hit per file and a stop keep
// their meaning; hits beyond the budget wait and stream.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <fstream>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "registry_store.h"
#include "result_printer.h"
#include "support/child_process.h"
#include "support/store_env.h"
#include "support/walk_fixture.h"
#include "walk_threads.h"

namespace talve::test {
namespace {

using Delay = std::function<void(const std::string&)>;

std::string Describe(const FindRecord& record) {
  std::ostringstream text;
  text << record.name << " attributes " << record.attributes << " size " << record.size << " inode "
       << record.inode << " device " << record.device << " written " << record.writeTime.seconds
       << "." << record.writeTime.nanoseconds << " changed " << record.changeTime.seconds << "."
       << record.changeTime.nanoseconds;
  return text.str();
}

std::vector<std::string> Texts(const WalkResult& result) {
  std::vector<std::string> texts;
  for (const RecordedLine& line : result.lines) {
    texts.push_back(line.text + " #" + std::to_string(line.at.file) + ":" +
                    std::to_string(line.at.line));
  }
  return texts;
}

void ExpectSameWalk(const WalkResult& one, const WalkResult& many, const std::string& what) {
  EXPECT_EQ(Texts(many), Texts(one)) << what;
  EXPECT_EQ(many.progress, one.progress) << what;
  EXPECT_EQ(many.paths, one.paths) << what;
  ASSERT_EQ(many.records.size(), one.records.size()) << what;
  for (std::size_t i = 0; i < one.records.size(); ++i) {
    EXPECT_EQ(Describe(many.records[i]), Describe(one.records[i])) << what;
  }
  EXPECT_EQ(many.hitCount, one.hitCount) << what;
  EXPECT_EQ(many.undecidedLines, one.undecidedLines) << what;
  EXPECT_EQ(many.folderAfter, one.folderAfter) << what;
}

WalkRequest WithThreads(WalkRequest request, int threads, Delay delay = {}) {
  request.tuning.threads = threads;
  request.tuning.beforeOpen = std::move(delay);
  return request;
}

// Slows the searches of the files named in `names` down, so that files
// after them finish first.
Delay Slowing(std::set<std::string> names, std::chrono::milliseconds by) {
  return [names = std::move(names), by](const std::string& name) {
    if (names.count(name) != 0) std::this_thread::sleep_for(by);
  };
}

// A random tree of about `files` files in nested folders (dot folders
// included). Files hold code-like lines; some hold hits in any letter case,
// some long lines over several pieces, some are empty or span many blocks.
// Returns the names of the files.
std::vector<std::string> MakeRandomTree(const TempTree& tree, std::mt19937& random, int files) {
  const std::vector<std::string> folders{"", "a/", "a/b/", "B/", "c/d/e/", ".git/", "z/"};
  const std::vector<std::string> extensions{".txt", ".c", ".cpp", ".h", ".TXT", ""};
  const std::vector<std::string> words{"int", "key", "KEY", "value", "Key", "{", "}", "kex"};
  std::vector<std::string> names;
  for (int i = 0; i < files; ++i) {
    std::string name = "f" + std::to_string(random() % 1000) + extensions[random() % 6];
    std::ostringstream text;
    int lines =
        random() % 4 == 0 ? 0 : static_cast<int>(random() % (random() % 5 == 0 ? 3000 : 40));
    bool hits = random() % 3 == 0;
    for (int l = 0; l < lines; ++l) {
      int count = static_cast<int>(random() % 12);
      if (random() % 50 == 0) count = 900;  // a line of several pieces
      for (int w = 0; w < count; ++w) {
        const std::string& word = words[random() % words.size()];
        text << (hits || word.find_first_of("kK") != 0 ? word : "int") << ' ';
      }
      text << (random() % 7 == 0 ? "\r\n" : "\n");
    }
    tree.Write(folders[random() % folders.size()] + name, text.str());
    names.push_back(name);
  }
  return names;
}

WalkRequest RandomRequest(std::mt19937& random) {
  const std::vector<std::vector<std::string>> masks{
      {"*.*"}, {"*.c", "*.c*"}, {"*.txt", "*.*"}, {"f*", "*.h", "*.*"}};
  WalkRequest request;
  request.needle = "key";
  request.options.subfolders = random() % 4 != 0;
  request.options.oneHitPerFile = random() % 3 == 0;
  request.options.caseSensitive = random() % 3 == 0;
  request.options.binary = random() % 5 == 0;
  if (!request.options.binary && random() % 3 == 0) {
    // Each searcher matches with a match record of its own.
    const std::vector<std::string> patterns{"[Kk]ey", "^key", "k.y }", "key|value", "(?i)KEY$"};
    request.options.regex = true;
    request.needle = patterns[random() % patterns.size()];
  }
  request.patterns = masks[random() % masks.size()];
  if (random() % 4 == 0) request.stems = {"cpp"};
  const std::size_t blocks[] = {kDefaultScanBlockBytes, 4096, 61};
  request.tuning.blockBytes = blocks[random() % 3];
  return request;
}

// Every tenth file name or so, slowed by a few milliseconds.
Delay RandomDelays(std::mt19937& random, const std::vector<std::string>& names) {
  std::set<std::string> slow;
  for (const std::string& name : names) {
    if (random() % 10 == 0) slow.insert(name);
  }
  return Slowing(slow, std::chrono::milliseconds(1 + random() % 3));
}

std::string Describe(const WalkRequest& request, int threads, unsigned seed) {
  std::ostringstream text;
  text << "seed " << seed << ", " << threads << " threads, masks";
  for (const std::string& mask : request.patterns) text << ' ' << mask;
  text << ", subfolders " << request.options.subfolders << ", one hit "
       << request.options.oneHitPerFile << ", case " << request.options.caseSensitive << ", binary "
       << request.options.binary << ", regex " << request.options.regex << " " << request.needle
       << ", block " << request.tuning.blockBytes;
  return text.str();
}

TEST(WalkParallelTest, RandomTreesGiveWhatTheOneThreadWalkGives) {
  for (unsigned seed = 1; seed <= 12; ++seed) {
    std::mt19937 random(seed);
    TempTree tree;
    std::vector<std::string> names = MakeRandomTree(tree, random, 60);
    for (int r = 0; r < 3; ++r) {
      WalkRequest request = RandomRequest(random);
      WalkResult one = RunWalk(tree.Root(), WithThreads(request, 1));
      for (int threads : {2, 8}) {
        WalkResult many =
            RunWalk(tree.Root(), WithThreads(request, threads, RandomDelays(random, names)));
        ExpectSameWalk(one, many, Describe(request, threads, seed));
      }
    }
  }
}

// Files with many hits each, a budget far below them and the first file
// slowed: the files behind it fill the budget and wait, the file at the head
// hands its hits over block by block.
TEST(WalkParallelTest, HitsBeyondTheBudgetWaitTheirTurnAndStream) {
  TempTree tree;
  std::string many;
  for (int i = 0; i < 3000; ++i) many += "key " + std::to_string(i) + " of a line with a hit\n";
  for (int i = 0; i < 12; ++i) tree.Write("f" + std::to_string(10 + i) + ".txt", many);
  WalkRequest request;
  request.needle = "key";
  request.tuning.blockBytes = 4096;
  request.tuning.bytesInFlight = 64 * 1024;
  WalkResult one = RunWalk(tree.Root(), WithThreads(request, 1));
  ASSERT_EQ(one.lines.size(), 12u * 3000u);
  for (int threads : {2, 8}) {
    WalkResult parallel =
        RunWalk(tree.Root(),
                WithThreads(request, threads, Slowing({"f10.txt"}, std::chrono::milliseconds(20))));
    ExpectSameWalk(one, parallel, std::to_string(threads) + " threads");
  }
}

// Every other file has hits, and those up to the 512th are slow: the files
// after the 512th are searched first, and none of them is kept.
TEST(WalkParallelTest, TheFirst512FilesWithHitsInWalkOrderAreKept) {
  TempTree tree;
  std::set<std::string> slow;
  for (int i = 0; i < 1100; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "f%04d.txt", i);
    bool hit = i % 2 == 1;
    tree.Write(name, hit ? "key\nno\nkey\n" : "no\n");
    if (hit && i < 1024) slow.insert(name);
  }
  for (bool oneHit : {false, true}) {
    WalkRequest request;
    request.needle = "key";
    request.options.oneHitPerFile = oneHit;
    WalkResult one = RunWalk(tree.Root(), WithThreads(request, 1));
    ASSERT_EQ(one.paths.size(), 512u);
    EXPECT_EQ(one.paths.back().substr(one.paths.back().size() - 9), "f1023.txt");
    WalkResult many =
        RunWalk(tree.Root(), WithThreads(request, 8, Slowing(slow, std::chrono::milliseconds(1))));
    ExpectSameWalk(one, many, oneHit ? "one hit per file" : "every hit");
    EXPECT_EQ(many.lines.size(), oneHit ? 512u : 1024u);
  }
}

// A tree whose files hold hits in many blocks: stopping at the n-th line
// gives at every n what the one-thread walk gives, the rest of the block
// that held that line included.
TEST(WalkParallelTest, AStopAtAnyLineGivesWhatTheOneThreadWalkGives) {
  TempTree tree;
  for (int f = 0; f < 8; ++f) {
    std::string text;
    for (int l = 0; l < 40; ++l) text += (l % 3 == 0 ? "key " : "none ") + std::to_string(l) + "\n";
    tree.Write((f % 2 ? "sub/" : "") + std::string("f") + std::to_string(f) + ".txt", text);
  }
  WalkRequest request;
  request.needle = "key";
  request.options.subfolders = 1;
  request.tuning.blockBytes = 23;
  const std::size_t total = RunWalk(tree.Root(), WithThreads(request, 1)).lines.size();
  ASSERT_EQ(total, 8u * 14u);
  for (std::size_t n = 1; n <= total; n += 5) {
    auto stopAt = [n](SearchState& state, const RecordedLine&) {
      if (state.hitCount.load() == static_cast<std::int32_t>(n)) state.stopRequested.store(1);
    };
    WalkResult one = RunWalk(tree.Root(), WithThreads(request, 1), stopAt);
    ASSERT_LT(one.lines.size(), total);
    for (int threads : {2, 8}) {
      WalkResult many =
          RunWalk(tree.Root(),
                  WithThreads(request, threads,
                              Slowing({"f0.txt", "f3.txt"}, std::chrono::milliseconds(2))),
                  stopAt);
      ExpectSameWalk(
          one, many,
          "stop at line " + std::to_string(n) + ", " + std::to_string(threads) + " threads");
    }
  }
}

bool IsStartOf(const std::vector<std::string>& part, const std::vector<std::string>& whole) {
  return part.size() <= whole.size() && std::equal(part.begin(), part.end(), whole.begin());
}

// A stop pressed at a random moment from another thread: what was committed
// is a start of the one-thread walk's output, the last progress text aside
// (it may count a file whose search the stop cut short).
TEST(WalkParallelTest, AStopAtARandomMomentGivesAStartOfTheOneThreadWalk) {
  std::mt19937 random(7);
  TempTree tree;
  std::vector<std::string> names = MakeRandomTree(tree, random, 80);
  WalkRequest request;
  request.needle = "key";
  request.options.subfolders = 1;
  request.tuning.blockBytes = 512;
  WalkResult one = RunWalk(tree.Root(), WithThreads(request, 1));
  for (int round = 0; round < 10; ++round) {
    auto after = std::chrono::microseconds(random() % 20000);
    std::thread stopper;
    auto prepare = [&](SearchState& state) {
      stopper = std::thread([&state, after] {
        std::this_thread::sleep_for(after);
        state.stopRequested.store(1);
      });
    };
    // The stopper may still sleep when the walk ends: it is joined while the
    // state it writes to lives.
    auto finish = [&](SearchState&) { stopper.join(); };
    WalkResult many = RunWalk(tree.Root(), WithThreads(request, 8, RandomDelays(random, names)), {},
                              prepare, finish);
    std::string what = "stop after " + std::to_string(after.count()) + " us";
    EXPECT_TRUE(IsStartOf(Texts(many), Texts(one))) << what;
    EXPECT_TRUE(IsStartOf(many.paths, one.paths)) << what;
    EXPECT_EQ(many.hitCount, static_cast<std::int32_t>(many.lines.size())) << what;
    std::vector<std::string> progress = many.progress;
    if (!progress.empty()) progress.pop_back();
    EXPECT_TRUE(IsStartOf(progress, one.progress)) << what;
  }
}

// A random tree of many folders: some deep, some empty, some wide, with dot
// folders, linked folders, capitals and long shared starts in the names;
// about `files` files, some with hits. The folders' paths (the start folder
// first) and the files' names are kept for the delays.
struct ManyFolders {
  std::vector<std::string> folders;
  std::vector<std::string> files;
};

ManyFolders MakeManyFolders(const TempTree& tree, std::mt19937& random, int folders, int files) {
  const std::vector<std::string> stems{"a", "B", "dir_0000", "DIR_0000", "Dir_000", ".hidden", "z"};
  ManyFolders made;
  std::vector<std::string> relative{""};
  for (int i = 0; i < folders; ++i) {
    // Most new folders go below one of the last few: deep branches.
    std::size_t parent =
        random() % 3 == 0
            ? random() % relative.size()
            : relative.size() - 1 - random() % std::min<std::size_t>(relative.size(), 4);
    std::string name = stems[random() % stems.size()] + std::to_string(random() % 40);
    std::string path = relative[parent] + name + "/";
    if (std::find(relative.begin(), relative.end(), path) != relative.end()) continue;
    tree.MakeFolder(path);
    relative.push_back(path);
    if (random() % 25 == 0) {
      // A linked folder is never entered: it would lead back up.
      EXPECT_EQ(symlink("..", tree.Path(path + "up").c_str()), 0);
    }
  }
  const std::vector<std::string> lines{"int key = 1;\n", "no hit here\n", "KEY and key\r\n",
                                       "value\n", "a key in the middle of it\n"};
  for (int i = 0; i < files; ++i) {
    const std::string& folder = relative[random() % relative.size()];
    std::string name = (random() % 2 ? "f" : "F") + std::to_string(random() % 500) +
                       (random() % 3 ? ".txt" : ".c");
    std::string text;
    for (int l = static_cast<int>(random() % 6); l > 0; --l) text += lines[random() % lines.size()];
    tree.Write(folder + name, text);
    made.files.push_back(name);
  }
  for (const std::string& folder : relative) {
    made.folders.push_back(folder.empty() ? tree.Root()
                                          : tree.Path(folder.substr(0, folder.size() - 1)));
  }
  return made;
}

// Slows the listings of about one folder in `every` by up to `most` ms.
Delay SlowListings(std::mt19937& random, const std::vector<std::string>& folders, int every,
                   int most) {
  std::set<std::string> slow;
  for (const std::string& folder : folders) {
    if (random() % every == 0) slow.insert(folder);
  }
  return Slowing(slow, std::chrono::milliseconds(1 + random() % most));
}

// Folders listed ahead on the searcher threads, some listings and files
// slowed, so that later folders are listed and their files searched first:
// the same output as the walk on one thread, for every kind of request.
TEST(WalkParallelTest, TreesOfManyFoldersListedAheadGiveWhatTheOneThreadWalkGives) {
  for (unsigned seed = 1; seed <= 6; ++seed) {
    std::mt19937 random(seed);
    TempTree tree;
    ManyFolders made = MakeManyFolders(tree, random, 200, 300);
    for (int r = 0; r < 3; ++r) {
      WalkRequest request = RandomRequest(random);
      request.options.subfolders = r != 2 || random() % 4 != 0;
      WalkResult one = RunWalk(tree.Root(), WithThreads(request, 1));
      for (int threads : {2, 8}) {
        WalkRequest many = WithThreads(request, threads, RandomDelays(random, made.files));
        many.tuning.beforeListing = SlowListings(random, made.folders, 8, 3);
        ExpectSameWalk(one, RunWalk(tree.Root(), many), Describe(request, threads, seed));
      }
    }
  }
}

// 600 folders with a hit each, the listings of some slowed: the walk keeps
// the first 512 in walk order, whichever folders were listed first.
TEST(WalkParallelTest, The512FilesKeptAreTheFirstInWalkOrderWhenFoldersAreListedAhead) {
  TempTree tree;
  std::vector<std::string> folders;
  for (int i = 0; i < 600; ++i) {
    std::string folder = "d" + std::to_string(i % 30) + "/e" + std::to_string(i);
    tree.Write(folder + "/f.txt", "key\n");
    folders.push_back(tree.Path(folder));
  }
  std::mt19937 random(11);
  WalkRequest request;
  request.needle = "key";
  request.options.subfolders = 1;
  WalkResult one = RunWalk(tree.Root(), WithThreads(request, 1));
  ASSERT_EQ(one.paths.size(), 512u);
  for (int threads : {2, 8}) {
    WalkRequest many = WithThreads(request, threads);
    many.tuning.beforeListing = SlowListings(random, folders, 10, 2);
    ExpectSameWalk(one, RunWalk(tree.Root(), many), std::to_string(threads) + " threads");
  }
}

// A stop at a random moment while folders are listed ahead, listings and
// files slowed: a start of the one-thread walk's output, as above.
TEST(WalkParallelTest, AStopAtARandomMomentWhileFoldersAreListedAheadGivesAStart) {
  std::mt19937 random(3);
  TempTree tree;
  ManyFolders made = MakeManyFolders(tree, random, 300, 400);
  WalkRequest request;
  request.needle = "key";
  request.options.subfolders = 1;
  request.tuning.blockBytes = 61;
  WalkResult one = RunWalk(tree.Root(), WithThreads(request, 1));
  ASSERT_GT(one.lines.size(), 100u);
  for (int round = 0; round < 12; ++round) {
    auto after = std::chrono::microseconds(random() % 30000);
    std::thread stopper;
    auto prepare = [&](SearchState& state) {
      stopper = std::thread([&state, after] {
        std::this_thread::sleep_for(after);
        state.stopRequested.store(1);
      });
    };
    auto finish = [&](SearchState&) { stopper.join(); };
    WalkRequest many = WithThreads(request, 8, RandomDelays(random, made.files));
    many.tuning.beforeListing = SlowListings(random, made.folders, 6, 3);
    WalkResult stopped = RunWalk(tree.Root(), many, {}, prepare, finish);
    std::string what = "stop after " + std::to_string(after.count()) + " us";
    EXPECT_TRUE(IsStartOf(Texts(stopped), Texts(one))) << what;
    EXPECT_TRUE(IsStartOf(stopped.paths, one.paths)) << what;
    EXPECT_EQ(stopped.hitCount, static_cast<std::int32_t>(stopped.lines.size())) << what;
    std::vector<std::string> progress = stopped.progress;
    if (!progress.empty()) progress.pop_back();
    EXPECT_TRUE(IsStartOf(progress, one.progress)) << what;
  }
}

// The bytes this process has read so far (rchar of /proc/self/io).
std::uint64_t BytesReadSoFar() {
  std::ifstream io("/proc/self/io");
  std::string key;
  std::uint64_t value = 0;
  while (io >> key >> value) {
    if (key == "rchar:") return value;
  }
  return 0;
}

// A sparse file of 50 GB with a hit at its start, between two small files:
// the file before it is committed while it is read, its first hit is
// committed while it is still read, and a stop then ends its search at the
// next block rather than after 50 GB.
// Under a low limit on open descriptors (files in flight each hold their
// folder's, every folder listed ahead its own) no folder and no file is
// passed over: the walk keeps its descriptors below the limit, and one that
// cannot open a folder or file for want of them waits until others are
// closed. Run in a child, whose limit alone is lowered.
TEST(WalkParallelTest, ALowLimitOnOpenDescriptorsLosesNoFolderAndNoFile) {
  TempTree tree;
  std::vector<std::string> folders{tree.Root()};
  std::vector<std::string> files;
  for (int top = 0; top < 30; ++top) {
    for (int sub = 0; sub < 10; ++sub) {
      std::string folder = "t" + std::to_string(top) + "/s" + std::to_string(sub) + "/";
      tree.MakeFolder(folder);
      folders.push_back(tree.Path(folder.substr(0, folder.size() - 1)));
      for (int f = 0; f < 3; ++f) {
        std::string name = "f" + std::to_string(f) + ".txt";
        // One file in three has a hit: fewer than 512 files with hits.
        tree.Write(folder + name, (f == 0 ? "a key in " : "none in ") + folder + name + "\n");
        files.push_back(name);
      }
    }
  }
  WalkRequest request;
  request.needle = "key";
  request.options.subfolders = true;
  const WalkResult one = RunWalk(tree.Root(), WithThreads(request, 1));
  ASSERT_EQ(one.hitCount, 300);
  for (rlim_t limit : {40, 64, 200}) {
    for (int threads : {4, 15}) {
      const std::string what =
          "limit " + std::to_string(limit) + ", " + std::to_string(threads) + " threads";
      EXPECT_TRUE(PassesInChild(
          [&] {
            rlimit old{};
            ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &old), 0);
            const rlimit low{limit, old.rlim_max};
            ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &low), 0);
            std::mt19937 random(static_cast<unsigned>(limit) + threads);
            // Slowed files keep many in flight; slowed listings keep
            // folders listed ahead open.
            WalkRequest many = WithThreads(request, threads, RandomDelays(random, files));
            many.tuning.beforeListing = SlowListings(random, folders, 6, 2);
            ExpectSameWalk(one, RunWalk(tree.Root(), many), what);
          },
          ChildUser::Same))
          << what;
    }
  }
}

TEST(WalkParallelTest, AStopEndsTheSearchOfAHugeFileAtItsNextBlock) {
  TempTree tree;
  tree.Write("a.txt", "key in a\n");
  std::string big = tree.Write("b.txt", "key in b\n");
  ASSERT_EQ(truncate(big.c_str(), 50ll << 30), 0);
  tree.Write("c.txt", "key in c\n");
  WalkRequest request;
  request.needle = "key";
  for (int threads : {1, 8}) {
    std::uint64_t before = BytesReadSoFar();
    WalkResult result = RunWalk(tree.Root(), WithThreads(request, threads),
                                [](SearchState& state, const RecordedLine& line) {
                                  if (line.text.find("in b") != std::string::npos) {
                                    state.stopRequested.store(1);
                                  }
                                });
    std::vector<std::string> texts;
    for (const RecordedLine& line : result.lines) texts.push_back(line.text);
    EXPECT_EQ(texts, (std::vector<std::string>{"a.txt[1]: key in a", "b.txt[1]: key in b"}))
        << threads << " threads";
    EXPECT_LT(BytesReadSoFar() - before, 1ull << 30) << threads << " threads";
  }
}

// The registry value "Threads" under the program's key.
TEST(WalkThreadsTest, TheRegistryValueThreadsIsADword) {
  StoreEnv env;
  const char* key = "SoftWare\\KOVA\\TALVE";
  EXPECT_EQ(ThreadsSetting(key), 0);  // no key
  struct Case {
    std::uint32_t type;
    std::string data;
    int threads;
  };
  const std::vector<Case> cases{{kRegTypeDword, std::string("\x03\0\0\0", 4), 3},
                                {kRegTypeDword, std::string("\x01\0\0\0", 4), 1},
                                {kRegTypeDword, std::string("\0\x01\0\0", 4), kMaxWalkThreads},
                                {kRegTypeDword, std::string("\x03\0", 2), 0},
                                {kRegBinary, std::string("\x03\0\0\0", 4), 0}};
  for (const Case& c : cases) {
    std::unique_ptr<RegistryKeyHandle> handle =
        OpenRegistryKey(RegistryRoot::CurrentUser, key, true);
    ASSERT_TRUE(handle);
    ASSERT_TRUE(
        handle->Set("Threads", c.type, c.data.data(), static_cast<std::uint32_t>(c.data.size())));
    EXPECT_EQ(ThreadsSetting(key), c.threads) << c.type << " " << c.data.size();
  }
}

TEST(WalkThreadsTest, OneThreadPerCoreUnlessSet) {
  SetWalkThreads(3);
  EXPECT_EQ(WalkThreads(), 3);
  SetWalkThreads(1000);
  EXPECT_EQ(WalkThreads(), kMaxWalkThreads);
  SetWalkThreads(0);
  EXPECT_EQ(WalkThreads(),
            std::clamp(static_cast<int>(std::thread::hardware_concurrency()), 1, kMaxWalkThreads));
}

}  // namespace
}  // namespace talve::test

namespace talve::test {
namespace {

// Everything a walk delivers and leaves in its results, for comparing walks.
struct WalkRecord : WalkSink {
  std::vector<std::string> hits;
  std::vector<std::string> paths;
  std::int32_t hitCount = 0;

  void OnHit(const Hit& hit, std::string_view displayName, std::string_view piece) override {
    hits.push_back(std::string(displayName) + "|" + std::to_string(hit.line) + "|" +
                   std::string(piece) + "|" + std::to_string(hit.matchStart) + "+" +
                   std::to_string(hit.matchLength) + "@" + std::to_string(hit.byteOffset));
  }
  void OnProgress(std::int32_t hitCount, std::int32_t foundCount) override {
    hits.push_back("progress " + std::to_string(hitCount) + "/" + std::to_string(foundCount));
  }
};

// One search on a tree of its own, started by path: no current folder.
WalkRecord SearchTree(const SearchRequest& request, const std::string& root,
                      RegexBinding* regex = nullptr) {
  static RegexBinding closed;
  auto results = std::make_unique<SearchResults>();
  StopFlag stop{0};
  WalkRecord record;
  WalkFolder(request, ListedFolder::Open(root), *results, stop, record, regex ? *regex : closed);
  for (std::int32_t i = 0; i < results->foundCount.load(); ++i) {
    record.paths.push_back(results->foundFiles[i].path);
  }
  record.hitCount = results->hitCount.load();
  return record;
}

SearchRequest RequestFor(const std::string& needle, CodePageKind codePage, SearchOptions options,
                         int threads, bool detect) {
  SearchRequest request;
  request.searchString = needle;
  request.filePatterns[0] = "*.*";
  request.patternCount = 1;
  request.options = options;
  request.codePage = codePage;
  request.threads = threads;
  request.detectEncoding = detect;
  return request;
}

// Two searches at once in one process, on two trees with different options,
// code pages, thread counts and encoding rules, each give exactly what they
// give alone; neither moves the current folder.
TEST(WalkConcurrencyTest, TwoSearchesAtOnceGiveWhatEachGivesAlone) {
  TempTree first;
  TempTree second;
  for (int i = 0; i < 150; ++i) {
    const std::string n = std::to_string(i);
    // UTF-8, folded: "ÄBC" is found by "äbc" in the UTF-8 code page only.
    first.Write("d" + std::to_string(i % 5) + "/f" + n + ".txt",
                "line " + n + "\nÄBC here\nnothing\näbc again " + n + "\n");
    // Shift_JIS: the trail byte of "\x83\x5c" is no backslash in CP932.
    second.Write("s" + n + ".txt", "\x83\x5c " + n + "\nplain \\ " + n + "\n");
  }
  const SearchRequest a = RequestFor("äbc", CodePageKind::Utf8, {0, 1, 0, 0, 0}, 4, true);
  const SearchRequest b = RequestFor("\\", CodePageKind::Cp932, {1, 0, 0, 0, 0}, 1, false);

  const std::string here = DriveTable::CurrentFolder();
  const WalkRecord aloneA = SearchTree(a, first.Root());
  const WalkRecord aloneB = SearchTree(b, second.Root());
  ASSERT_EQ(aloneA.hitCount, 300);
  ASSERT_EQ(aloneA.paths.size(), 150u);
  EXPECT_EQ(aloneA.paths[0].rfind(first.Root() + "/d0/", 0), 0u) << aloneA.paths[0];
  ASSERT_EQ(aloneB.hitCount, 150);  // the plain backslash lines only
  ASSERT_EQ(aloneB.paths.size(), 150u);
  // In the UTF-8 code page the trail bytes count too: the code page is the request's.
  EXPECT_EQ(
      SearchTree(RequestFor("\\", CodePageKind::Utf8, {1, 0, 0, 0, 0}, 1, false), second.Root())
          .hitCount,
      300);

  for (int round = 0; round < 5; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    WalkRecord atOnceA;
    WalkRecord atOnceB;
    std::thread other([&] { atOnceB = SearchTree(b, second.Root()); });
    atOnceA = SearchTree(a, first.Root());
    other.join();
    EXPECT_EQ(atOnceA.hits, aloneA.hits);
    EXPECT_EQ(atOnceA.paths, aloneA.paths);
    EXPECT_EQ(atOnceA.hitCount, aloneA.hitCount);
    EXPECT_EQ(atOnceB.hits, aloneB.hits);
    EXPECT_EQ(atOnceB.paths, aloneB.paths);
    EXPECT_EQ(atOnceB.hitCount, aloneB.hitCount);
  }
  EXPECT_EQ(DriveTable::CurrentFolder(), here);
}

// Two regular-expression searches at once, each with a binding of its own
// compiled with its own pattern and fuzzy mode: neither sees the other's.
TEST(WalkConcurrencyTest, TwoRegularExpressionSearchesAtOnceEachWithItsOwnBinding) {
  TempTree tree;
  for (int i = 0; i < 120; ++i) {
    tree.Write("d" + std::to_string(i % 4) + "/f" + std::to_string(i) + ".txt",
               "id-" + std::to_string(i) + " alpha\nbeta " + std::to_string(i * 7) + "\nALPHA\n");
  }
  RegexBinding first;
  RegexBinding second;
  if (!first.Open() || !second.Open()) GTEST_SKIP() << "the regular-expression library is missing";
  const SearchRequest a = RequestFor("id-[0-9]+ al", CodePageKind::Utf8, {1, 1, 0, 1, 0}, 3, true);
  SearchRequest b = RequestFor("beta [0-9]*7$", CodePageKind::Utf8, {1, 1, 0, 1, 0}, 2, true);
  ASSERT_NE(first.Compile(a.searchString.c_str(), a.codePage), 0);
  ASSERT_NE(second.Compile(b.searchString.c_str(), b.codePage), 0);

  const WalkRecord aloneA = SearchTree(a, tree.Root(), &first);
  const WalkRecord aloneB = SearchTree(b, tree.Root(), &second);
  ASSERT_EQ(aloneA.hitCount, 120);
  ASSERT_GT(aloneB.hitCount, 0);
  ASSERT_LT(aloneB.hitCount, 120);
  for (int round = 0; round < 5; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    WalkRecord atOnceA;
    WalkRecord atOnceB;
    std::thread other([&] { atOnceB = SearchTree(b, tree.Root(), &second); });
    atOnceA = SearchTree(a, tree.Root(), &first);
    other.join();
    EXPECT_EQ(atOnceA.hits, aloneA.hits);
    EXPECT_EQ(atOnceB.hits, aloneB.hits);
    EXPECT_EQ(atOnceA.paths, aloneA.paths);
    EXPECT_EQ(atOnceB.paths, aloneB.paths);
  }
}

// The printer's lines made from the pieces on the walk's thread, or made by
// the threads that search (a sink that takes lines), with their hits.
struct PrintedRecord : WalkSink {
  explicit PrintedRecord(bool takesLines) : takesLines(takesLines) {}
  bool TakesLines() const override { return takesLines; }
  void OnHit(const Hit& hit, std::string_view displayName, std::string_view piece) override {
    Hit marked = hit;
    OnLine(marked, printer.MarkedResultLine(marked, displayName, piece));
  }
  void OnLine(const Hit& hit, std::string_view line) override {
    lines.push_back(std::string(line) + " #" + std::to_string(hit.file) + ":" +
                    std::to_string(hit.line) + " " + std::to_string(hit.matchStart) + "+" +
                    std::to_string(hit.matchLength) + "@" + std::to_string(hit.byteOffset) +
                    " shown " + std::to_string(hit.shownStart) + "+" +
                    std::to_string(hit.shownLength));
  }
  void OnProgress(std::int32_t, std::int32_t) override {}

  const bool takesLines;
  const ResultPrinter printer;
  std::vector<std::string> lines;
};

// Lines made where the hits are found are the printer's, byte for byte: names
// with and without subfolders, files in other encodings shown converted, NUL
// bytes, line ends, lines cut at the limit, binary hits, on one thread or many.
TEST(WalkParallelTest, LinesMadeWhereHitsAreFoundAreThePrintersLines) {
  using namespace std::string_literals;
  TempTree tree;
  for (int i = 0; i < 40; ++i) {
    const std::string n = std::to_string(i);
    tree.Write("d" + std::to_string(i % 3) + "/plain" + n + ".txt",
               "no\nkey " + n + "\r\nKEY\0with a NUL\nlast key without an end"s);
    tree.Write("d" + std::to_string(i % 2) + "/sjis" + n + ".txt",
               "\x93\xfa\x96\x7b\x8c\xea key " + n + "\n");
  }
  tree.Write("long.txt", std::string(1500, 'x') + " key\n" + "key " + std::string(3000, 'y'));
  tree.Write("wide.txt", "\xff\xfek\0e\0y\0 \0\xe5\x65\n\0"s);
  for (int subfolders : {0, 1}) {
    for (int binary : {0, 1}) {
      SearchOptions options{};
      options.subfolders = subfolders;
      options.binary = binary;
      for (int threads : {1, 4}) {
        const SearchRequest request = RequestFor("key", CodePageKind::Utf8, options, threads, true);
        static RegexBinding closed;
        std::vector<std::string> seen[2];
        for (bool takesLines : {false, true}) {
          auto results = std::make_unique<SearchResults>();
          StopFlag stop{0};
          PrintedRecord record(takesLines);
          WalkFolder(request, ListedFolder::Open(tree.Root()), *results, stop, record, closed);
          seen[takesLines] = std::move(record.lines);
        }
        const std::string what = "subfolders " + std::to_string(subfolders) + ", binary " +
                                 std::to_string(binary) + ", " + std::to_string(threads) +
                                 " threads";
        EXPECT_EQ(seen[1], seen[0]) << what;
        // Three lines in each plain file, one in each Shift_JIS one, two in
        // long.txt (its second line's first piece), one in wide.txt; in binary
        // every file but wide.txt once.
        const std::size_t expected = subfolders ? (binary ? 81u : 163u) : (binary ? 1u : 3u);
        EXPECT_EQ(seen[0].size(), expected) << what;
      }
    }
  }
}

}  // namespace
}  // namespace talve::test
