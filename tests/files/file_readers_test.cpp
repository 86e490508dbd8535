/*
 * Checks how files are read, as raw blocks through BinaryReader and as pieces of text through
 * TextReader. A piece ends after a line feed, at 2047 bytes or at the end of the file, and the cut
 * at 2047 moves back where it would split a character of the current code page. Most text tests
 * write a file, collect its pieces through two small helpers and compare them with a table or with
 * an independent reference. The code page is shared by the whole process, so tests that change it
 * set UTF-8 again at their end. The last tests cover which files open, who owns a descriptor and
 * how read errors show.
 */
#include "file_readers.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "codepage.h"
#include "support/reference_pieces.h"
#include "support/repeat_text.h"
#include "support/temp_tree.h"

namespace talve {
namespace {

// Reads until the reader returns 0 for the end or a negative value for an error. Both leave the
// loop, so a failing reader is reported once and cannot keep the test running for ever. The checks
// are EXPECT and not ASSERT because a fatal assertion needs a function that returns void.
std::vector<std::string> Pieces(TextReader& reader) {
  std::vector<std::string> pieces;
  char piece[kPieceCapacity];
  while (true) {
    ssize_t length = reader.ReadPiece(piece);
    EXPECT_GE(length, 0);
    if (length <= 0) break;
    EXPECT_LE(length, 2047);
    EXPECT_EQ(piece[length], '\0');
    // The length is passed on explicitly, since a piece may hold NUL bytes and would be cut at the
    // first of them if it were taken as a C string.
    pieces.emplace_back(piece, static_cast<std::size_t>(length));
  }
  return pieces;
}

// A failed open is reported with the path, and the reading still goes on, because the caller needs
// a value to compare.
std::vector<std::string> PiecesOf(const std::string& path) {
  TextReader reader;
  EXPECT_TRUE(reader.Open(path)) << path;
  return Pieces(reader);
}

struct PieceCase {
  const char* what;
  std::string content;
  std::vector<std::string> expected;
};

// A line feed counts towards the 2047 bytes. After exactly 2047 bytes it no longer fits and
// becomes a piece of its own, while 2046 bytes and the line feed stay together. The 5000-byte line
// gives 2047 + 2047 + 906 bytes, the last with its line feed.
TEST(TextReaderTest, PiecesKeepEveryByte) {
  const std::string x2047(2047, 'x');
  const std::vector<PieceCase> cases = {
      {"empty file", "", {}},
      {"two lines", "one\ntwo\n", {"one\n", "two\n"}},
      {"no final line feed", "one\ntwo", {"one\n", "two"}},
      {"CR LF kept", "a\r\nb\r\n", {"a\r\n", "b\r\n"}},
      {"lone CR is no line end", "a\rb\n", {"a\rb\n"}},
      {"0x1A is ordinary",
       "a\x1A"
       "b\nc\n",
       {"a\x1A"
        "b\n",
        "c\n"}},
      {"NUL kept", std::string("a\0b\n\0", 5), {std::string("a\0b\n", 4), std::string("\0", 1)}},
      {"empty lines", "\n\n", {"\n", "\n"}},
      {"exactly 2047 then LF", x2047 + "\n", {x2047, "\n"}},
      {"2046 and LF fits", std::string(2046, 'y') + "\n", {std::string(2046, 'y') + "\n"}},
      {"long line split",
       std::string(5000, 'z') + "\nend",
       {std::string(2047, 'z'), std::string(2047, 'z'), std::string(906, 'z') + "\n", "end"}},
  };
  test::TempTree tree;
  for (const PieceCase& c : cases) {
    std::string path = tree.Write("case.txt", c.content);
    EXPECT_EQ(PiecesOf(path), c.expected) << c.what;
  }
}

// fgets into a 2048-byte buffer is the oracle (for text without NUL bytes),
// over several read-ahead blocks so that pieces straddle the block edges.
TEST(TextReaderTest, MatchesFgetsAcrossBlocks) {
  // The fixed seed gives the same content on each run, so a failure can be repeated. About one
  // line in five may be up to 5999 bytes long and so be split, the rest stay below 90 bytes.
  std::mt19937 random(7);
  std::string content;
  while (content.size() < 300000) {
    std::size_t length = random() % 5 == 0 ? random() % 6000 : random() % 90;
    for (std::size_t i = 0; i < length; ++i) content += static_cast<char>('a' + random() % 26);
    content += random() % 4 == 0 ? "\r\n" : "\n";
  }
  // The last line has no line feed, so the end of the file has to close the final piece.
  content += "tail";
  test::TempTree tree;
  std::string path = tree.Write("big.txt", content);

  std::vector<std::string> expected;
  FILE* file = std::fopen(path.c_str(), "rb");
  ASSERT_NE(file, nullptr);
  // fgets keeps one byte for the terminator, so this size makes it cut at 2047 bytes like the
  // reader.
  char buffer[2048];
  while (std::fgets(buffer, sizeof buffer, file)) expected.emplace_back(buffer);
  std::fclose(file);

  std::vector<std::string> pieces = PiecesOf(path);
  // The sizes must agree before the loop, which indexes both lists by the same number.
  ASSERT_EQ(pieces.size(), expected.size());
  for (std::size_t i = 0; i < pieces.size(); ++i) {
    ASSERT_EQ(pieces[i], expected[i]) << "piece " << i;
  }
}

struct CutCase {
  const char* what;
  CodePageKind codePage;
  std::string content;
  std::vector<std::string> expected;
};

// The 2047-byte cut moves back to the last character boundary, characters
// counted from the piece's start; a line feed or the end comes first.
TEST(TextReaderTest, PiecesNeverEndInsideACharacter) {
  // The fillers put a character right across the limit. In the double-byte run 1023 characters
  // take 2046 bytes and the next would need byte 2048, so 77 of the 1100 remain. In the three-byte
  // run 1 + 682 * 3 is exactly 2047, so nothing moves back and 18 of the 700 remain.
  const std::string x2044(2044, 'x'), x2045(2045, 'x'), x2046(2046, 'x');
  const std::vector<CutCase> cases = {
      {"CP932 ソ after 2046 bytes",
       CodePageKind::Cp932,
       x2046 + "\x83\x5C"
               "tail",
       {x2046,
        "\x83\x5C"
        "tail"}},
      {"CP932 lead byte before a line feed is a byte of its own",
       CodePageKind::Cp932,
       x2046 + "\x83\n",
       {x2046 + "\x83", "\n"}},
      {"CP932 lead byte at the end", CodePageKind::Cp932, x2046 + "\x83", {x2046 + "\x83"}},
      {"CP932 double-byte run from the start",
       CodePageKind::Cp932,
       Repeat("\x83\x5C", 1100),
       {Repeat("\x83\x5C", 1023), Repeat("\x83\x5C", 77)}},
      {"EUC-JP 唖あ after 2046 bytes",
       CodePageKind::EucJp,
       x2046 + "\xB0\xA2\xA4\xA2\n",
       {x2046, "\xB0\xA2\xA4\xA2\n"}},
      {"EUC-JP three-byte character after 2045 bytes",
       CodePageKind::EucJp,
       x2045 + "\x8F\xB0\xA1!",
       {x2045, "\x8F\xB0\xA1!"}},
      {"UTF-8 four-byte character after 2045 bytes",
       CodePageKind::Utf8,
       x2045 + "\xF0\x9F\x98\x80",
       {x2045, "\xF0\x9F\x98\x80"}},
      {"UTF-8 character that just fits", CodePageKind::Utf8, x2044 + "日日", {x2044 + "日", "日"}},
      {"UTF-8 broken sequence counts byte by byte",
       CodePageKind::Utf8,
       x2046 + "\xE6\x97z",
       {x2046 + "\xE6", "\x97z"}},
      {"UTF-8 stray continuation bytes",
       CodePageKind::Utf8,
       x2045 + "\x80\x80\x80",
       {x2045 + "\x80\x80", "\x80"}},
      {"UTF-8 run of three-byte characters",
       CodePageKind::Utf8,
       "a" + Repeat("日", 700),
       {"a" + Repeat("日", 682), Repeat("日", 18)}},
      {"single-byte code page cuts at 2047",
       CodePageKind::SingleByte,
       x2046 + "\xE9\xE9",
       {x2046 + "\xE9", "\xE9"}},
  };
  test::TempTree tree;
  for (const CutCase& c : cases) {
    // Set before the file is read, as the place of a cut depends on it.
    SetCodePage(c.codePage);
    std::string path = tree.Write("case.txt", c.content);
    EXPECT_EQ(PiecesOf(path), c.expected) << c.what;
  }
  SetCodePage(CodePageKind::Utf8);
}

// Long lines of double-byte characters over many read-ahead blocks, so that
// cuts fall on block edges and inside characters.
TEST(TextReaderTest, CutsAgreeWithTheReferenceAcrossBlocks) {
  SetCodePage(CodePageKind::Cp932);
  std::mt19937 random(11);
  // The first three parts are whole characters and fill the lines, the last two end them. A line
  // that ends in the lone lead byte 0x83 runs on into the next one, where that byte takes a
  // following \"a\" or 0x83 as its trail byte and shifts the character boundaries after it.
  const std::vector<std::string> parts = {"a", "\x83\x5C", "\x82\x60", "\n", "\x83"};
  std::string content;
  while (content.size() < 400000) {
    std::size_t length = random() % 3 == 0 ? random() % 4000 : random() % 60;
    for (std::size_t i = 0; i < length; ++i) content += parts[random() % 3];
    content += parts[3 + random() % 2];
  }
  test::TempTree tree;
  std::vector<std::string> pieces = PiecesOf(tree.Write("big.txt", content));
  std::vector<std::string> expected = test::ReferencePieces(content);
  ASSERT_EQ(pieces.size(), expected.size());
  for (std::size_t i = 0; i < pieces.size(); ++i) {
    ASSERT_EQ(pieces[i], expected[i]) << "piece " << i;
  }
  SetCodePage(CodePageKind::Utf8);
}

TEST(TextReaderTest, AdoptReadsFromTheDescriptor) {
  test::TempTree tree;
  std::string path = tree.Write("a.txt", "one\ntwo\n");
  int fd = open(path.c_str(), O_RDONLY);
  ASSERT_GE(fd, 0);
  TextReader reader;
  ASSERT_TRUE(reader.Adopt(fd));
  EXPECT_EQ(Pieces(reader), (std::vector<std::string>{"one\n", "two\n"}));
  reader.Close();
  EXPECT_EQ(fcntl(fd, F_GETFD), -1);  // the reader owned and closed it
  char piece[kPieceCapacity];
  EXPECT_EQ(reader.ReadPiece(piece), -1);  // closed
}

TEST(TextReaderTest, ReopenStartsAfresh) {
  test::TempTree tree;
  std::string first = tree.Write("1.txt", std::string(3000, 'a') + "\n");
  std::string second = tree.Write("2.txt", "b\n");
  TextReader reader;
  ASSERT_TRUE(reader.Open(first));
  char piece[kPieceCapacity];
  // Leaves 953 letters and the line feed of the first file unread, which the second open must
  // drop.
  ASSERT_EQ(reader.ReadPiece(piece), 2047);
  ASSERT_TRUE(reader.Open(second));  // nothing of the first file is left over
  EXPECT_EQ(Pieces(reader), (std::vector<std::string>{"b\n"}));
}

TEST(FileReadersTest, OnlyRegularFilesOpen) {
  test::TempTree tree;
  std::string file = tree.Write("file", "data");
  std::string folder = tree.MakeFolder("folder");
  std::string fifo = tree.Path("fifo");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);  // no writer: a blocking open would hang
  std::string link = tree.Path("link");
  ASSERT_EQ(symlink("file", link.c_str()), 0);

