// The replace in each file's own encoding: the same text in UTF-8 (with and
// without a byte order mark), Shift_JIS, EUC-JP and UTF-16 (both byte
// orders), searched by the walk, which tells each file's encoding, and then
// replaced. Every file must come out as iconv writes the expected text.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "control_ids.h"
#include "encoded_files.h"
#include "headless_front.h"
#include "replace_fixture.h"
#include "replace_job.h"
#include "string_table.h"
#include "support/iconv_text.h"
#include "support/journal_env.h"
#include "support/repeat_text.h"
#include "support/walk_fixture.h"
#include "undo_job.h"
#include "undo_test_support.h"

namespace talve::test {
namespace {

// The six files of `utf8`, each in its encoding, in a fresh tree.
std::vector<std::string> WriteFiles(const TempTree& tree, const std::string& utf8) {
  std::vector<std::string> paths;
  for (const EncodedFile& file : kEncodedFiles) {
    paths.push_back(tree.Write(file.name, Encoded(utf8, file)));
  }
  return paths;
}

// The Search button in `folder`, then the Replace button, as talve-batch
// presses them: both jobs run here, the question answered Yes. `typed` and
// `replacement` are in the system code page.
struct SearchAndReplace {
  std::unique_ptr<SearchState> state = std::make_unique<SearchState>();
  MemoryDialog dialog;
  ReplaceOutcome outcome = ReplaceOutcome::kRefused;

