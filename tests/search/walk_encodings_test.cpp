// The walk over files in several encodings: each is searched in its own, a
// results line shows its text in the system's code page, and the found file
// keeps the encoding the replace must use. With detection off every file is
// read in the system's code page, as before.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/iconv_text.h"
#include "support/walk_fixture.h"

namespace talve::test {
namespace {

const std::string kText =
    "日本語のテキスト\r\n"
    "表示能力ソ\\と検索キー\n"
    "ASCII only, A and \\ here\n";

struct EncodedFile {
  const char* name;
  FileEncoding encoding;
  std::string bytes;
};

// The same text in the six encodings, made by iconv.
std::vector<EncodedFile> SixEncodings() {
  return {
      {"u8.txt", FileEncoding::Utf8, kText},
      {"u8bom.txt", FileEncoding::Utf8Bom, "\xEF\xBB\xBF" + kText},
      {"sjis.txt", FileEncoding::Cp932, IconvText("CP932", "UTF-8", kText)},
      {"euc.txt", FileEncoding::EucJp, IconvText("EUC-JP", "UTF-8", kText)},
      {"u16le.txt", FileEncoding::Utf16Le, "\xFF\xFE" + IconvText("UTF-16LE", "UTF-8", kText)},
      {"u16be.txt", FileEncoding::Utf16Be, "\xFE\xFF" + IconvText("UTF-16BE", "UTF-8", kText)},
  };
}

struct Hit {
  std::string line;
  FileEncoding encoding;
  friend bool operator==(const Hit&, const Hit&) = default;
};

std::vector<Hit> Hits(const WalkResult& result) {
  std::vector<Hit> hits;
  for (const RecordedLine& line : result.lines) {
    hits.push_back({line.text, result.encodings[line.at.file]});
  }
  return hits;
}

void PrintTo(const Hit& hit, std::ostream* os) {
  *os << hit.line << " (" << EncodingName(hit.encoding) << ")";
}

WalkRequest Request(std::string needle, bool caseSensitive = false) {
  WalkRequest request;
  request.needle = std::move(needle);
  request.options.caseSensitive = caseSensitive;
  return request;
}

class WalkEncodingsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const EncodedFile& file : SixEncodings()) tree_.Write(file.name, file.bytes);
  }
  // The line each of the six files gives, in listing order.
  std::vector<Hit> Expected(const std::string& line) const {
    std::vector<Hit> hits;
    for (const char* name : {"euc.txt", "sjis.txt", "u16be.txt", "u16le.txt", "u8.txt"}) {
      for (const EncodedFile& file : SixEncodings()) {
        if (std::string(file.name) == name) hits.push_back({name + line, file.encoding});
      }
    }
    hits.push_back({"u8bom.txt" + line, FileEncoding::Utf8Bom});
    return hits;
  }

  ScopedCodePage utf8_{CodePageKind::Utf8};
  ScopedEncodingDetection detect_{true};
  TempTree tree_;
};

TEST_F(WalkEncodingsTest, OneSearchFindsTheTextInEveryEncodingAtTheSameLine) {
  struct Case {
    const char* what;
    WalkRequest request;
  };
  WalkRequest regex = Request("検.キ", true);
  regex.options.regex = true;
  WalkRequest fuzzy = Request("検索きー", true);
  fuzzy.options.regex = true;
  fuzzy.fuzzy = true;
  std::vector<Case> cases{
      {"plain", Request("検索キー", true)},
      {"case-insensitive", Request("検索キー")},
  };
  if (TestRegex() != nullptr) {
    cases.push_back({"regular expression", regex});
    cases.push_back({"fuzzy", fuzzy});
  }
  for (const Case& c : cases) {
    for (std::size_t block : {kDefaultScanBlockBytes, std::size_t{1}, std::size_t{7}}) {
      WalkRequest request = c.request;
      request.tuning.blockBytes = block;
      EXPECT_EQ(Hits(RunWalk(tree_.Root(), request)), Expected("[2]: 表示能力ソ\\と検索キー"))
          << c.what << ", block " << block;
    }
  }
}