  const std::vector<std::string> refusedNames = {folder, fifo, tree.Path("missing"), "/dev/null"};
  for (const std::string& refused : refusedNames) {
    BinaryReader binary;
    EXPECT_FALSE(binary.Open(refused)) << refused;
    EXPECT_FALSE(binary.IsOpen());
    TextReader text;
    EXPECT_FALSE(text.Open(refused)) << refused;
  }
  BinaryReader binary;
  ASSERT_TRUE(binary.Open(link));  // links are followed
  char buffer[16];
  // The file is shorter than the buffer: the first read returns its 4 bytes, the next returns 0
  // for the end, and a read after Close returns -1.
  EXPECT_EQ(binary.Read(buffer, sizeof buffer), 4);
  EXPECT_EQ(std::string(buffer, 4), "data");
  EXPECT_EQ(binary.Read(buffer, sizeof buffer), 0);
  EXPECT_GE(fcntl(binary.Descriptor(), F_GETFD) & FD_CLOEXEC, 1);
  binary.Close();
  EXPECT_EQ(binary.Read(buffer, sizeof buffer), -1);
}

TEST(FileReadersTest, AdoptRefusesAndClosesAPipe) {
  int pipeFds[2];
  ASSERT_EQ(pipe(pipeFds), 0);
  BinaryReader reader;
  EXPECT_FALSE(reader.Adopt(pipeFds[0]));
  EXPECT_EQ(fcntl(pipeFds[0], F_GETFD), -1);  // ownership was taken
  // Only the read end was handed over, so the write end is still the test's to close.
  close(pipeFds[1]);
  EXPECT_FALSE(reader.Adopt(-1));
}

// /proc/self/mem is a regular file whose first page is unmapped: reading it
// fails with EIO, a real read error without any special set-up.
TEST(FileReadersTest, ReadErrorIsReported) {
  if (access("/proc/self/mem", R_OK) != 0) GTEST_SKIP() << "no /proc";
  BinaryReader binary;
  // Opening succeeds, so the failure can only show in the read itself.
  ASSERT_TRUE(binary.Open("/proc/self/mem"));
  char buffer[64];
  EXPECT_EQ(binary.Read(buffer, sizeof buffer), -1);
  TextReader text;
  ASSERT_TRUE(text.Open("/proc/self/mem"));
  char piece[kPieceCapacity];
  EXPECT_EQ(text.ReadPiece(piece), -1);
  EXPECT_EQ(text.ReadPiece(piece), -1);  // stays failed, never looks like the end
}

}  // namespace
}  // namespace talve
