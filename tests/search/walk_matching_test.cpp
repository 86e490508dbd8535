// Text and binary matching of the walk against a slow reference that reads a
// file piece by piece, as the text reader does, at many block sizes.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "block_scanner.h"
#include "codepage.h"
#include "string_table.h"
#include "support/reference_pieces.h"
#include "support/repeat_text.h"
#include "support/walk_fixture.h"

namespace talve::test {
namespace {

// How a case is searched. The tests turn it into walk options: Plain and Regex set caseSensitive,
// Regex and Binary also set their own option, and CaseInsensitive sets none of them.
enum class Mode { Plain, CaseInsensitive, Regex, Binary };

// Cuts a results line to at most 1023 bytes without splitting a character. It steps by whole
// characters and stops before the one that would end past the limit, so the result can be a byte
// or more shorter.
std::string CutTo1023(const std::string& line) {
  std::size_t i = 0;
  while (i < line.size()) {
    std::size_t next = i + CharLength(line.data() + i, line.size() - i);
    if (next > 1023) break;
    i = next;
  }
  return line.substr(0, i);
}

// Takes the piece by value because the case-insensitive branch lowers it in place. The needle must
// already be lowered for that mode. In regex mode the needle is not used at all: the pattern last
// compiled into TestRegex() decides, so the caller has to compile it first.
bool ReferencePieceMatches(std::string piece, const std::string& needle, Mode mode) {
  switch (mode) {
    case Mode::Plain:
      // A plain std::string::find would also hit inside characters: in CP932 the bytes 83 41 are
      // one character, yet the second byte equals 'A'.
      return FindMultibyte(piece, needle) != std::string::npos;
    case Mode::CaseInsensitive:
      LowerMultibyte(piece);
      return FindMultibyte(piece, needle) != std::string::npos;
    case Mode::Regex:
      // The size is passed along with the pointer, so a NUL inside the piece does not end the text
      // searched.
      return TestRegex()->MatchPiece(piece.c_str(), piece.size(), 0).outcome == RegexOutcome::Match;
    // Reference handles binary mode itself, before it cuts the file into pieces, so this branch
    // only completes the switch.
    case Mode::Binary:
      break;
  }
  return false;
}

// Lowers ASCII letters alone, 'A' (65) to 'a' (97). Bytes from 0x80 up stay as they are, so É (C3
// 89) and é (C3 A9) remain different in a binary search.
unsigned char Fold(char c) {
  unsigned char b = static_cast<unsigned char>(c);
  return (b >= 'A' && b <= 'Z') ? b + 32 : b;
}

// Builds the results lines the walk must give, in the simplest way and without blocks. Binary mode
// compares at each offset and records the first occurrence only, whatever oneHit says. The text
// modes number the pieces and record one line for each matching piece. The needle must already be
// lowered as the options ask.
std::vector<RecordedLine> Reference(const std::string& name, const std::string& bytes,
                                    const std::string& needle, Mode mode, bool oneHit) {
  std::vector<RecordedLine> lines;
  if (mode == Mode::Binary) {
    // The sum on the left avoids bytes.size() - needle.size(), which would wrap round when the
    // needle is longer than the file. For "aab" in "aaab", offset 0 fails at the third byte and
    // offset 1 matches. An empty needle finds nothing.
    for (std::size_t at = 0; !needle.empty() && at + needle.size() <= bytes.size(); ++at) {
      bool same = true;
      for (std::size_t j = 0; j < needle.size() && same; ++j) {
        same = Fold(bytes[at + j]) == Fold(needle[j]);
      }
      if (same) {
        // A binary hit belongs to no line, so its line number is 0 and the text carries the byte
        // offset.
        lines.push_back({name + ":" + std::to_string(at) + CodePageText("バイト目"), {0, 0}});
        break;
      }
    }
    return lines;
  }
  std::uint32_t number = 0;
  for (const std::string& piece : ReferencePieces(bytes)) {
    // Counted before the match is tested, since pieces without a hit have numbers too. The number
    // is that of the piece, not of the line: a line longer than 2047 bytes uses up several.
    ++number;
    if (!ReferencePieceMatches(piece, needle, mode)) continue;
    std::string shown = piece;
    // Matching is done by now, so the line end can go. A carriage return is removed only together
    // with a line feed after it; "a key\r" at the end of a file keeps its own.
    if (!shown.empty() && shown.back() == '\n') {
      shown.pop_back();
      if (!shown.empty() && shown.back() == '\r') shown.pop_back();
    }
    // A NUL byte is shown as a mark, so that what follows it stays visible.
    const std::string nulMark = CurrentCodePage() == CodePageKind::Utf8 ? "\u2400" : "^@";
    // Searching again from the same position is enough: the mark holds no NUL, so each turn
    // removes one and the loop ends.
    for (std::size_t at = shown.find('\0'); at != std::string::npos; at = shown.find('\0', at)) {
      shown.replace(at, 1, nulMark);
    }
    // The cut comes after the name and number are put in front, so they count towards the 1023
    // bytes, as do marks that took the place of NULs.
    lines.push_back({CutTo1023(name + "[" + std::to_string(number) + "]: " + shown), {0, number}});
    if (oneHit) break;
  }
  return lines;
}

// One file, one search and optionally the results written out by hand. Those texts check the
// reference, and the reference then checks the walk.
struct MatchCase {
  const char* name;
  std::string bytes;
  std::string needle;
  Mode mode;
  bool oneHit = false;
  CodePageKind codePage = CodePageKind::Utf8;
  std::vector<std::string> expected;  // when given, the exact result texts
};

std::ostream& operator<<(std::ostream& out, const MatchCase& c) { return out << c.name; }

// Filler of numbered lines to push a hit far into a file. No line contains "key" or "needle", so
// the filler adds no hits of its own.
std::string CodeLines(std::size_t count) {
  std::string out;
  for (std::size_t i = 0; i < count; ++i) {
    out += "  int value" + std::to_string(i % 97) + " = compute(x, " + std::to_string(i) + ");\n";
  }
  return out;
}

// Many cases turn on the piece length: a piece ends after a line feed, or before the character
// that would take it past 2047 bytes.
std::vector<MatchCase> Cases() {
  std::vector<MatchCase> cases;
  const std::string mixed = "int main()\r\n  return 0;\nMAIN\r\nno final main";
  cases.push_back({"MixedLineEndsCaseInsensitive",
                   mixed,
                   "main",
                   Mode::CaseInsensitive,
                   false,
                   CodePageKind::Utf8,
                   {"f.txt[1]: int main()", "f.txt[3]: MAIN", "f.txt[4]: no final main"}});
  cases.push_back({"MixedLineEndsCaseSensitive",
                   mixed,
                   "main",
                   Mode::Plain,
                   false,
                   CodePageKind::Utf8,
                   {"f.txt[1]: int main()", "f.txt[4]: no final main"}});
  // The length 20 is given because the constructor from a C string would stop at the NUL. It has
  // to be kept in step with the literal.
  cases.push_back({"CtrlZIsOrdinaryAndNulIsData",
                   std::string("abc\x1a key\nx\0key y\nkey", 20),
                   "KEY",
                   Mode::CaseInsensitive,
                   false,
                   CodePageKind::Utf8,
                   {"f.txt[1]: abc\x1a key", "f.txt[2]: x\u2400key y", "f.txt[3]: key"}});
  const std::string afterNul("a\0\0b needle\n\0\nneedle\0", 21);
  cases.push_back({"RegexSearchesPastANul",
                   afterNul,
                   "ne+dle",
                   Mode::Regex,
                   false,
                   CodePageKind::Utf8,
                   {"f.txt[1]: a\u2400\u2400b needle", "f.txt[3]: needle\u2400"}});
  cases.push_back({"NulIsShownInEveryCodePage",
                   afterNul,
                   "needle",
                   Mode::Plain,
                   false,
                   CodePageKind::Cp932,
                   {"f.txt[1]: a^@^@b needle", "f.txt[3]: needle^@"}});
  cases.push_back({"CarriageReturnWithoutLineFeedIsShown",
                   "a key\r",
                   "key",
                   Mode::Plain,
                   false,
                   CodePageKind::Utf8,
                   {"f.txt[1]: a key\r"}});
  // The first piece takes 2047 of the 3000 x, which leaves 3000 - 2047 = 953 of them in front of
  // the needle in piece 2. The next line is therefore number 3.
  cases.push_back({"MatchOnlyAfterTheFirst2047BytesCountsTheNextPiece",
                   Repeat("x", 3000) + "needle\nshort needle\n",
                   "needle",
                   Mode::CaseInsensitive,
                   false,
                   CodePageKind::Utf8,
                   {"f.txt[2]: " + Repeat("x", 953) + "needle", "f.txt[3]: short needle"}});
  // 2044 + 3 = 2047, so the first piece ends after "nee" and the second begins with "dle". Neither
  // holds the whole needle.
  cases.push_back({"MatchAcrossAPieceBoundaryIsNoHit",
                   Repeat("x", 2044) + "needle\n",
                   "needle",
                   Mode::CaseInsensitive,
                   false,
                   CodePageKind::Utf8,
                   {}});
  // The 2047 letters fill piece 1, the line feed alone is piece 2, and the needle comes in piece 3
  // although it is on the second line.
  cases.push_back({"LineOfExactly2047BytesLeavesALineFeedPiece",
                   Repeat("y", 2047) + "\nneedle",
                   "needle",
                   Mode::Plain,
                   false,
                   CodePageKind::Utf8,
                   {"f.txt[3]: needle"}});
  cases.push_back({"OneHitPerFileGivesTheFirst",
                   "a key\nb KEY\nc key\n",
                   "key",
                   Mode::CaseInsensitive,
                   true,
                   CodePageKind::Utf8,
                   {"f.txt[1]: a key"}});
  cases.push_back({"SeveralHitsOnALineGiveOneLine",
                   "key key key\nnone\nkey\n",
                   "key",
                   Mode::Plain,
                   false,
                   CodePageKind::Utf8,
                   {"f.txt[1]: key key key", "f.txt[3]: key"}});
  cases.push_back({"CaseInsensitiveKeepsTheFilesCase",
                   "Hello World\n",
                   "WORLD",
                   Mode::CaseInsensitive,
                   false,
                   CodePageKind::Utf8,
                   {"f.txt[1]: Hello World"}});
  const std::string japanese = "日本語のテキスト\n検索キー\nＡＢＣ全角\n";
  cases.push_back({"FullWidthLettersFoldInUtf8",
                   japanese,
                   "ａｂｃ",
                   Mode::CaseInsensitive,
                   false,
                   CodePageKind::Utf8,
                   {"f.txt[3]: ＡＢＣ全角"}});
  cases.push_back({"AccentedLettersFoldInUtf8",
                   "RÉSUMÉ\nResume\nrésumé\n",
                   "résumé",
                   Mode::CaseInsensitive,
                   false,
                   CodePageKind::Utf8,
                   {"f.txt[1]: RÉSUMÉ", "f.txt[3]: résumé"}});
  // ω may come from Ω (CE A9) or ω (CF 89): the ASCII letters lead the search.
  cases.push_back({"MultibyteFirstWithAsciiAfter",
                   "ΩMEGA\nOmega\nxωmegA\n",
                   "ωmega",
                   Mode::CaseInsensitive,
                   false,
                   CodePageKind::Utf8,
                   {"f.txt[1]: ΩMEGA", "f.txt[3]: xωmegA"}});
  // These letters take three bytes in EUC-JP, and lowering changes the middle one, AA to AB. The
  // hit is shown with the file's own bytes, not with the lowered ones.
  cases.push_back({"EucJpSupplementaryLettersFold",
                   "\x8F\xAA\xA3rger\nArger\n",
                   "\x8F\xAB\xA3rger",
                   Mode::CaseInsensitive,
                   false,
                   CodePageKind::EucJp,
                   {"f.txt[1]: \x8F\xAA\xA3rger"}});  // Ärger, JIS X 0212
  cases.push_back({"JapaneseNeedle",
                   japanese,
                   "キー",
                   Mode::Plain,
                   false,
                   CodePageKind::Utf8,
                   {"f.txt[2]: 検索キー"}});
  // The second line has the ASCII part and the first Japanese character but not the last, so a
  // match on a leading part of the needle is not enough.
  cases.push_back({"AsciiThenJapaneseNeedle",
                   "ABC全角\nabc全\nxabc全角y\n",
                   "abc全角",
                   Mode::CaseInsensitive,
                   false,
                   CodePageKind::Utf8,
                   {"f.txt[1]: ABC全角", "f.txt[3]: xabc全角y"}});
  // ア, ヂ and ソ have the trail bytes 'A', 'a' and '\'; Ａ Ｂ lower to ａ ｂ.
  const std::string cp932 = "\x83\x41\x83\x61\x83\x5c\nxA\n\x82\x60\x82\x61\n";
  cases.push_back({"Cp932TrailBytesNeverMatchCaseInsensitive",
                   cp932,
                   "a",
                   Mode::CaseInsensitive,
                   false,
                   CodePageKind::Cp932,
                   {"f.txt[2]: xA"}});
  cases.push_back({"Cp932TrailBytesNeverMatchCaseSensitive",
                   cp932,
                   "A",
                   Mode::Plain,
                   false,
                   CodePageKind::Cp932,
                   {"f.txt[2]: xA"}});
  cases.push_back(
      {"Cp932BackslashTrailByte", cp932, "\\", Mode::Plain, false, CodePageKind::Cp932, {}});
  // Here lowering changes the second byte of a character, 82 60 to 82 81, so it has to work on
  // whole characters and not on ASCII bytes.
  cases.push_back({"Cp932FullWidthFolds",
                   cp932,
                   "\x82\x81\x82\x82",
                   Mode::CaseInsensitive,
                   false,
                   CodePageKind::Cp932,
                   {"f.txt[3]: \x82\x60\x82\x61"}});
  cases.push_back({"Cp932DoubleByteNeedle",
                   cp932,
                   "\x83\x61",
                   Mode::Plain,
                   false,
                   CodePageKind::Cp932,
                   {"f.txt[1]: \x83\x41\x83\x61\x83\x5c"}});
  // A piece never ends inside a character: ソ (83 5C) cut after 2046 bytes
  // would leave a backslash at the next piece's start.
  const std::string cp932Cut = Repeat("x", 2046) +
                               "\x83\x5C"
                               "tail\n";
  cases.push_back({"Cp932CutCharacterGivesNoFalseHit",
                   cp932Cut,
                   "\\",
                   Mode::Plain,
                   false,
                   CodePageKind::Cp932,
                   {}});
  cases.push_back({"Cp932CutCharacterGivesNoFalseHitCaseInsensitive",
                   cp932Cut,
                   "\\",
                   Mode::CaseInsensitive,
                   false,
                   CodePageKind::Cp932,
                   {}});
  // The other half of the two cases above: the character kept whole must be found at the start of
  // piece 2, and not be lost at the cut.
  cases.push_back({"Cp932CutCharacterStartsTheNextPiece",
                   cp932Cut,
                   "\x83\x5C"
                   "tail",
                   Mode::Plain,
                   false,
                   CodePageKind::Cp932,
                   {"f.txt[2]: \x83\x5C"
                    "tail"}});
  // The 6000 bytes divide into pieces of 2046, 2046 and 1908 bytes, the last with the line feed
  // added. The real backslash is thus in piece 4.
  cases.push_back({"Cp932LongDoubleByteLineHasNoFalseHits",
                   Repeat("\x83\x5C", 3000) + "\n\\ real\n",
                   "\\",
                   Mode::Plain,
                   false,
                   CodePageKind::Cp932,
                   {"f.txt[4]: \\ real"}});
  // 唖 (B0 A2) and あ (A4 A2): cut after B0, the halves A2 A4 would read as △.
  const std::string eucCut = Repeat("x", 2046) + "\xB0\xA2\xA4\xA2\n";
  cases.push_back({"EucJpCutCharactersGiveNoFalseHit",
                   eucCut,
                   "\xA2\xA4",
                   Mode::Plain,
                   false,
                   CodePageKind::EucJp,
                   {}});
  cases.push_back({"EucJpCutCharactersGiveNoFalseHitCaseInsensitive",
                   eucCut,
                   "\xA2\xA4",
                   Mode::CaseInsensitive,
                   false,
                   CodePageKind::EucJp,
                   {}});
  // Piece 1 stops after the 2046 x, since B0 A2 would end at 2048. Both characters then stand
  // whole in piece 2.
  cases.push_back({"EucJpCutCharacterStartsTheNextPiece",
                   eucCut,
                   "\xB0\xA2",
                   Mode::Plain,
                   false,
                   CodePageKind::EucJp,
                   {"f.txt[2]: \xB0\xA2\xA4\xA2"}});
  // Pieces of 2046 bytes: past some 2000 pieces the line numbers run one
  // ahead of a cut every 2047 bytes; the hit is found late, so counted again.
  cases.push_back({"LongMultibyteLineCountsWholeCharacterPieces",
                   Repeat("日", 700000) + "\nkey\n",
                   "key",
                   Mode::Plain,
                   false,
                   CodePageKind::Utf8,
                   {"f.txt[1028]: key"}});
  // A search that gives up the bytes already compared after a partial match would miss this one:
  // "aa" matches at 0, but the occurrence starts at 1, inside that part.
  cases.push_back({"BinaryFindsTheOccurrenceAfterAPartialOne",
                   "aaab",
                   "aab",
                   Mode::Binary,
                   false,
                   CodePageKind::Utf8,
                   {"f.txt:1" + CodePageText("バイト目")}});
  cases.push_back({"BinaryOccurrenceCutByTheEndIsNoHit",
                   "xxaa",
                   "aab",
                   Mode::Binary,
                   false,
                   CodePageKind::Utf8,
                   {}});
  // The literal is split because a hex escape takes in all hex digits after it, and a, B and c are
  // such digits. The ASCII letters fold, but the last byte is 89 in the file and A9 in the needle,
  // which differ.
  cases.push_back({"BinaryIgnoresAsciiCaseOnly",
                   std::string("\0\x01"
                               "aBc\xC3\x89",
                               7),
                   "ABC\xC3\xA9",
                   Mode::Binary,
                   false,
                   CodePageKind::Utf8,
                   {}});
  // An offset of 0 is a hit like any other and must not be taken for "nothing found".
  cases.push_back({"BinaryFirstOccurrenceFromZero",
                   "abc\nabc",
                   "ABC",
                   Mode::Binary,
                   false,
                   CodePageKind::Utf8,
                   {"f.txt:0" + CodePageText("バイト目")}});
  // Only ASCII letters fold in a binary search, in the file and in the string.
  const std::string widths = Repeat(".", 242) + "ＡＢＣ" + "ａｂｃ" + "ΑΒΓαβγАБВабв";
  cases.push_back({"BinaryFullWidthCapitalsAsTyped",
                   widths,
                   "ＡＢＣ",
                   Mode::Binary,
                   false,
                   CodePageKind::Utf8,
                   {"f.txt:242" + CodePageText("バイト目")}});
  // 242 dots and six full-width letters of three bytes each come first: 242 + 18 = 260.
  cases.push_back({"BinaryGreekCapitalsAsTyped",
                   widths,
                   "ΑΒΓ",
                   Mode::Binary,
                   false,
                   CodePageKind::Utf8,
                   {"f.txt:260" + CodePageText("バイト目")}});
  // After the Greek at 260 come nine letters of two bytes each before the lowercase Cyrillic: 260
  // + 18 = 278. Folding beyond ASCII would give the capitals at 272.
  cases.push_back({"BinaryCyrillicLowercaseAsTyped",
                   widths,
                   "абв",
                   Mode::Binary,
                   false,
                   CodePageKind::Utf8,
                   {"f.txt:278" + CodePageText("バイト目")}});
  cases.push_back({"EmptyFileText", "", "x", Mode::CaseInsensitive, false, CodePageKind::Utf8, {}});
  cases.push_back({"EmptyFileBinary", "", "x", Mode::Binary, false, CodePageKind::Utf8, {}});
  // "f.txt[1]: " and "key" take 13 bytes and 336 characters take 1008, which makes 1021. One more
  // character would end at 1024, past the limit of 1023.
  cases.push_back({"LongDisplayIsCutAtACharacter",
                   "key" + Repeat("日", 600) + "\n",
                   "key",
                   Mode::Plain,
                   false,
                   CodePageKind::Utf8,
                   {"f.txt[1]: key" + Repeat("日", 336)}});
  // The results are left to the reference: hits in pieces 12001, 21002 and 21005. The 5000 z fill
  // two pieces of 2047 bytes and put the last "key" after 906 more in a third.
  cases.push_back({"LateFirstHitInABigFile",
                   CodeLines(12000) + "the KEY here\n" + CodeLines(9000) + "key again\n" +
                       Repeat("z", 5000) + "key\n",
                   "key",
                   Mode::CaseInsensitive,
                   false,
                   CodePageKind::Utf8,
                   {}});
  // The first hit is in piece 147, as 146 pieces of 2047 bytes cover 298862 of the 300000 letters
  // before it. The second, at byte 500003, is in piece 245.
  cases.push_back({"HitsInAVeryLongLine",
                   Repeat("q", 300000) + "key" + Repeat("q", 200000) + "KEY" + Repeat("q", 9000),
                   "key",
                   Mode::CaseInsensitive,
                   false,
                   CodePageKind::Utf8,
                   {}});
  cases.push_back({"BinaryOccurrenceFarIntoTheFile",
                   CodeLines(10000) + "NEEDLE" + CodeLines(10),
                   "needle",
                   Mode::Binary,
                   false,
                   CodePageKind::Utf8,
                   {}});
  // 70001 does not fit in 16 bits, so a line number stored in that width anywhere on its way would
  // come out wrong.
  cases.push_back({"LineAbove65535IsTaggedExactly",
                   Repeat("l\n", 70000) + "key\n",
                   "key",
                   Mode::Plain,
                   false,
                   CodePageKind::Utf8,
                   {"f.txt[70001]: key"}});
  // The hits are pieces 1, 3 and 5: the 2050 w fill piece 4 with 2047 bytes and leave three in
  // front of the "7".
  cases.push_back({"RegexMatchesPieces",
                   "foo123\nbar\r\nbaz9\n" + Repeat("w", 2050) + "7\n",
                   "[0-9]+",
                   Mode::Regex,
                   false,
                   CodePageKind::Utf8,
                   {}});
  return cases;
}

class WalkMatchingTest : public ::testing::TestWithParam<MatchCase> {};

TEST_P(WalkMatchingTest, SameAsReadingPieceByPieceAtEveryBlockSize) {
  const MatchCase& c = GetParam();
  if (c.mode == Mode::Regex && TestRegex() == nullptr) {
    GTEST_SKIP() << "no regex library";
  }
  ScopedCodePage codePage(c.codePage);
  // With detection on, a file could be read in an encoding of its own, while the reference reads
  // everything in the case's code page.
  ScopedEncodingDetection oneCodePage(false);
  TempTree tree;
  tree.Write("f.txt", c.bytes);

  WalkRequest request;
  request.needle = c.needle;
  request.options.caseSensitive = c.mode == Mode::Plain || c.mode == Mode::Regex;
  request.options.regex = c.mode == Mode::Regex;
  request.options.binary = c.mode == Mode::Binary;
  request.options.oneHitPerFile = c.oneHit;
  // The request keeps the needle as typed, so the walk has to do its own lowering. Only the
  // reference gets this lowered copy.
  std::string needle = LoweredAsRequested(c.needle, request.options);
  if (c.mode == Mode::Regex) {
    // Must come before Reference, whose regex mode matches with whatever pattern TestRegex()
    // holds.
    ASSERT_NE(TestRegex()->Compile(c.needle.c_str()), 0);
  }
  std::vector<RecordedLine> expected = Reference("f.txt", c.bytes, needle, c.mode, c.oneHit);
  // An empty list in the case while the reference finds hits means the results were not written
  // out, as for the big files. In that one situation the texts are not compared, and the walk is
  // checked against the reference alone.
  if (!c.expected.empty() || expected.empty()) {
    std::vector<std::string> texts;
    for (const RecordedLine& line : expected) texts.push_back(line.text);
    ASSERT_EQ(texts, c.expected) << "the reference itself disagrees with the case";
  }

  // The sizes around 2047 put block ends next to piece ends, and 100 cuts a piece into many
  // blocks.
  std::vector<std::size_t> sizes{kDefaultScanBlockBytes, 4093, 2049, 2048, 2047, 100};
  // Blocks of a few bytes split characters, needles and "\r\n" at every place, but would take long
  // on the big files.
  if (c.bytes.size() < 20000) sizes.insert(sizes.end(), {1, 2, 3, 7});
  for (std::size_t size : sizes) {
    request.tuning.blockBytes = size;
    WalkResult result = RunWalk(tree.Root(), request);
    // ASSERT, because the loop below indexes result.lines up to the expected size.
    ASSERT_EQ(result.lines.size(), expected.size()) << "block size " << size;
    for (std::size_t i = 0; i < expected.size(); ++i) {
      EXPECT_EQ(result.lines[i].text, expected[i].text) << "block size " << size << ", line " << i;
      EXPECT_EQ(result.lines[i].at, expected[i].at) << "block size " << size << ", line " << i;
    }
    EXPECT_EQ(result.hitCount, static_cast<std::int32_t>(expected.size()));
    // The file is listed once however many hits it has, and not at all without one.
    EXPECT_EQ(result.paths.size(), expected.empty() ? 0u : 1u);
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, WalkMatchingTest, ::testing::ValuesIn(Cases()),
                         [](const auto& info) { return std::string(info.param.name); });

// Keeps a copy of every hit, to look at once the walk is over.
class HitRecorder : public WalkSink {
 public:
  // The two views own no text, so both are copied into strings that outlive the call.
  void OnHit(const Hit& hit, std::string_view displayName, std::string_view piece) override {
    hits.push_back({hit, std::string(displayName), std::string(piece)});
  }
  void OnProgress(std::int32_t, std::int32_t) override {}
  std::vector<KeptHit> hits;
};

// What one hit must carry. A text hit has a line number, a piece and a match range in bytes from
// the start of that piece; a binary hit has only the byte offset, with the other values 0 or
// empty.
struct ExpectedHit {
  std::uint32_t fileIndex;
  std::uint32_t lineNumber;
  std::string piece;
  std::size_t matchStart;
  std::size_t matchLength;
  std::uint64_t byteOffset = 0;
};

struct HitCase {
  const char* name;
  std::string bytes;
  std::string needle;
  Mode mode;
  std::vector<ExpectedHit> expected;  // from f.txt (file 0) and then g.txt (file 1)
};

std::ostream& operator<<(std::ostream& out, const HitCase& c) { return out << c.name; }

// Unlike a results line, the piece keeps its line end and its NUL bytes, and the file's own case.
// An empty regex match still counts as a hit. For "....NEEDLE..needle" one hit at offset 4 is
// expected, and none for the second occurrence at 12.
std::vector<HitCase> HitCases() {
  return {
      {"CaseInsensitiveGivesPieceAndMatch",
       "x key\r\nKEY y\n",
       "KEY",
       Mode::CaseInsensitive,
       {{0, 1, "x key\r\n", 2, 3},
        {0, 2, "KEY y\n", 0, 3},
        {1, 1, "x key\r\n", 2, 3},
        {1, 2, "KEY y\n", 0, 3}}},
      {"MatchInTheSecondPieceOfALongLine",
       Repeat("x", 3000) + "needle\n",
       "needle",
       Mode::Plain,
       {{0, 2, Repeat("x", 953) + "needle\n", 953, 6},
        {1, 2, Repeat("x", 953) + "needle\n", 953, 6}}},
      {"RegexRangeWithANulBefore",
       std::string("a\0neeedle\n", 10),
       "ne+dle",
       Mode::Regex,
       {{0, 1, std::string("a\0neeedle\n", 10), 2, 7},
        {1, 1, std::string("a\0neeedle\n", 10), 2, 7}}},
      {"RegexEmptyMatch", "b\n", "a*", Mode::Regex, {{0, 1, "b\n", 0, 0}, {1, 1, "b\n", 0, 0}}},
      {"BinaryGivesTheOffset",
       "....NEEDLE..needle",
       "needle",
       Mode::Binary,
       {{0, 0, "", 0, 0, 4}, {1, 0, "", 0, 0, 4}}},
  };
}

class WalkHitTest : public ::testing::TestWithParam<HitCase> {};

// Two files with the same bytes show that line numbers and offsets start afresh in the second file
// while the file index goes up.
TEST_P(WalkHitTest, HitsCarryTheFileThePieceAndTheMatchAtEveryBlockSize) {
  const HitCase& c = GetParam();
  if (c.mode == Mode::Regex && TestRegex() == nullptr) GTEST_SKIP() << "no regex library";
  ScopedCodePage codePage(CodePageKind::Utf8);
  TempTree tree;
  tree.Write("f.txt", c.bytes);
  tree.Write("g.txt", c.bytes);
  WalkRequest request;
  request.needle = c.needle;
  request.options.caseSensitive = c.mode == Mode::Plain || c.mode == Mode::Regex;
  request.options.regex = c.mode == Mode::Regex;
  request.options.binary = c.mode == Mode::Binary;
  for (std::size_t size : {kDefaultScanBlockBytes, std::size_t{7}, std::size_t{1}}) {
    request.tuning.blockBytes = size;
    // A new state and recorder for each block size keep the hits of one run out of the next.
    std::unique_ptr<SearchState> state = MakeState(request);
    HitRecorder recorder;
    WalkInto(tree.Root(), *state, request, recorder);
    // Stops before the loop could index past the recorded hits.
    ASSERT_EQ(recorder.hits.size(), c.expected.size()) << "block size " << size;
    for (std::size_t i = 0; i < c.expected.size(); ++i) {
      const KeptHit& kept = recorder.hits[i];
      const Hit& hit = kept.hit;
      const ExpectedHit& want = c.expected[i];
      std::string where = "block size " + std::to_string(size) + ", hit " + std::to_string(i);
      EXPECT_EQ(hit.kind, c.mode == Mode::Binary ? HitKind::Binary : HitKind::Text) << where;
      EXPECT_EQ(hit.file, want.fileIndex) << where;
      EXPECT_EQ(kept.displayName, want.fileIndex == 0 ? "f.txt" : "g.txt") << where;
      EXPECT_EQ(hit.line, want.lineNumber) << where;
      EXPECT_EQ(kept.piece, want.piece) << where;
      EXPECT_EQ(hit.matchStart, want.matchStart) << where;
      EXPECT_EQ(hit.matchLength, want.matchLength) << where;
      EXPECT_EQ(hit.byteOffset, want.byteOffset) << where;
      EXPECT_EQ((FileLine{hit.file, hit.line}), (FileLine{want.fileIndex, want.lineNumber}))
          << where;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, WalkHitTest, ::testing::ValuesIn(HitCases()),
                         [](const auto& info) { return std::string(info.param.name); });

// Random texts over a small alphabet make hits at block, piece and line edges
// common; every run is compared with the reference at a random block size.
// Returns the number of hits seen.
std::size_t RunRandomRounds(CodePageKind codePage, const std::vector<std::string>& alphabet,
                            const std::vector<std::string>& needles, std::uint64_t seed) {
  // The code page is set before anything is lowered or cut into pieces, since both depend on it.
  ScopedCodePage scopedCodePage(codePage);
  const Mode modes[] = {Mode::Plain, Mode::CaseInsensitive, Mode::Binary};
  // A linear congruential generator on the local copy of the seed, so a given seed repeats the
  // same rounds in every run. The unsigned product wraps by design. The shift drops the low bits,
  // which vary least in such a generator. n must not be 0.
  auto next = [&seed](std::size_t n) {
    seed = seed * 6364136223846793005ull + 1442695040888963407ull;
    return static_cast<std::size_t>((seed >> 33) % n);
  };
  TempTree tree;
  std::size_t hits = 0;
  for (int round = 0; round < 300; ++round) {
    std::string bytes;
    // Can be 0, so empty files are among the rounds.
    std::size_t parts = next(400);
    for (std::size_t i = 0; i < parts; ++i) {
      // The last entry (a long run) is rare, so that most files stay small.
      std::size_t pick = next(alphabet.size() * 4);
      // With ten entries pick runs from 0 to 39. Values below 10 choose directly; the rest are
      // taken modulo 9 and reach only the first nine, so the last entry comes up once in 40. The
      // alphabet needs at least two entries, or the modulo would be by zero.
      bytes += pick < alphabet.size() ? alphabet[pick] : alphabet[pick % (alphabet.size() - 1)];
    }
    tree.Write("f.txt", bytes);
    Mode mode = modes[next(3)];
    WalkRequest request;
    request.needle = needles[next(needles.size())];
    request.options.caseSensitive = mode == Mode::Plain;
    request.options.binary = mode == Mode::Binary;
    request.options.oneHitPerFile = next(4) == 0;
    std::string needle = LoweredAsRequested(request.needle, request.options);
    std::vector<RecordedLine> expected =
        Reference("f.txt", bytes, needle, mode, request.options.oneHitPerFile == 1);
    // From 1 to 5000, so blocks both shorter and longer than a piece occur.
    std::size_t blockSize = 1 + next(5000);
    request.tuning.blockBytes = blockSize;
    WalkResult result = RunWalk(tree.Root(), request);
    // Counts the reference's hits, so that the callers can tell whether the texts matched often
    // enough to test anything.
    hits += expected.size();
    std::string context = "round " + std::to_string(round) + ", block size " +
                          std::to_string(blockSize) + ", needle " + request.needle;
    EXPECT_EQ(result.lines.size(), expected.size()) << context;
    // Ends at the first round with a different count, which also keeps the indexing below in
    // range. ASSERT cannot be used in a function that returns a value.
    if (result.lines.size() != expected.size()) return hits;
    for (std::size_t i = 0; i < expected.size(); ++i) {
      EXPECT_EQ(result.lines[i].text, expected[i].text) << context << ", line " << i;
      EXPECT_EQ(result.lines[i].at, expected[i].at) << context << ", line " << i;
    }
  }
  return hits;
}

// The run of 2100 letters is longer than a piece, so matches also fall on piece ends. The needle
// "b\r" can match only before the line end is removed: the piece "b\r\n" is a hit and is shown as
// "b".
TEST(WalkMatchingRandomTest, RandomUtf8TextsAgreeWithTheReference) {
  std::size_t hits = RunRandomRounds(
      CodePageKind::Utf8,
      {"a", "A", "b", "\n", "\r\n", "x", "\xC3\xA9", "\xC3\x89", "ab\n", std::string(2100, 'a')},
      {"a", "ab", "AAB", "ba", "aaaa",
       "\xC3\xA9"
       "a",
       "b\r"},
      12345);
  // Without this, rounds in which both sides find nothing would pass as agreement.
  EXPECT_GT(hits, 1000u) << "the random texts hardly ever match";
}

// The last needle, 41 83 61, also occurs in the bytes 83 41 83 61, starting inside a character. A
// text search must pass over it there, while a binary search takes it as a hit.
TEST(WalkMatchingRandomTest, RandomCp932TextsAgreeWithTheReference) {
  // ア and ヂ end in the ASCII bytes 'A' and 'a'; Ａ lowers to ａ.
  std::size_t hits = RunRandomRounds(
      CodePageKind::Cp932,
      {"a", "A", "\x83\x41", "\x83\x61", "\n", "\x82\x60", "\x82\x81", std::string(2100, 'A')},
      {"a", "aa", "Aa", "\x83\x41", "\x82\x81", "a\x83\x41", "\x41\x83\x61"}, 777);
  EXPECT_GT(hits, 1000u) << "the random texts hardly ever match";
}

// The long entry has 1 + 600 * 4 = 2401 bytes, more than a piece holds. What stands before it on
// the line decides whether the limit of 2047 falls between two characters or inside one.
TEST(WalkMatchingRandomTest, RandomEucJpTextsAgreeWithTheReference) {
  // Long lines of double-byte characters put many cuts inside a character;
  // the halves of 唖 (B0 A2) and あ (A4 A2) side by side read as △ (A2 A4).
  std::size_t hits = RunRandomRounds(
      CodePageKind::EucJp,
      {"x", "\xB0\xA2", "\xA4\xA2", "\xA2\xA4", "\n", "X", "\xA3\xC1",
       "x" + Repeat("\xB0\xA2\xA4\xA2", 600)},
      {"\xA2\xA4", "x", "\xA4\xA2\xA2\xA4", "\xB0\xA2", "\xA3\xC1", "x\xB0\xA2"}, 4242);
  EXPECT_GT(hits, 1000u) << "the random texts hardly ever match";
}

}  // namespace
}  // namespace talve::test
