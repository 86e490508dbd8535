/*
 * Checks how folders are listed: which names a wildcard pattern takes, in what order they come and
 * what is recorded about each. ListFolder gives full records, while ListEntries and
 * ListWholeFolder fill a FolderEntries with names and kinds only, so several tests run two of them
 * over one folder and compare them index by index. That works because the listings share one name
 * order, which is checked against a plain reference comparison. Matching depends on the code page
 * of the process, so tests that switch it to CP932 go back to UTF-8 at their end. The last tests
 * cover single entries, the read-only flag and kernel file systems.
 */
#include "listing.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "codepage.h"
#include "support/child_process.h"
#include "support/temp_tree.h"

namespace talve {
namespace {

struct WildcardCase {
  const char* pattern;
  std::string name;
  bool expected;
};

// A pattern must cover the whole name, so \"*.txt\" refuses \"a.txt.bak\". The one exception is a
// final \".*\", which may also stand for nothing: \"abc.*\" takes \"abc\" and \"abc.d\" but not
// \"abcd\", where something other than a dot follows.
TEST(WildcardMatchTest, Table) {
  SetCodePage(CodePageKind::Utf8);
  const std::vector<WildcardCase> cases = {
      {"*.*", "Makefile", true},
      {"*.*", ".", true},
      {"*", "..", true},
      {"*.txt", "a.TXT", true},
      {"*.TXT", "a.txt", true},
      {"*.txt", "a.txt.bak", false},
      {"*.txt", "txt", false},
      {"a?c", "abc", true},
      {"a?c", "ac", false},
      {"a?c",
       "a\xE3\x81\x82"
       "c",
       true},  // ? is one character, not one byte
      {"a??c",
       "a\xE3\x81\x82"
       "c",
       false},
      {"*a*b*", "xxaxxbxx", true},
      {"*a*b", "xxaxxbxx", false},
      {"abc.*", "abc", true},  // ".*" also lists names without a dot
      {"abc.*", "abc.d", true},
      {"abc.*", "abcd", false},
      {"a*.*", "abc", true},
      {"*.c*", "x", false},
      {"", "", true},
      {"", "a", false},
      {"\xC3\x89*", "\xC3\xA9x", false},  // only ASCII letters fold
      {"*\xFF", "a\xFF", true},           // raw bytes that are no UTF-8
  };
  for (const WildcardCase& c : cases) {
    EXPECT_EQ(WildcardMatch(c.pattern, c.name), c.expected)
        << "pattern \"" << c.pattern << "\" name \"" << c.name << "\"";
  }
}

// In CP932 the second byte of a character can equal an ASCII letter or a backslash. A star must
// step over whole characters: against the bytes 0x83 0x41 it can take both or none, so no lone
// \"A\" is left for \"*A\" to match. With a real \"a\" after them the pattern matches, letter case
// ignored.
TEST(WildcardMatchTest, NeverMatchesIntoADoubleByteCharacter) {
  SetCodePage(CodePageKind::Cp932);
  EXPECT_FALSE(WildcardMatch("*A", "\x83\x41"));  // ア ends in the byte "A"
  EXPECT_TRUE(WildcardMatch("*A",
                            "\x83\x41"
                            "a"));
  EXPECT_FALSE(WildcardMatch("*\\*", "\x83\x5C.txt"));  // ソ holds a backslash
  EXPECT_TRUE(WildcardMatch("?.txt", "\x83\x5C.txt"));
  // The bytes 0x41 and 0x61 differ just as \"A\" and \"a\" do. Folding them behind a lead byte
  // would make two different katakana equal.
  EXPECT_FALSE(WildcardMatch("\x83\x61", "\x83\x41"));  // its trail byte is no letter
  EXPECT_FALSE(WildcardMatch("\x83\x41", "\x83\x61"));
  EXPECT_TRUE(WildcardMatch("\x83\x41*.TXT", "\x83\x41\x83\x43.txt"));  // ア*.TXT, アイ.txt
  EXPECT_TRUE(WildcardMatch("?\x83\x41", "A\x83\x41"));
  SetCodePage(CodePageKind::Utf8);
}

std::vector<std::string> Names(const std::vector<FindRecord>& records) {
  std::vector<std::string> names;
  for (const FindRecord& record : records) names.push_back(record.name);
  return names;
}

// The result points into the caller's vector, so it holds only while that vector lives unchanged.
// It is null when the name is not listed.
const FindRecord* Find(const std::vector<FindRecord>& records, const std::string& name) {
  for (const FindRecord& record : records) {
    if (record.name == name) return &record;
  }
  return nullptr;
}

TEST(ListFolderTest, ListsEveryNameInNameOrder) {
  test::TempTree tree;
  for (const char* name : {"b.txt", "B.txt", "a.TXT", "_x", "C", ".hidden", "\xFF\xFE.txt"}) {
    tree.Write(name, "x");
  }
  tree.MakeFolder("sub");
  std::vector<FindRecord> all = ListFolder("*.*", tree.Root());
  // Letters compare as lower case, which puts \"_\" (0x5F) before \"a\" (0x61) although it comes
  // after \"A\" (0x41). \"B.txt\" and \"b.txt\" are then equal and their bytes decide, capital
  // first. Bytes compare as unsigned, so 0xFF comes last.
  std::vector<std::string> expected = {".",     "..",    ".hidden", "_x",  "a.TXT",
                                       "B.txt", "b.txt", "C",       "sub", "\xFF\xFE.txt"};
  EXPECT_EQ(Names(all), expected);

  EXPECT_EQ(Names(ListFolder("*.txt", tree.Root())),
            (std::vector<std::string>{"a.TXT", "B.txt", "b.txt", "\xFF\xFE.txt"}));
  EXPECT_TRUE(ListFolder("*.none", tree.Root()).empty());
  EXPECT_TRUE(ListFolder("*", tree.Path("missing")).empty());
  EXPECT_TRUE(ListFolder("*", tree.Path("b.txt")).empty());  // a file is no folder

  test::ScopedChdir inside(tree.Root());
  EXPECT_EQ(Names(ListFolder("s*")), (std::vector<std::string>{"sub"}));  // the current folder
}

// The request lowers a mask before the listing sees it; a katakana pattern
// must still list its names.
TEST(ListFolderTest, Cp932KatakanaMaskListsItsNames) {
  test::TempTree tree;
  for (const char* name : {"\x83\x41\x83\x43.txt", "\x83\x41.TXT", "\x83\x43.txt",
                           "\x83\x61.txt"}) {  // アイ.txt, ア.TXT, イ.txt, ャ.txt
    tree.Write(name, "x");
  }
  SetCodePage(CodePageKind::Cp932);
  std::string pattern = "\x83\x41*";  // ア*
  // Lowering must leave the trail byte 0x41 alone. Were it turned into 0x61, the mask would list
  // the name that starts with 0x83 0x61 and miss the two expected here.
  LowerAscii(pattern);
  EXPECT_EQ(Names(ListFolder(pattern, tree.Root())),
            (std::vector<std::string>{"\x83\x41.TXT", "\x83\x41\x83\x43.txt"}));
  SetCodePage(CodePageKind::Utf8);
}

TEST(ListFolderTest, RecordsCarryTypeSizeAndTimes) {
  test::TempTree tree;
  std::string file = tree.Write("file.txt", "12345");
  tree.Write(".dot", "");
  tree.MakeFolder("folder");
  ASSERT_EQ(mkfifo(tree.Path("fifo").c_str(), 0644), 0);
  ASSERT_EQ(symlink("file.txt", tree.Path("link").c_str()), 0);
  ASSERT_EQ(symlink("folder", tree.Path("folderlink").c_str()), 0);
  ASSERT_EQ(symlink("nowhere", tree.Path("broken").c_str()), 0);
  // utimensat takes the access time first and the modification time second. The two differ in
  // seconds and nanoseconds, so swapped or shortened fields would show.
  struct timespec times[2] = {{1000000000, 123456789}, {1200000000, 987654321}};
  ASSERT_EQ(utimensat(AT_FDCWD, file.c_str(), times, 0), 0);

  std::vector<FindRecord> records = ListFolder("*", tree.Root());
  struct Expect {
    const char* name;
    std::uint32_t attributes;
  };
  // Compared as whole values, so an extra flag fails as well as a missing one. A link carries the
  // kind of its target plus the link flag. A broken link has no target to ask and counts as a
  // system entry, as the fifo does.
  const std::vector<Expect> expected = {
      {"file.txt", kAttrRegularFile},
      {".dot", kAttrRegularFile | kAttrHidden},
      {"folder", kAttrFolder},
      {"fifo", kAttrSystem},
      {"link", kAttrRegularFile | kAttrLink},
      {"folderlink", kAttrFolder | kAttrLink},
      {"broken", kAttrSystem | kAttrLink},
      {".", kAttrFolder | kAttrHidden},
  };
  for (const Expect& e : expected) {
    const FindRecord* record = Find(records, e.name);
    ASSERT_NE(record, nullptr) << e.name;
    EXPECT_EQ(record->attributes, e.attributes) << e.name;
  }
  const FindRecord* plain = Find(records, "file.txt");
  EXPECT_EQ(plain->size, 5u);
  EXPECT_EQ(plain->accessTime, (FileTime{1000000000, 123456789}));
  EXPECT_EQ(plain->writeTime, (FileTime{1200000000, 987654321}));
  // The kernel sets the change time itself and the test cannot choose it, so it is only checked to
  // be filled in.
  EXPECT_NE(plain->changeTime.seconds, 0);
  struct stat info;
  // The path is the plain file, so its inode serves below to show that the link was resolved to
  // it.
  ASSERT_EQ(stat(file.c_str(), &info), 0);
  EXPECT_EQ(plain->inode, info.st_ino);
  EXPECT_EQ(plain->device, info.st_dev);
  // The link reports what it points to.
  const FindRecord* link = Find(records, "link");
  EXPECT_EQ(link->size, 5u);
  EXPECT_EQ(link->inode, info.st_ino);
}

// The walk's listing keeps names and kinds only; both agree with the records.
TEST(ListEntriesTest, NamesAndKindsAgreeWithTheRecords) {
  test::TempTree tree;
  tree.Write("file.txt", "12345");
  tree.Write(".dot", "");
  tree.Write("B.txt", "");
  tree.MakeFolder("folder");
  ASSERT_EQ(mkfifo(tree.Path("fifo").c_str(), 0644), 0);
  ASSERT_EQ(symlink("file.txt", tree.Path("link").c_str()), 0);
  ASSERT_EQ(symlink("folder", tree.Path("folderlink").c_str()), 0);
  ASSERT_EQ(symlink("nowhere", tree.Path("broken").c_str()), 0);
  for (const char* pattern : {"*", "*.txt", "f*"}) {
    std::vector<FindRecord> records = ListFolder(pattern, tree.Root());
    FolderEntries entries = ListEntries(pattern, tree.Root());
    ASSERT_EQ(entries.Count(), records.size()) << pattern;
    for (std::size_t i = 0; i < records.size(); ++i) {
      EXPECT_EQ(entries.NameView(i), records[i].name) << pattern;
      EXPECT_EQ(std::string(entries.Name(i)), records[i].name) << pattern;
      // The entries hold no hidden or read-only flag, so these are masked out of the record.
      // Otherwise \".dot\", hidden in its record, would differ.
      EXPECT_EQ(entries.Attributes(i),
                records[i].attributes & (kAttrFolder | kAttrRegularFile | kAttrSystem | kAttrLink))
          << records[i].name;
    }
  }
  EXPECT_TRUE(ListEntries("*", tree.Path("missing")).Empty());
}

// Names of up to 255 bytes fill several storage chunks; every byte stays, and
// keeping the folders keeps their order.
TEST(ListEntriesTest, ManyLongNamesKeepTheirBytesAndOrder) {
  test::TempTree tree;
  std::vector<std::string> names;
  for (int i = 0; i < 700; ++i) {
    // Six digits and 249 letters make 255 bytes, the longest name common Linux file systems take.
    // The other names have 106. As the number has six digits throughout and rises with i, the
    // order of creation is also the name order, and the list can serve as the expected result.
    std::string name = std::to_string(100000 + i) + std::string(i % 3 == 0 ? 249 : 100, 'n');
    // The last byte runs from 0x80 to 0xE3, so a name that lost its end or was converted would not
    // compare equal.
    name.back() = static_cast<char>(0x80 + i % 100);  // raw bytes, no UTF-8
    names.push_back(name);
    if (i % 7 == 0) {
      tree.MakeFolder(name);
    } else {
      tree.Write(name, "");
    }
  }
  // The pattern also keeps \".\" and \"..\" out, which would shift the indexes.
  FolderEntries entries = ListEntries("1*", tree.Root());
  ASSERT_EQ(entries.Count(), names.size());
  std::vector<std::string> folders;
  for (std::size_t i = 0; i < names.size(); ++i) {
    EXPECT_EQ(entries.NameView(i), names[i]) << i;
    if (i % 7 == 0) folders.push_back(names[i]);
  }
  entries.KeepOnly(kAttrFolder);
  ASSERT_EQ(entries.Count(), folders.size());
  for (std::size_t i = 0; i < folders.size(); ++i) {
    EXPECT_EQ(entries.NameView(i), folders[i]);
    EXPECT_EQ(entries.Attributes(i), kAttrFolder);
  }
}

// The name order spelled out: ASCII letter case ignored, then the shorter
// name first, then bytes.
bool ReferenceNameOrder(const std::string& a, const std::string& b) {
  // Takes an unsigned char, so that bytes above 0x7F come after the letters and not before them as
  // negative numbers.
  auto lower = [](unsigned char c) { return c >= 'A' && c <= 'Z' ? c + 32 : c; };
  for (std::size_t i = 0; i < std::min(a.size(), b.size()); ++i) {
    int x = lower(static_cast<unsigned char>(a[i]));
    int y = lower(static_cast<unsigned char>(b[i]));
    if (x != y) return x < y;
  }
  // Reached when one name begins the other with case ignored, so \"a\" comes before \"Ab\".
  if (a.size() != b.size()) return a.size() < b.size();
  // Now the names differ in letter case at most, and the bytes put \"XX\" before \"Xx\", \"xX\"
  // and \"xx\".
  return a < b;
}

// Names that share long starts, differ in letter case only, begin one
// another and hold bytes above 0x7F: the sort's keys decide as the rule does.
TEST(ListEntriesTest, TheSortKeepsTheNameOrderRule) {
  std::mt19937 random(5);
  const std::vector<std::string> starts{"file_0000", "FILE_0000",         "File_000", "a",  "A",
                                        "_",         "\xC3\xA9t\xC3\xA9", "\xFF",     "Zz", "z"};
  const std::string letters = "aAbB0_.~\x80\xE3";
  // A set drops duplicates. With distinct names the rule leaves a single right order, and the
  // results can be compared one by one.
  std::set<std::string> names{"x",        "X",        "xx",        "xX",        "Xx",      "XX",
                              "abcdefgh", "ABCDEFGH", "abcdefghi", "ABCDEFGHi", "abcdefgH"};
  // Names alike in their first 8 or 16 bytes, or more, ending there or after.
  names.insert({"abcdefghABCDEFGH", "abcdefghabcdefgh", "abcdefghabcdefghi", "ABCDEFGHabcdefghI"});
  while (names.size() < 500) {
    // These names share their first 24 bytes, so a comparison of the first 8 or 16 cannot tell
    // them apart.
    std::string name = "a_long_shared_Beginning_";
    for (int i = static_cast<int>(random() % 12); i > 0; --i)
      name += letters[random() % letters.size()];
    names.insert(name);
  }
  while (names.size() < 3000) {
    std::string name = starts[random() % starts.size()];
    for (int i = static_cast<int>(random() % 12); i > 0; --i)
      name += letters[random() % letters.size()];
    names.insert(name);
  }
  std::vector<std::string> expected(names.begin(), names.end());
  // The set hands its names out in byte order. Shuffling them keeps the sort from starting with
  // names that are nearly in place.
  std::shuffle(expected.begin(), expected.end(), random);
  FolderEntries entries;
  for (const std::string& name : expected) entries.Add(name, kAttrRegularFile);
  entries.Sort();
  std::sort(expected.begin(), expected.end(), ReferenceNameOrder);
  ASSERT_EQ(entries.Count(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    ASSERT_EQ(entries.NameView(i), expected[i]) << "at " << i;
    ASSERT_EQ(std::string(entries.Name(i)), expected[i]) << "at " << i;
  }
}

// One listing of the whole folder gives what a listing with "*" gives, "."
// and ".." aside; a link is looked through only where it is asked for.
TEST(ListEntriesTest, AWholeListingGivesTheNamesAndKindsOfAPatternListing) {
  test::TempTree tree;
  for (int i = 0; i < 300; ++i) tree.Write("f" + std::to_string(i) + (i % 3 ? ".txt" : ".C"), "");
  tree.Write(".dot", "");
  tree.MakeFolder("Folder");
  tree.MakeFolder(".git");
  ASSERT_EQ(mkfifo(tree.Path("fifo").c_str(), 0644), 0);
  ASSERT_EQ(symlink("f1.txt", tree.Path("link.txt").c_str()), 0);
  ASSERT_EQ(symlink("Folder", tree.Path("folderlink").c_str()), 0);
  ASSERT_EQ(symlink("nowhere", tree.Path("broken.txt").c_str()), 0);
  FolderEntries pattern = ListEntries("*", tree.Root(), DotEntries::kLeftOut);
  int fd = open(tree.Root().c_str(), O_RDONLY | O_DIRECTORY);
  ASSERT_GE(fd, 0);
  FolderEntries whole;
  // The callback is asked by name whether a link is to be looked through. Here it agrees to each
  // one, which should give the same kinds as the pattern listing.
  ASSERT_TRUE(ListWholeFolder(fd, whole, [](std::string_view) { return true; }));
  // The same descriptor is listed twice, so its position goes back to the start of the folder
  // first.
  ASSERT_EQ(lseek(fd, 0, SEEK_SET), 0);
  FolderEntries linksAsLinks;
  ASSERT_TRUE(ListWholeFolder(fd, linksAsLinks,
                              [](std::string_view name) { return name != "folderlink"; }));
  close(fd);
  ASSERT_EQ(whole.Count(), pattern.Count());
  ASSERT_EQ(linksAsLinks.Count(), pattern.Count());
  for (std::size_t i = 0; i < pattern.Count(); ++i) {
    EXPECT_EQ(whole.NameView(i), pattern.NameView(i)) << i;
    EXPECT_EQ(whole.Attributes(i), pattern.Attributes(i)) << pattern.Name(i);
    EXPECT_EQ(linksAsLinks.NameView(i), pattern.NameView(i)) << i;
    // The link that was not looked through shows as a link alone, without the kind of its target.
    // The other links keep both flags.
    std::uint32_t kind = pattern.NameView(i) == "folderlink" ? kAttrLink : pattern.Attributes(i);
    EXPECT_EQ(linksAsLinks.Attributes(i), kind) << pattern.Name(i);
  }
  FolderEntries none;
  // A bad descriptor makes the listing fail and leaves the result empty, even with no callback
  // given.
  EXPECT_FALSE(ListWholeFolder(-1, none, {}));
  EXPECT_TRUE(none.Empty());
}

TEST(ListFolderTest, ReadOnlyMeansTheUserMayNotWrite) {
  test::TempTree tree;
  std::string locked = tree.Write("locked", "x");
  tree.Write("open", "x");
  // Mode 0444 takes the write permission from the owner too, so the flag has to appear whoever
  // owns the file.
  ASSERT_EQ(chmod(locked.c_str(), 0444), 0);
  // As root the check runs as an unprivileged user: root may write any file.
  test::ShareWithUnprivilegedChild(tree.Root());
  EXPECT_TRUE(test::PassesInChild(
      [&] {
        FindRecord record;
        ASSERT_TRUE(StatEntry(tree.Root(), "open", record));
        EXPECT_EQ(record.attributes & kAttrReadOnly, 0u);
        ASSERT_TRUE(StatEntry(tree.Root(), "locked", record));
        EXPECT_EQ(record.attributes & kAttrReadOnly, kAttrReadOnly);
      },
      test::ChildUser::Unprivileged));
}

TEST(StatEntryTest, FindsOneNameOrNone) {
  test::TempTree tree;
  tree.Write("sub/a.txt", "abc");
  FindRecord record;
  ASSERT_TRUE(StatEntry(tree.Path("sub"), "a.txt", record));
  EXPECT_EQ(record.name, "a.txt");
  EXPECT_EQ(record.size, 3u);
  EXPECT_FALSE(StatEntry(tree.Path("sub"), "b.txt", record));
  // The file exists under this path, so the refusal comes from the slash in the name.
  EXPECT_FALSE(StatEntry(tree.Root(), "sub/a.txt", record));  // a bare name only
  EXPECT_FALSE(StatEntry(tree.Root(), "", record));
  test::ScopedChdir inside(tree.Path("sub"));
  ASSERT_TRUE(StatEntry(".", "a.txt", record));  // the current folder
  EXPECT_EQ(record.size, 3u);
  EXPECT_FALSE(StatEntry(".", "b.txt", record));
}

TEST(PseudoFileSystemTest, KernelTreesAreRecognised) {
  test::TempTree tree;
  EXPECT_FALSE(IsPseudoFileSystemFolder(tree.Root()));
  EXPECT_FALSE(IsPseudoFileSystemFolder(tree.Path("missing")));
  EXPECT_FALSE(IsPseudoFileSystemFolder("/"));
  for (const char* folder : {"/proc", "/sys", "/dev"}) {
    // A container or a small system may lack one of these trees, and a missing one is passed over.
    if (access(folder, F_OK) != 0) continue;
    EXPECT_TRUE(IsPseudoFileSystemFolder(folder)) << folder;
  }
  // The same on open descriptors: a file of the tree, then kernel files.
  int own = open(tree.Write("f.txt", "x").c_str(), O_RDONLY);
  ASSERT_GE(own, 0);
  EXPECT_FALSE(IsOnPseudoFileSystem(own));
  close(own);
  for (const char* path : {"/proc/self/status", "/proc", "/dev/null"}) {
    // O_NONBLOCK keeps the open from waiting on a special file.
    int fd = open(path, O_RDONLY | O_NONBLOCK);
    if (fd < 0) continue;
    EXPECT_TRUE(IsOnPseudoFileSystem(fd)) << path;
    close(fd);
  }
  EXPECT_FALSE(IsOnPseudoFileSystem(-1));
  // Only where something is mounted can a walk reach another file system.
  std::vector<std::string> mounts;
  ASSERT_TRUE(ReadMountPoints(mounts));
  EXPECT_NE(std::find(mounts.begin(), mounts.end(), "/"), mounts.end());
  // The root is expected on any system, but /proc only where it is really mounted, which the entry
  // \"self\" shows.
  if (access("/proc/self", F_OK) == 0) {
    EXPECT_NE(std::find(mounts.begin(), mounts.end(), "/proc"), mounts.end());
  }
}

}  // namespace
}  // namespace talve
