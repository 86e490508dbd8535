// The results lines and progress texts made from the walk's hits, on their
// own: no files, no walk.
#include "result_printer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "codepage.h"
#include "support/repeat_text.h"
#include "support/walk_fixture.h"

namespace talve::test {
namespace {

// The kind is not set here, so a text hit relies on the default of KeptHit, while BinaryHit has to
// set it. The match range is left alone too; tests that need one fill it in afterwards.
KeptHit TextHit(std::string name, std::uint32_t line, std::string piece) {
  KeptHit hit;
  hit.displayName = std::move(name);
  hit.hit.line = line;
  hit.piece = std::move(piece);
  return hit;
}

// A binary hit carries neither line nor piece: the printed line needs only the name and the byte
// offset. The offset is 64 bits wide, so that 5000000000 below fits.
KeptHit BinaryHit(std::string name, std::uint64_t offset) {
  KeptHit hit;
  hit.hit.kind = HitKind::Binary;
  hit.displayName = std::move(name);
  hit.hit.byteOffset = offset;
  return hit;
}

struct LineCase {
  const char* name;
  CodePageKind codePage;
  KeptHit hit;
  std::string expected;
};

std::string Line(const ResultPrinter& printer, const KeptHit& kept) {
  return printer.ResultLine(kept.hit, kept.displayName, kept.piece);
}

// GoogleTest prints a failing parameter through this operator; without it the report would show
// the raw bytes of the struct.
std::ostream& operator<<(std::ostream& out, const LineCase& c) { return out << c.name; }

const std::string kUtf8Bytes = "\xE3\x83\x90\xE3\x82\xA4\xE3\x83\x88\xE7\x9B\xAE";  // バイト目
const std::string kCp932Bytes = "\x83\x6F\x83\x43\x83\x67\x96\xDA";

std::vector<LineCase> LineCases() {
  const CodePageKind utf8 = CodePageKind::Utf8;
  const CodePageKind cp932 = CodePageKind::Cp932;
  // The cut cases follow from the 1023-byte limit. "f[1]: " takes 6 bytes and leaves 1017: room
  // for 1017 x's, 339 three-byte NUL marks, or 508 two-byte characters with one byte unused.
  // "f.txt[1]: key" takes 13, so 336 three-byte characters end at 1021 and the next would not fit.
  // A name of 1020 bytes plus ":42" fills the line exactly, with no room for the suffix. Strings
  // with a NUL pass their length, since a plain literal would end at the NUL.
  return {
      {"NameLineAndText", utf8, TextHit("main.c", 12, "int main()\n"), "main.c[12]: int main()"},
      {"CarriageReturnBeforeTheLineFeedIsDropped", utf8, TextHit("f", 1, "a\r\n"), "f[1]: a"},
      {"OnlyOneCarriageReturnGoes", utf8, TextHit("f", 1, "x\r\r\n"), "f[1]: x\r"},
      {"CarriageReturnWithoutLineFeedIsShown", utf8, TextHit("f", 1, "a key\r"), "f[1]: a key\r"},
      {"LastLineWithoutLineFeedIsShownWhole", utf8, TextHit("f", 3, "last"), "f[3]: last"},
      {"LineFeedAloneShowsNothing", utf8, TextHit("f", 2, "\n"), "f[2]: "},
      {"NulIsMarkedInUtf8", utf8, TextHit("f", 1, std::string("a\0b\n", 4)), "f[1]: a\u2400b"},
      {"NulIsMarkedInCp932", cp932, TextHit("f", 1, std::string("a\0b\n", 4)), "f[1]: a^@b"},
      {"LineAbove65535KeepsItsNumber", utf8, TextHit("f.txt", 70001, "key\n"), "f.txt[70001]: key"},
      {"AsciiLineIsCutAt1023Bytes", utf8, TextHit("f", 1, Repeat("x", 2000) + "\n"),
       "f[1]: " + Repeat("x", 1017)},
      {"LongLineIsCutBeforeACharacterThatWouldNotFit", utf8,
       TextHit("f.txt", 1, "key" + Repeat("日", 600) + "\n"), "f.txt[1]: key" + Repeat("日", 336)},
      {"Cp932LineIsCutBeforeADoubleByteCharacter", cp932, TextHit("f", 1, Repeat("\x82\xA0", 600)),
       "f[1]: " + Repeat("\x82\xA0", 508)},
      {"NulMarksCountTowardsTheCut", utf8, TextHit("f", 1, std::string(1000, '\0')),
       "f[1]: " + Repeat("\u2400", 339)},
      {"LongNameIsCutToo", utf8, TextHit(Repeat("n", 1100), 1, "key\n"), Repeat("n", 1023)},
      {"BinaryIsNameAndByteOffset", utf8, BinaryHit("data.bin", 0), "data.bin:0" + kUtf8Bytes},
      {"BinaryOffsetIsCountedInFull", utf8, BinaryHit("big.bin", 5000000000ull),
       "big.bin:5000000000" + kUtf8Bytes},
      {"BinarySuffixIsInTheCodePage", cp932, BinaryHit("d.bin", 17), "d.bin:17" + kCp932Bytes},
      {"BinaryLineWithALongNameIsCut", utf8, BinaryHit(Repeat("n", 1020), 42),
       Repeat("n", 1020) + ":42"},
  };
}

class ResultLineTest : public ::testing::TestWithParam<LineCase> {};

TEST_P(ResultLineTest, IsFormattedFromTheHitAlone) {
  const LineCase& c = GetParam();
  // The code page is set before the printer is made and stays for the whole test, since both the
  // NUL mark and the binary suffix depend on it.
  ScopedCodePage codePage(c.codePage);
  ResultPrinter printer;
  EXPECT_EQ(Line(printer, c.hit), c.expected);
  EXPECT_LE(Line(printer, c.hit).size(), kMaxResultLineBytes);
}

// The lambda makes the case's name part of the test name, so names must be unique and hold only
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Cases, ResultLineTest, ::testing::ValuesIn(LineCases()),
                         [](const auto& info) { return std::string(info.param.name); });

// Where the match lies changes nothing in the line: the whole piece is shown.
TEST(ResultLineTest, MatchRangeDoesNotChangeTheLine) {
  ResultPrinter printer;
  KeptHit hit = TextHit("f", 4, "a needle b\n");
  std::string before = Line(printer, hit);
  hit.hit.matchStart = 2;
  hit.hit.matchLength = 6;
  EXPECT_EQ(Line(printer, hit), before);
}

// Where the printer says the match lies in the line it made: the bytes the
// list marks and talve-batch colours.
struct MarkCase {
  const char* name;
  CodePageKind codePage;
  FileEncoding encoding;
  std::string displayName;
  std::string piece;
  // Both numbers count bytes of piece, not of the finished line. In the UTF-16 case the piece is
  // UTF-8, so the three bytes from 1 are one character.
  std::uint32_t matchStart;
  std::uint32_t matchLength;
  std::string marked;  // the line's bytes at the shown span; "" for no mark
};

std::ostream& operator<<(std::ostream& out, const MarkCase& c) { return out << c.name; }

std::vector<MarkCase> MarkCases() {
  const CodePageKind utf8 = CodePageKind::Utf8;
  const CodePageKind cp932 = CodePageKind::Cp932;
  const FileEncoding system = FileEncoding::System;
  // The shown span must follow what printing does to the text. With the prefix "f[7]: " of 6
  // bytes, the NUL before "needle" grows from one byte to three, so the match at 2 is shown at 10,
  // not 8. In the case across the cut, 6 + 1015 is 1021, so two bytes of the match remain below
  // 1023. The literal with \x84 is split because a following b would be read as another hex digit.
  return {
      {"MatchInTheText", utf8, system, "f.c", "a needle b\n", 2, 6, "needle"},
      {"NulMarkBeforeTheMatchMovesIt", utf8, system, "f", std::string("a\0needle\n", 9), 2, 6,
       "needle"},
      {"NulInTheMatchIsMarkedAsShown", cp932, system, "f", std::string("x\0y", 3), 0, 3, "x^@y"},
      {"LineEndInTheMatchIsNotShown", utf8, system, "f", "key\r\n", 0, 5, "key"},
      {"Cp932FileOnAUtf8System", utf8, FileEncoding::Cp932, "s.txt", "\x82\xA0\x82\xA2\x82\xA4\n",
       2, 2, "\xE3\x81\x84"},
      {"EucJpFileOnAUtf8System", utf8, FileEncoding::EucJp, "e.txt",
       "\xA4\xA2"
       "key\n",
       2, 3, "key"},
      {"Utf16FileOnACp932System", cp932, FileEncoding::Utf16Le, "w.txt",
       "a\xE3\x81\x84"
       "b\n",
       1, 3, "\x82\xA2"},
      {"MatchAcrossTheCutIsMarkedUpToIt", utf8, system, "f", Repeat("x", 1015) + "needle\n", 1015,
       6, "ne"},
      {"MatchPastTheCutIsNotMarked", utf8, system, "f", Repeat("x", 1100) + "key\n", 1100, 3, ""},
      {"EmptyMatchIsNotMarked", utf8, system, "f", "abc\n", 1, 0, ""},
  };
}

class MarkedLineTest : public ::testing::TestWithParam<MarkCase> {};

TEST_P(MarkedLineTest, SpanCoversTheMatchAsShown) {
  const MarkCase& c = GetParam();
  ScopedCodePage codePage(c.codePage);
  ResultPrinter printer;
  KeptHit kept = TextHit(c.displayName, 7, c.piece);
  kept.hit.encoding = c.encoding;
  kept.hit.matchStart = c.matchStart;
  kept.hit.matchLength = c.matchLength;
  // MarkedResultLine writes the shown span into the hit it is given, so it gets a copy and kept
  // remains the reference.
  Hit marked = kept.hit;
  const std::string line = printer.MarkedResultLine(marked, kept.displayName, kept.piece);
  EXPECT_EQ(line, Line(printer, kept));  // marking changes nothing in the line
  ASSERT_LE(marked.shownStart + marked.shownLength, line.size());
  EXPECT_EQ(line.substr(marked.shownStart, marked.shownLength), c.marked) << line;
  // A span of length zero gives an empty string at any start, so the start has to be checked
  // separately.
  if (c.marked.empty()) {
    EXPECT_EQ(marked.shownStart, 0u);
  }
  // The match in the piece stays as the walk found it, for the replace.
  EXPECT_EQ(marked.matchStart, c.matchStart);
  EXPECT_EQ(marked.matchLength, c.matchLength);
}

INSTANTIATE_TEST_SUITE_P(Cases, MarkedLineTest, ::testing::ValuesIn(MarkCases()),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(MarkedLineTest, BinaryHitMarksNothing) {
  ResultPrinter printer;
  KeptHit kept = BinaryHit("b.bin", 9);
  Hit marked = kept.hit;
  // Stale values: they show that the call clears the span rather than leaving it alone.
  marked.shownStart = 4;
  marked.shownLength = 2;
  EXPECT_EQ(printer.MarkedResultLine(marked, kept.displayName, kept.piece), Line(printer, kept));
  EXPECT_EQ(marked.shownLength, 0u);
  EXPECT_EQ(marked.shownStart, 0u);
}

// Puts both callbacks into one list, so that the order between lines and progress texts can be
// checked as well as their content.
class LineRecorder : public ResultLineSink {
 public:
  void AddResultLine(std::string_view line, const Hit& hit) override {
    seen.push_back(std::string(line) + " #" + std::to_string(hit.file) + ":" +
                   std::to_string(hit.line) + " span " + std::to_string(hit.matchStart) + "+" +
                   std::to_string(hit.matchLength) + " shown " + std::to_string(hit.shownStart) +
                   "+" + std::to_string(hit.shownLength));
  }
  void SetProgressText(std::string_view text) override { seen.push_back(std::string(text)); }
  std::vector<std::string> seen;
};

TEST(PrintingSinkTest, HandsOnLinesWithTheirHitsAndProgressInOrder) {
  ScopedCodePage codePage(CodePageKind::Utf8);
  LineRecorder lines;
  PrintingSink sink(lines);
  KeptHit text = TextHit("a.c", 70001, "a key\n");
  text.hit.file = 3;
  text.hit.matchStart = 2;
  text.hit.matchLength = 3;
  sink.OnHit(text.hit, text.displayName, text.piece);
  sink.OnProgress(1, 4);
  KeptHit binary = BinaryHit("b.bin", 9);
  binary.hit.file = 4;
  sink.OnHit(binary.hit, binary.displayName, binary.piece);
  EXPECT_EQ(lines.seen,
            (std::vector<std::string>{"a.c[70001]: a key #3:70001 span 2+3 shown 14+3",
                                      "検索中...[検出数(1):検出ファイル数(4)]",
                                      "b.bin:9" + kUtf8Bytes + " #4:0 span 0+0 shown 0+0"}));
}

}  // namespace
}  // namespace talve::test