  void Run(const std::string& folder, const std::string& typed, const std::string& replacement,
           bool caseSensitive) {
    ScopedChdir back(folder);
    ASSERT_TRUE(EnterStartFolder(dialog, folder));
    dialog.SetText(kIdSearchString, typed);
    dialog.SetCheckState(kIdCaseSensitive, caseSensitive ? kCheckChecked : kCheckUnchecked);
    static RegexBinding closed;
    ASSERT_EQ(RunSearch(*state, dialog, closed), SearchOutcome::kFinished);
    dialog.SetText(kIdReplaceString, replacement);
    outcome = RunReplace(*state, dialog);
  }
  // The encoding the walk read the file of `name` in.
  FileEncoding EncodingOf(const std::string& name) const {
    for (int i = 0; i < state->foundCount.load(); ++i) {
      const FoundFile& file = state->foundFiles[i];
      if (file.findRecord.name == name) return file.encoding.load();
    }
    return FileEncoding::System;
  }
  // The messages after the confirmation question, sorted (the walk finds the
  // files in no fixed order).
  std::vector<std::string> SortedMessagesAfterQuestion() const {
    std::vector<std::string> texts;
    for (std::size_t i = 1; i < dialog.messages.size(); ++i) {
      texts.push_back(dialog.messages[i].text);
    }
    std::sort(texts.begin(), texts.end());
    return texts;
  }
};

struct EncodingCase {
  const char* label;
  CodePageKind system;
  std::string text;  // UTF-8, as every file holds it in its encoding
  std::string typed;
  std::string replacement;
  bool caseSensitive;
  std::string expected;  // UTF-8, every file afterwards
  int linesPerFile;      // listed lines
  std::string preview;   // one listed line in the confirmation's details; "" for none
};

const std::string kJapanese =
    "日本語のテキストです。\r\n検索の対象は「置換」という言葉です。\r\nこの行はそのままです。\n"
    "置換と置換\n最後の行にも置換";
const std::string kJapaneseReplaced =
    "日本語のテキストです。\r\n検索の対象は「変更」という言葉です。\r\nこの行はそのままです。\n"
    "変更と変更\n最後の行にも変更";

// Over 2047 bytes in every encoding, so the first line is two pieces; no
// occurrence lies across their boundary.
const std::string kLongLine = "置換" + Repeat("あ", 1100) + "置換\r\n次の行も置換\r\n";
const std::string kLongLineReplaced = "変更" + Repeat("あ", 1100) + "変更\r\n次の行も変更\r\n";

const EncodingCase kCases[] = {
    {"Japanese words, CRLF and LF", CodePageKind::Utf8, kJapanese, "置換", "変更", true,
     kJapaneseReplaced, 3,
     "[2]\n  置換前: 検索の対象は「置換」という言葉です。\n"
     "  置換後: 検索の対象は「変更」という言葉です。"},
    {"the same in a Shift_JIS system", CodePageKind::Cp932, kJapanese, "置換", "変更", true,
     kJapaneseReplaced, 3,
     "[2]\n  置換前: 検索の対象は「置換」という言葉です。\n"
     "  置換後: 検索の対象は「変更」という言葉です。"},
    {"full-width letters, case-insensitive", CodePageKind::Utf8,
     "英字の行です。\r\n全角のＡＢＣとａｂｃと半角のAbcです。\r\nひらがなとカタカナの行です。\n",
     "ａｂｃ", "ｘ", false,
     "英字の行です。\r\n全角のｘとｘと半角のAbcです。\r\nひらがなとカタカナの行です。\n", 1,
     "[2]\n  置換前: 全角のＡＢＣとａｂｃと半角のAbcです。\n"
     "  置換後: 全角のｘとｘと半角のAbcです。"},
    {"Latin letters beside katakana, case-insensitive", CodePageKind::Utf8,
     "地名の読み方です。\n東京はTOKYO、またはTokyoと書きます。\nトウキョウはカタカナです。\n",
     "tokyo", "とうきょう", false,
     "地名の読み方です。\n東京はとうきょう、またはとうきょうと書きます。\n"
     "トウキョウはカタカナです。\n",
     1,
     "[2]\n  置換前: 東京はTOKYO、またはTokyoと書きます。\n"
     "  置換後: 東京はとうきょう、またはとうきょうと書きます。"},
    // In Shift_JIS the second byte of ソ and of 表 is a backslash's byte.
    {"backslashes beside ソ and 表", CodePageKind::Utf8,
     "記号の行です。\nソフトの表\\示と\\記号です。\r\nソと表だけの行です。\n", "\\", "/", true,
     "記号の行です。\nソフトの表/示と/記号です。\r\nソと表だけの行です。\n", 1,
     "[2]\n  置換前: ソフトの表\\示と\\記号です。\n  置換後: ソフトの表/示と/記号です。"},
    {"a line over 2047 bytes", CodePageKind::Utf8, kLongLine, "置換", "変更", true,
     kLongLineReplaced, 3, "[3]\n  置換前: 次の行も置換\n  置換後: 次の行も変更"},
    // Read and written in many blocks; the preview shows only the first file.
    {"a large file", CodePageKind::Utf8, Repeat(kJapanese + "\n", 3000), "置換", "変更", true,
     Repeat(kJapaneseReplaced + "\n", 3000), 9000, ""},
};

void PrintTo(const EncodingCase& c, std::ostream* os) { *os << c.label; }

class ReplaceEncodingCases : public ::testing::TestWithParam<EncodingCase> {};

TEST_P(ReplaceEncodingCases, EachFileIsRewrittenInItsOwnEncoding) {
  const EncodingCase& c = GetParam();
  ScopedCodePage system(c.system);
  ScopedEncodingDetection detection(true);
  JournalEnv journal;
  TempTree tree;
  WriteFiles(tree, c.text);
  SearchAndReplace run;
  run.Run(tree.Root(), InCodePage(c.typed, c.system), InCodePage(c.replacement, c.system),
          c.caseSensitive);

  EXPECT_EQ(run.outcome, ReplaceOutcome::kFinished);
  const std::string summary =
      "置換数(" + std::to_string(6 * c.linesPerFile) + "):置換ファイル数(6)";
  EXPECT_EQ(FromCodePage(run.dialog.statusText[1], c.system), summary);
  ASSERT_FALSE(run.dialog.messages.empty());
  const std::string details = FromCodePage(run.dialog.messages[0].details, c.system);
  for (const EncodedFile& file : kEncodedFiles) {
    SCOPED_TRACE(file.name);
    EXPECT_EQ(run.EncodingOf(file.name), file.encoding);
    EXPECT_EQ(ReadAll(tree.Path(file.name)), Encoded(c.expected, file));
    if (!c.preview.empty()) {
      EXPECT_NE(details.find(tree.Path(file.name) + c.preview), std::string::npos) << details;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, ReplaceEncodingCases, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return "case" + std::to_string(info.index); });

// An emoji has no Shift_JIS or EUC-JP form: those two files are left as they
// were, each with a message naming it and the character, and the others are
// rewritten, the emoji in UTF-16 as its surrogate pair.
TEST(ReplaceEncodingTest, ReplacementTheFileCannotHoldLeavesThatFileAlone) {
  ScopedCodePage system(CodePageKind::Utf8);
  ScopedEncodingDetection detection(true);
  JournalEnv journal;
  TempTree tree;
  WriteFiles(tree, kJapanese);
  SearchAndReplace run;
  run.Run(tree.Root(), "置換", "😀", true);

  EXPECT_EQ(run.outcome, ReplaceOutcome::kFilesLeft);
  EXPECT_EQ(run.dialog.statusText[1], "置換数(12):置換ファイル数(4)");
  auto message = [](const char* encoding, const char* name) {
    return std::string("置換文字列の「😀」は、このファイルの文字コード（") + encoding +
           "）では書けません。\nこのファイルの置換は行いません。\n" + name;
  };
  EXPECT_EQ(
      run.SortedMessagesAfterQuestion(),
      (std::vector<std::string>{message("EUC-JP", "eucjp.txt"), message("Shift_JIS", "sjis.txt")}));
  for (std::size_t i = 1; i < run.dialog.messages.size(); ++i) {
    EXPECT_EQ(run.dialog.messages[i].caption, kAppTitle);
    EXPECT_EQ(run.dialog.messages[i].icon, MessageIcon::Warning);
  }
  const std::string replaced =
      "日本語のテキストです。\r\n検索の対象は「😀」という言葉です。\r\nこの行はそのままです。\n"
      "😀と😀\n最後の行にも😀";
  for (const EncodedFile& file : kEncodedFiles) {
    SCOPED_TRACE(file.name);
    bool left = file.encoding == FileEncoding::Cp932 || file.encoding == FileEncoding::EucJp;
    EXPECT_EQ(ReadAll(tree.Path(file.name)), Encoded(left ? kJapanese : replaced, file));
  }
  EXPECT_TRUE(TempLeftovers(tree.Root()).empty());
  // The confirmation told it beforehand.
  const std::string& details = run.dialog.messages[0].details;
  EXPECT_NE(details.find(tree.Path("sjis.txt") +
                         "[2]\n  置換前: 検索の対象は「置換」という言葉です。\n"
                         "  置換文字列の「😀」は、このファイルの文字コード（Shift_JIS）では書けま"
                         "せん。"),
            std::string::npos)
      << details;
  EXPECT_NE(details.find(tree.Path("utf16be.txt") +
                         "[2]\n  置換前: 検索の対象は「置換」という言葉です。\n"
                         "  置換後: 検索の対象は「😀」という言葉です。"),
            std::string::npos)
      << details;
}

// A byte that begins no UTF-8 character (possible in talve-batch's
// arguments) has no form in the other encodings either; a UTF-8 file takes
// it as it is.
TEST(ReplaceEncodingTest, ByteThatIsNoCharacterLeavesUtf16FilesAlone) {
  ScopedCodePage system(CodePageKind::Utf8);
  ScopedEncodingDetection detection(true);
  JournalEnv journal;
  TempTree tree;
  WriteFiles(tree, kJapanese);
  SearchAndReplace run;
  run.Run(tree.Root(), "置換", "\xFF", true);
  EXPECT_EQ(run.outcome, ReplaceOutcome::kFilesLeft);
  auto message = [](const char* encoding, const char* name) {
    return std::string("置換文字列の「\xFF」は、このファイルの文字コード（") + encoding +
           "）では書けません。\nこのファイルの置換は行いません。\n" + name;
  };
  EXPECT_EQ(run.SortedMessagesAfterQuestion(),
            (std::vector<std::string>{
                message("EUC-JP", "eucjp.txt"), message("Shift_JIS", "sjis.txt"),
                message("UTF-16BE", "utf16be.txt"), message("UTF-16LE", "utf16le.txt")}));
  std::string replaced = kJapanese;
  for (std::size_t at = replaced.find("置換"); at != std::string::npos;
       at = replaced.find("置換", at)) {
    replaced.replace(at, std::string("置換").size(), "\xFF");
  }
  for (const EncodedFile& file : kEncodedFiles) {
    bool utf8 = file.encoding == FileEncoding::Utf8 || file.encoding == FileEncoding::Utf8Bom;
    EXPECT_EQ(ReadAll(tree.Path(file.name)),
              utf8 ? std::string(file.mark) + replaced : Encoded(kJapanese, file))
        << file.name;
  }
}

// A search text the file's encoding cannot hold: the walk never lists such a
// file, so the found file is set up by hand.
TEST(ReplaceEncodingTest, SearchTextTheFileCannotHoldLeavesThatFileAlone) {
  ScopedCodePage system(CodePageKind::Utf8);
  JournalEnv journal;
  TempTree tree;
  const std::string bytes = "😀 x\n";
  std::string path = tree.Write("a.txt", bytes);
  ReplaceSetup setup;
  setup.Search({path}, "😀", "y");
  setup.state->foundFiles[0].encoding = FileEncoding::EucJp;
  EXPECT_EQ(setup.ReplaceAndTell(), ReplaceOutcome::kFilesLeft);
  EXPECT_EQ(setup.MessageTexts().back(),
            "検索文字列の「😀」は、このファイルの文字コード（EUC-JP）では表せません。\n"
            "このファイルの置換は行いません。\na.txt");
  EXPECT_EQ(ReadAll(path), bytes);
}

// The undo puts every file's own bytes back, UTF-16 ones included.
TEST(ReplaceEncodingTest, UndoGivesEveryEncodingItsOldBytesBack) {
  ScopedCodePage system(CodePageKind::Utf8);
  ScopedEncodingDetection detection(true);
  JournalEnv journal;
  TempTree tree;
  WriteFiles(tree, kLongLine);
  SearchAndReplace run;
  run.Run(tree.Root(), "置換", "変更", true);
  ASSERT_EQ(run.outcome, ReplaceOutcome::kFinished);
  for (const EncodedFile& file : kEncodedFiles) {
    ASSERT_EQ(ReadAll(tree.Path(file.name)), Encoded(kLongLineReplaced, file)) << file.name;
  }
  UndoCommand undo;
  undo.Run();
  EXPECT_EQ(undo.Last().text, "6個のファイルを置換前の内容に戻しました。");
  for (const EncodedFile& file : kEncodedFiles) {
    EXPECT_EQ(ReadAll(tree.Path(file.name)), Encoded(kLongLine, file)) << file.name;
  }
}

// With detection off every file is read, matched and written in the system
// code page, as before files had encodings: a backslash search takes the
// second bytes of Shift_JIS's ソ and 表 too, and UTF-16's backslashes byte
// by byte.
TEST(ReplaceEncodingTest, DetectionOffReplacesInTheSystemCodePage) {
  ScopedCodePage system(CodePageKind::Utf8);
  ScopedEncodingDetection detection(false);
  JournalEnv journal;
  TempTree tree;
  const std::string text = "ソフトの表\\示と\\記号です。\r\nソと表だけの行です。\n";
  WriteFiles(tree, text);
  SearchAndReplace run;
  run.Run(tree.Root(), "\\", "/", true);
  EXPECT_EQ(run.outcome, ReplaceOutcome::kFinished);
  for (const EncodedFile& file : kEncodedFiles) {
    SCOPED_TRACE(file.name);
    EXPECT_EQ(run.EncodingOf(file.name), FileEncoding::System);
    std::string expected = Encoded(text, file);
    std::replace(expected.begin(), expected.end(), '\\', '/');
    EXPECT_EQ(ReadAll(tree.Path(file.name)), expected);
  }
}

// A UTF-8 file's byte order mark is no text: the replace cuts line 1 after
// it, as the search did, rewrites the lines listed, and writes the mark back.
// 2044 bytes and then "key" make the first line one piece without the mark
// and two with it.
TEST(ReplaceEncodingTest, ByteOrderMarkStaysAndTheFirstLineIsCutAfterIt) {
  ScopedCodePage system(CodePageKind::Utf8);
  ScopedEncodingDetection detection(true);
  JournalEnv journal;
  TempTree tree;
  const std::string mark = "\xEF\xBB\xBF";
  const std::string filler(2044, 'a');
  tree.Write("bom.txt", mark + filler + "key\nkey x\nplain\n");
  SearchAndReplace run;
  run.Run(tree.Root(), "key", "val", true);
  EXPECT_EQ(run.outcome, ReplaceOutcome::kFinished);
  EXPECT_EQ(run.EncodingOf("bom.txt"), FileEncoding::Utf8Bom);
  EXPECT_EQ(run.dialog.statusText[1], "置換数(2):置換ファイル数(1)");
  EXPECT_EQ(ReadAll(tree.Path("bom.txt")), mark + filler + "val\nval x\nplain\n");
  ASSERT_FALSE(run.dialog.messages.empty());
  const std::string& details = run.dialog.messages[0].details;
  EXPECT_NE(details.find(tree.Path("bom.txt") + "[1]\n  置換前: aaa"), std::string::npos)
      << details;
}

// A file whose mark is gone since the search is no longer what the search
// read: it is left alone with the changed-file message.
TEST(ReplaceEncodingTest, ByteOrderMarkGoneSinceTheSearchLeavesTheFileAlone) {
  ScopedCodePage system(CodePageKind::Utf8);
  JournalEnv journal;
  TempTree tree;
  const std::string bytes = "abc key\n";  // as long as the mark and "key\n"
  std::string path = tree.Write("a.txt", bytes);
  ReplaceSetup setup;
  setup.Search({path}, "key", "val");
  setup.state->foundFiles[0].encoding = FileEncoding::Utf8Bom;
  EXPECT_EQ(setup.ReplaceAndTell(), ReplaceOutcome::kFilesLeft);
  EXPECT_EQ(setup.MessageTexts().back(),
            "ファイルが更新されている恐れがあります。\nこのファイルの置換は行いません。\na.txt");
  EXPECT_EQ(ReadAll(path), bytes);
}

struct ReadAsCase {
  const char* what;
  std::string bytes;
  std::string typed;  // UTF-8, the system code page
  std::string replacement;
  FileEncoding encoding;  // the one the walk reads it in (Utf8: the system's)
  std::string expected;
};

// Files that detection could misread: each is found, read and rewritten in
// the one encoding that holds all its bytes as they are, and every other
// byte stays.
TEST(ReplaceEncodingTest, FilesReadInTheEncodingTheirBytesShow) {
  std::string jisX0212 = "U \x8F\xA6\xE1\n" + Repeat("U \x8F\xA7\xC2\n", 10);
  const ReadAsCase cases[] = {
      {"Latin-1 letter before ASCII", "Written by Fran\xE7ois Pinard.\n", "ois", "x",
       FileEncoding::Utf8, "Written by Fran\xE7x Pinard.\n"},
      {"CP437 letter before ASCII",
       "Gr\x81\xE1"
       "e f\x81r den Leser\n",
       "r den", "R", FileEncoding::Utf8,
       "Gr\x81\xE1"
       "e f\x81"
       "R Leser\n"},
      {"EUC-JP, JIS X 0212 only", jisX0212, "Ά", "Ω", FileEncoding::EucJp,
       "U \xA6\xB8\n" + Repeat("U \x8F\xA7\xC2\n", 10)},
      {"UTF-16 mark, odd length", "\xFF\xFE foo \x80\x81\nok\n", "foo", "bar", FileEncoding::System,
       "\xFF\xFE bar \x80\x81\nok\n"},
      {"UTF-16BE mark, lone surrogate",
       "\xFE\xFF\xD8"
       "Afoo\n",
       "foo", "bar", FileEncoding::System,
       "\xFE\xFF\xD8"
       "Abar\n"},
  };
  ScopedCodePage system(CodePageKind::Utf8);
  ScopedEncodingDetection detection(true);
  JournalEnv journal;
  for (const ReadAsCase& c : cases) {
    SCOPED_TRACE(c.what);
    TempTree tree;
    tree.Write("a.txt", c.bytes);
    SearchAndReplace run;
    run.Run(tree.Root(), c.typed, c.replacement, true);
    EXPECT_EQ(run.outcome, ReplaceOutcome::kFinished);
    EXPECT_EQ(run.EncodingOf("a.txt"), c.encoding);
    EXPECT_EQ(ReadAll(tree.Path("a.txt")), c.expected);
  }
}

}  // namespace
}  // namespace talve::test