// ソ, 表 and 能 end in 0x5C in Shift_JIS, and ア in 0x41 ('A'): only the
// real characters are found.
TEST_F(WalkEncodingsTest, SecondBytesOfShiftJisCharactersAreNoHits) {
  tree_.Write("kana.txt", IconvText("CP932", "UTF-8", "アイウ\nソ表能\n"));
  struct Case {
    const char* needle;
    std::size_t hits;  // lines 2 and 3 of the six files hold a backslash, line 3 an A
  };
  for (Case c : {Case{"\\", 12}, Case{"A", 6}}) {
    for (bool caseSensitive : {true, false}) {
      std::vector<Hit> hits = Hits(RunWalk(tree_.Root(), Request(c.needle, caseSensitive)));
      for (const Hit& hit : hits) EXPECT_EQ(hit.line.find("kana.txt"), std::string::npos);
      EXPECT_EQ(hits.size(), c.hits) << c.needle << ", case " << caseSensitive;
    }
  }
}

TEST_F(WalkEncodingsTest, DetectionOffReadsEveryFileInTheSystemCodePage) {
  ScopedEncodingDetection off(false);
  std::vector<Hit> hits = Hits(RunWalk(tree_.Root(), Request("検索キー")));
  EXPECT_EQ(hits,
            (std::vector<Hit>{{"u8.txt[2]: 表示能力ソ\\と検索キー", FileEncoding::System},
                              {"u8bom.txt[2]: 表示能力ソ\\と検索キー", FileEncoding::System}}));
}

// A file whose first block is ASCII is searched as ASCII, and in Shift_JIS
// from the block that shows it; its entry ends in Shift_JIS though its first
// hit came before, so that a replace reads it in Shift_JIS.
TEST_F(WalkEncodingsTest, ShiftJisAfterTheFirstBlockIsFoundAndDecidesTheFile) {
  std::string ascii;
  int lines = 0;
  for (; ascii.size() < 70 * 1024; ++lines) ascii += "key in plain ASCII text\n";
  const std::string later = "late.txt[" + std::to_string(lines + 1) + "]: ソのkey、表の検索キー";
  TempTree tree;
  tree.Write("late.txt", ascii + IconvText("CP932", "UTF-8", "ソのkey、表の検索キー\n"));
  for (std::size_t block : {kDefaultScanBlockBytes, std::size_t{4096}, std::size_t{61}}) {
    WalkRequest request = Request("key");
    request.tuning.blockBytes = block;
    WalkResult result = RunWalk(tree.Root(), request);
    ASSERT_EQ(result.encodings, std::vector<FileEncoding>{FileEncoding::Cp932});
    ASSERT_FALSE(result.lines.empty());
    EXPECT_EQ(result.lines.size(), static_cast<std::size_t>(lines + 1));
    EXPECT_EQ(result.lines.back().text, later);
    request.needle = "検索キー";
    result = RunWalk(tree.Root(), request);
    EXPECT_EQ(Hits(result), (std::vector<Hit>{{later, FileEncoding::Cp932}})) << "block " << block;
  }
}

// A file that begins with a byte order mark but is no UTF-16 text (an
// unpaired surrogate, an odd length) is searched as the system code page's
// bytes, from its first byte, as without detection.
TEST_F(WalkEncodingsTest, ByteOrderMarkWithoutUtf16TextIsSearchedAsBytes) {
  TempTree tree;
  tree.Write("good.txt", "\xFF\xFE" + IconvText("UTF-16LE", "UTF-8", "key\n"));
  tree.Write("lone.txt",
             "\xFF\xFE"
             "A\xDC"
             "key\n");  // U+DC41 without its partner
  tree.Write("lonebe.txt",
             "\xFE\xFF"
             "\xD8"
             "Akey\n");                                  // U+D841, then no low surrogate
  tree.Write("odd.txt", "\xFF\xFE key \x80\x81\nok\n");  // 13 bytes
  for (std::size_t block : {kDefaultScanBlockBytes, std::size_t{1}, std::size_t{3}}) {
    WalkRequest request = Request("key");
    request.tuning.blockBytes = block;
    EXPECT_EQ(Hits(RunWalk(tree.Root(), request)),
              (std::vector<Hit>{{"good.txt[1]: key", FileEncoding::Utf16Le},
                                {"lone.txt[1]: \xFF\xFE"
                                 "A\xDCkey",
                                 FileEncoding::System},
                                {"lonebe.txt[1]: \xFE\xFF\xD8"
                                 "Akey",
                                 FileEncoding::System},
                                {"odd.txt[1]: \xFF\xFE key \x80\x81", FileEncoding::System}}))
        << "block " << block;
  }
}

// Text in a single-byte code page is found at every ASCII hit, as without
// detection, and shown as its bytes; a file that only EUC-JP reads without
// an invalid byte is read in EUC-JP.
TEST_F(WalkEncodingsTest, EachFileIsReadWhereItsBytesAreValid) {
  struct Case {
    const char* what;
    std::string bytes;
    std::string needle;
    std::vector<Hit> hits;
  };
  std::string jisX0212 = "U \x8F\xA6\xE1\n";  // Ά, then Ђ in ten lines
  for (int i = 0; i < 10; ++i) jisX0212 += "U \x8F\xA7\xC2\n";
  const std::vector<Case> cases = {
      {"Latin-1",
       "Written by Fran\xE7ois Pinard.\n\nby Fran\xE7ois Pinard <p@x>\n",
       "ois",
       {{"a.txt[1]: Written by Fran\xE7ois Pinard.", FileEncoding::Utf8},
        {"a.txt[3]: by Fran\xE7ois Pinard <p@x>", FileEncoding::Utf8}}},
      {"CP437",
       "Gr\x81\xE1"
       "e f\x81r den Leser\n",
       "r den",
       {{"a.txt[1]: Gr\x81\xE1"
         "e f\x81r den Leser",
         FileEncoding::Utf8}}},
      {"EUC-JP, JIS X 0212", jisX0212, "Ά", {{"a.txt[1]: U Ά", FileEncoding::EucJp}}},
  };
  for (const Case& c : cases) {
    TempTree tree;
    tree.Write("a.txt", c.bytes);
    for (std::size_t block : {kDefaultScanBlockBytes, std::size_t{5}}) {
      WalkRequest request = Request(c.needle, true);
      request.tuning.blockBytes = block;
      EXPECT_EQ(Hits(RunWalk(tree.Root(), request)), c.hits) << c.what << ", block " << block;
    }
  }
}

TEST_F(WalkEncodingsTest, StrayBytesLeaveAUtf8FileUtf8) {
  TempTree tree;
  std::string text;
  for (int i = 0; i < 20; ++i) text += "日本語のテキスト\n";
  tree.Write("stray.txt", text + "bad \xFF\xFE byte 検索キー\n");
  EXPECT_EQ(Hits(RunWalk(tree.Root(), Request("検索キー"))),
            (std::vector<Hit>{{"stray.txt[21]: bad \xFF\xFE byte 検索キー", FileEncoding::Utf8}}));
}

// Where the system's code page is Shift_JIS, a UTF-8 file's line is shown in
// Shift_JIS and the UTF-8 search string never had to be typed.
TEST_F(WalkEncodingsTest, ResultsLinesAreShownInTheSystemCodePage) {
  ScopedCodePage cp932(CodePageKind::Cp932);
  std::vector<Hit> hits =
      Hits(RunWalk(tree_.Root(), Request(IconvText("CP932", "UTF-8", "検索キー"))));
  std::vector<Hit> expected = Expected("[2]: 表示能力ソ\\と検索キー");
  for (Hit& hit : expected) hit.line = IconvText("CP932", "UTF-8", hit.line);
  EXPECT_EQ(hits, expected);
}

}  // namespace
}  // namespace talve::test
