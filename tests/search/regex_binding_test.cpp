// RegexBinding against test libraries that record what they were handed, and
// against the real libjre32.so.
#include "regex_binding.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "codepage.h"

namespace talve {
namespace {

// The record kept by the test libraries (tests/core/fake_jre32.cpp).
struct FakeJreLog {
  // The library fills this struct through its own declaration of it, and the tests reach it by a
  // cast pointer. The fields must therefore keep the same order, types and sizes on both sides, or
  // every later field reads wrongly.
  int opens, compiles, matches, closes, codePageCalls;
  std::uint32_t sizeAtOpen;
  bool zeroedAtOpen;
  std::int16_t fuzzyAtCompile;
  std::int32_t startAtMatch;
  char pattern[64];
  char codePage[32];
  // Calls that hand over a length are counted here, apart from the NUL-terminated ones in matches,
  // so a test can tell which of the two the binding chose.
  int byteMatches;
  std::int32_t lengthAtMatch;
  // Unlike the counters, this one goes the other way: a test sets it, and the library answers with
  // it when it finds no match.
  std::int32_t statusToWrite;
  std::int32_t (*abortCheck)(void*);
  void* abortContext;
  int linesCalls;
  std::int32_t startAtLines;
  std::int32_t lengthAtLines;
  std::int32_t linesPositionToWrite;
};

// The variant names what is special about the build: "good" gives libfake_jre32_good.so in
// FAKE_JRE32_DIR.
std::string FakePath(const std::string& variant) {
  return std::string(FAKE_JRE32_DIR) + "/libfake_jre32_" + variant + ".so";
}

// Keeps a test library loaded beside the binding, so that its log can be read
// after the binding has gone, and starts the log afresh.
class FakeLibrary {
 public:
  // RTLD_LOCAL keeps the entry points of one variant out of the global scope, since several
  // variants that export the same names are loaded in one process. EXPECT is used because ASSERT
  // returns from the function, which a constructor does not allow.
  explicit FakeLibrary(const std::string& variant) : path_(FakePath(variant)) {
    handle_ = dlopen(path_.c_str(), RTLD_NOW | RTLD_LOCAL);
    EXPECT_NE(handle_, nullptr) << path_ << ": " << dlerror();
    if (!handle_) return;
    using LogFn = FakeJreLog* (*)();
    // The looked-up function is called at once, so every variant has to export FakeJreLogOf, also
    // those that lack one of the Jre entry points.
    log_ = reinterpret_cast<LogFn>(dlsym(handle_, "FakeJreLogOf"))();
    *log_ = FakeJreLog{};
  }
  // This gives back only the reference taken here. Tests declare the FakeLibrary before the
  // binding, so the binding goes first and the log is still mapped when its last calls are
  // recorded.
  ~FakeLibrary() {
    if (handle_) dlclose(handle_);
  }
  const std::string& path() const { return path_; }
  const FakeJreLog& log() const { return *log_; }
  FakeJreLog& log() { return *log_; }

 private:
  std::string path_;
  void* handle_ = nullptr;
  FakeJreLog* log_ = nullptr;
};

// RTLD_NOLOAD yields a handle only if the library is already in the process, but that handle
// counts as a reference. It has to be closed again, or asking would itself keep the library loaded
// and the next answer would be wrong.
bool IsLoaded(const std::string& path) {
  void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
  if (handle) dlclose(handle);
  return handle != nullptr;
}

TEST(RegexBinding, MissingLibraryLeavesRegularExpressionsUnavailable) {
  for (const char* name : {"no_such_library.dll", "/nonexistent/folder/libjre32.so"}) {
    SCOPED_TRACE(name);
    RegexBinding binding;
    EXPECT_FALSE(binding.Open(name));
    EXPECT_FALSE(binding.IsOpen());
    // The first Open settles the matter for the life of the binding: even a library that would
    // load well is refused afterwards.
    EXPECT_FALSE(binding.Open(FakePath("good"))) << "a second open changed the answer";
    EXPECT_EQ(binding.Compile("a"), 0);
    EXPECT_EQ(binding.Match("a", 0), std::nullopt);
  }
}

class LackingEntryPoint : public ::testing::TestWithParam<const char*> {};

// The parameter is the one entry point left out, so "Jre2Open" loads the variant no_Jre2Open. The
// binding lives in an inner scope so that a close made by its destructor would already be in the
// log when the counts are read.
TEST_P(LackingEntryPoint, CountsAsMissing) {
  FakeLibrary fake(std::string("no_") + GetParam());
  {
    RegexBinding binding;
    EXPECT_FALSE(binding.Open(fake.path()));
    EXPECT_FALSE(binding.IsOpen());
    EXPECT_EQ(binding.Compile("a"), 0);
  }
  EXPECT_EQ(fake.log().opens, 0) << "the record was opened before every entry point was found";
  EXPECT_EQ(fake.log().compiles, 0);
  EXPECT_EQ(fake.log().closes, 0);
}

// JreSetCodePage is not in this list because the binding can do without it; a test of its own
// covers that. The last argument names each case after its entry point, and such names may hold
// only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(RegexBinding, LackingEntryPoint,
                         ::testing::Values("Jre2Open", "Jre2Compile", "Jre2GetMatchInfo",
                                           "Jre2Close", "JreGetVersion", "GetJreMessage"),
                         [](const auto& info) { return std::string(info.param); });

TEST(RegexBinding, FailingOpenIsFinalAndNeverClosesTheRecord) {
  FakeLibrary fake("open_fails");
  {
    RegexBinding binding;
    EXPECT_FALSE(binding.Open(fake.path()));
    EXPECT_FALSE(binding.IsOpen());
    EXPECT_FALSE(binding.Open(fake.path())) << "a failed open is final";
    EXPECT_EQ(binding.Compile("a"), 0);
    EXPECT_EQ(binding.Match("a", 0), std::nullopt);
  }
  // Open was called twice, yet the library saw one call: the second was answered from the
  // remembered failure.
  EXPECT_EQ(fake.log().opens, 1);
  EXPECT_EQ(fake.log().compiles, 0);
  EXPECT_EQ(fake.log().matches, 0);
  EXPECT_EQ(fake.log().closes, 0) << "a record that never opened was closed";
}

// The three variants stand for an open that works, one that the library refuses and one that stops
// at a lacking entry point. In each the library stays loaded as long as the binding lives,
// whatever Open returned.
TEST(RegexBinding, KeepsTheLibraryLoadedUntilDestruction) {
  // No other holder here, so the binding's own reference is what is seen.
  for (const char* variant : {"good", "open_fails", "no_GetJreMessage"}) {
    SCOPED_TRACE(variant);
    std::string path = FakePath(variant);
    {
      RegexBinding binding;
      // The result is ignored on purpose, as two of the three variants make it false.
      binding.Open(path);
      EXPECT_TRUE(IsLoaded(path));
    }
    EXPECT_FALSE(IsLoaded(path));
  }
}

TEST(RegexBinding, OpensAZeroedRecordAndClosesItAtDestruction) {
  FakeLibrary fake("good");
  {
    RegexBinding binding;
    ASSERT_TRUE(binding.Open(fake.path()));
    EXPECT_TRUE(binding.IsOpen());
    EXPECT_EQ(fake.log().sizeAtOpen, 54u);
    EXPECT_TRUE(fake.log().zeroedAtOpen);
    EXPECT_EQ(fake.log().closes, 0);
  }
  EXPECT_EQ(fake.log().opens, 1);
  EXPECT_EQ(fake.log().closes, 1);
}

TEST(RegexBinding, WritesFuzzyAndCodePageBeforeEveryCompile) {
  FakeLibrary fake("good");
  RegexBinding binding;
  ASSERT_TRUE(binding.Open(fake.path()));
  // Both settings change at every step, with fuzzy going 1, 0, 1, so a value written only at the
  // first compile, or left over from the one before, would show.
  struct Step {
    std::int16_t fuzzy;
    CodePageKind codePage;
    const char* iconvName;
  } steps[] = {{1, CodePageKind::Cp932, "CP932"},
               {0, CodePageKind::Utf8, "UTF-8"},
               {1, CodePageKind::EucJp, "EUC-JP"}};
  int compiles = 0;
  for (const Step& step : steps) {
    SCOPED_TRACE(step.iconvName);
    SetCodePage(step.codePage);
    binding.SetFuzzy(step.fuzzy);
    EXPECT_NE(binding.Compile("abc"), 0);
    // The pattern is "abc" each time, and still every Compile must reach the library, because the
    // same text means something else under another code page or fuzzy setting.
    EXPECT_EQ(fake.log().compiles, ++compiles);
    EXPECT_EQ(fake.log().fuzzyAtCompile, step.fuzzy);
    EXPECT_STREQ(fake.log().codePage, step.iconvName);
    EXPECT_STREQ(fake.log().pattern, "abc");
  }
  // The code page belongs to the whole process, so it is set back for the tests that follow.
  SetCodePage(CodePageKind::Utf8);
  std::int16_t fuzzy;
  // memcpy takes the two bytes out of the record whatever their alignment. The last step wrote 1,
  // and the record keeps it after the compile.
  std::memcpy(&fuzzy, binding.MatchRecord() + kFuzzyOffset, sizeof fuzzy);
  EXPECT_EQ(fuzzy, 1);
}

TEST(RegexBinding, CompileRefusesEmptyPatternsAndReportsErrors) {
  FakeLibrary fake("good");
  RegexBinding binding;
  ASSERT_TRUE(binding.Open(fake.path()));
  EXPECT_EQ(binding.Compile(""), 0);
  EXPECT_EQ(binding.Compile(nullptr), 0);
  EXPECT_EQ(fake.log().compiles, 0) << "an empty pattern reached the library";
  // Unlike the empty patterns, this one is handed over and the library rejects it, so the count
  // goes to 1 while the result is still 0.
  EXPECT_EQ(binding.Compile("("), 0);
  EXPECT_EQ(fake.log().compiles, 1);
}

TEST(RegexBinding, MatchPassesTheStartAndReadsThePositionOnlyOnSuccess) {
  FakeLibrary fake("good");
  RegexBinding binding;
  ASSERT_TRUE(binding.Open(fake.path()));
  ASSERT_NE(binding.Compile("abc"), 0);
  EXPECT_EQ(binding.Match("xxabc\n", 0), 2);
  // The position counts from the beginning of the text, not from the start offset: from 1 on, the
  // next "abc" in "abcabc" is at 3, not 2.
  EXPECT_EQ(binding.Match("abcabc", 1), 3);
  EXPECT_EQ(fake.log().startAtMatch, 1);
  // The test library leaves a position in the record on failure, too.
  EXPECT_EQ(binding.Match("xyz", 0), std::nullopt);
  EXPECT_EQ(fake.log().matches, 3);
  EXPECT_EQ(binding.Match("", 0), std::nullopt);
  EXPECT_EQ(binding.Match(nullptr, 0), std::nullopt);
  EXPECT_EQ(fake.log().matches, 3) << "an empty line reached the library";
}

// A library from before group spans: regular expressions work, and the
// record says that it cannot tell groups.
TEST(RegexBinding, LibraryWithoutGroupCallsTellsNoGroups) {
  FakeLibrary fake("good");
  RegexBinding binding;
  ASSERT_TRUE(binding.Open(fake.path()));
  ASSERT_NE(binding.Compile("ab"), 0);
  RegexRecord* record = binding.Record();
  EXPECT_FALSE(record->HasGroups());
  // -1 stands for "cannot tell" and so differs from 0, a pattern without groups.
  EXPECT_EQ(record->GroupCount(), -1);
  EXPECT_EQ(record->MatchPiece("xab", 3, 0).outcome, RegexOutcome::Match);
  std::vector<GroupSpan> spans;
  EXPECT_FALSE(record->GroupSpans(spans));
  EXPECT_EQ(record->GroupNumber("n"), 0);
}

TEST(RegexBinding, LibraryWithoutCodePageCallIsStillAvailable) {
  FakeLibrary fake("no_JreSetCodePage");
  RegexBinding binding;
  ASSERT_TRUE(binding.Open(fake.path()));
  EXPECT_NE(binding.Compile("abc"), 0);
  EXPECT_EQ(binding.Match("abc", 0), 0);
}

TEST(RegexBinding, MatchPieceHandsOverTheLengthAndReadsTheStatus) {
  FakeLibrary fake("good");
  RegexBinding binding;
  ASSERT_TRUE(binding.Open(fake.path()));
  ASSERT_NE(binding.Compile("needle"), 0);
  // The length is given because the constructor would otherwise stop at the NUL: 3 letters, the
  // NUL, "needle" and the line feed make 11 bytes, with "needle" at 4.
  const std::string piece("abc\0needle\n", 11);
  RegexMatch hit = binding.MatchPiece(piece.c_str(), piece.size(), 0);
  EXPECT_EQ(hit.outcome, RegexOutcome::Match) << "the piece was cut at its NUL";
  EXPECT_EQ(hit.position, 4);
  EXPECT_EQ(hit.length, 6);
  EXPECT_EQ(fake.log().lengthAtMatch, 11);
  EXPECT_EQ(fake.log().matches, 0) << "the NUL-terminated call was used";
  // Without a match the library's status decides; a refusal is no answer either.
  const struct {
    std::int32_t status;
    RegexOutcome outcome;
  } statuses[] = {{0, RegexOutcome::NoMatch},
                  {1, RegexOutcome::Undecided},
                  {2, RegexOutcome::Stopped},
                  {3, RegexOutcome::Undecided}};
  for (const auto& s : statuses) {
    SCOPED_TRACE(s.status);
    fake.log().statusToWrite = s.status;
    EXPECT_EQ(binding.MatchPiece("xyz", 3, 0).outcome, s.outcome);
  }
  // The status is still 3 here, which would give Undecided if the library were asked. NoMatch
  // therefore shows that the binding answers for an empty piece by itself, and the count stays at
  // 1 + 4 calls.
  EXPECT_EQ(binding.MatchPiece("", 0, 0).outcome, RegexOutcome::NoMatch);
  EXPECT_EQ(fake.log().byteMatches, 5) << "an empty piece reached the library";
}

TEST(RegexBinding, MatchLinesHandsOverTheBlockAndReadsWhereToGoOn) {
  FakeLibrary fake("good");
  RegexBinding binding;
  ASSERT_TRUE(binding.Open(fake.path()));
  ASSERT_NE(binding.Compile("needle"), 0);
  // The lines begin at 0, 2, 6 and 13, and the block ends at 15. A search from 2 meets the line
  // with the NUL first and finds "needle" at 6.
  const std::string block("a\nb\0x\nneedle\nz\n", 15);
  LinesMatch found = binding.MatchLines(block.data(), block.size(), 2);
  EXPECT_EQ(found.outcome, LinesOutcome::Candidate);
  EXPECT_EQ(found.position, 6u) << "the block was cut at its NUL";
  EXPECT_EQ(fake.log().startAtLines, 2);
  EXPECT_EQ(fake.log().lengthAtLines, 15);
  // Without a line the library's status decides; its position counts only
  // where it says from which line on to match each line alone.
  const struct {
    std::int32_t status;
    LinesOutcome outcome;
    std::size_t position;
  } statuses[] = {{0, LinesOutcome::NoLine, 13},
                  {1, LinesOutcome::AskEachLine, 14},
                  {2, LinesOutcome::Stopped, 13},
                  {3, LinesOutcome::AskEachLine, 13}};
  for (const auto& s : statuses) {
    SCOPED_TRACE(s.status);
    fake.log().statusToWrite = s.status;
    fake.log().linesPositionToWrite = 14;
    // Starting at 13 leaves only "z" to search, so no line is found and the status decides. The
    // written 14 is taken over for status 1 alone; the others return the start, 13.
    LinesMatch none = binding.MatchLines(block.data(), block.size(), 13);
    EXPECT_EQ(none.outcome, s.outcome);
    EXPECT_EQ(none.position, s.position);
  }
  // A start equal to the size leaves nothing to search, so the count stays at 1 + 4 calls.
  EXPECT_EQ(binding.MatchLines(block.data(), block.size(), 15).outcome, LinesOutcome::NoLine);
  EXPECT_EQ(fake.log().linesCalls, 5) << "nothing to search reached the library";
}

TEST(RegexBinding, LibraryBeforeByteLinesIsMatchedUpToTheFirstNul) {
  FakeLibrary fake("before_byte_lines");
  RegexBinding binding;
  ASSERT_TRUE(binding.Open(fake.path()));
  std::atomic<std::int32_t> stop{1};
  // The flag is already set, yet the matches below are not Stopped, because this library has no
  // call that takes the check.
  binding.WatchStopFlag(&stop);  // nothing to hand it to
  ASSERT_NE(binding.Compile("needle"), 0);
  const std::string piece("abc\0needle\n", 11);
  // "needle" lies behind the NUL at 3, where the older call stops reading, so the answer is
  // NoMatch although the piece holds it. "bc" lies before the NUL and is found at 1.
  EXPECT_EQ(binding.MatchPiece(piece.c_str(), piece.size(), 0).outcome, RegexOutcome::NoMatch);
  ASSERT_NE(binding.Compile("bc"), 0);
  RegexMatch hit = binding.MatchPiece(piece.c_str(), piece.size(), 0);
  EXPECT_EQ(hit.outcome, RegexOutcome::Match);
  EXPECT_EQ(hit.position, 1);
  EXPECT_EQ(hit.length, 0) << "an older library does not say";
  EXPECT_EQ(fake.log().matches, 2);
  // The piece ends at its length even where no NUL follows it.
  ASSERT_NE(binding.Compile("cX"), 0);
  const std::string longer = "abcX";
  EXPECT_EQ(binding.MatchPiece(longer.c_str(), 3, 0).outcome, RegexOutcome::NoMatch);
  binding.WatchStopFlag(nullptr);
  // Blocks of lines are left to the caller, a line at a time.
  LinesMatch lines = binding.MatchLines(longer.c_str(), longer.size(), 1);
  EXPECT_EQ(lines.outcome, LinesOutcome::AskEachLine);
  EXPECT_EQ(lines.position, 1u);
}

TEST(RegexBinding, WatchStopFlagGivesTheLibraryACheckOfTheFlag) {
  FakeLibrary fake("good");
  RegexBinding binding;
  ASSERT_TRUE(binding.Open(fake.path()));
  std::atomic<std::int32_t> stop{0};
  binding.WatchStopFlag(&stop);
  ASSERT_NE(fake.log().abortCheck, nullptr);
  // The check is called as the library would call it, with the context it was given. It must read
  // the flag anew each time: 0 while the flag is 0, non-zero once it is set, without another
  // WatchStopFlag.
  EXPECT_EQ(fake.log().abortCheck(fake.log().abortContext), 0);
  stop = 1;
  EXPECT_NE(fake.log().abortCheck(fake.log().abortContext), 0);
  binding.WatchStopFlag(nullptr);
  EXPECT_EQ(fake.log().abortCheck, nullptr) << "the flag may be gone after the watch";
}

TEST(RegexBinding, NewRecordIsOpenedAndCompiledLikeTheFirst) {
  FakeLibrary fake("good");
  {
    RegexBinding binding;
    EXPECT_EQ(binding.NewRecord(), nullptr) << "a record from a binding that is not open";
    ASSERT_TRUE(binding.Open(fake.path()));
    EXPECT_EQ(binding.NewRecord(), nullptr) << "a record before anything was compiled";
    binding.SetFuzzy(1);
    ASSERT_NE(binding.Compile("needle"), 0);
    EXPECT_EQ(binding.Compile("("), 0);  // a failed compile leaves the last good one
    std::unique_ptr<RegexRecord> second = binding.NewRecord();
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(fake.log().opens, 2);
    // The last pattern the library saw before this was "(". Finding "needle" in the log shows that
    // NewRecord compiled the last good pattern again, with the fuzzy setting, into a record of its
    // own.
    EXPECT_STREQ(fake.log().pattern, "needle");
    EXPECT_EQ(fake.log().fuzzyAtCompile, 1);
    EXPECT_EQ(second->MatchPiece("a needle\n", 9, 0).position, 2);
    second.reset();
    // Each record is closed once by its own owner: the second here, the first when the binding
    // goes.
    EXPECT_EQ(fake.log().closes, 1);
  }
  EXPECT_EQ(fake.log().closes, 2);
}

TEST(RegexBinding, UseCountFollowsTheLiveBindings) {
  RegexBinding& shared = TheRegexBinding();
  EXPECT_EQ(&shared, &TheRegexBinding());
  // The process-wide binding was made above and counts as well, hence at least 1. The later counts
  // are compared with this one, not with fixed numbers, since other bindings may be alive.
  std::int32_t before = RegexBinding::UseCount();
  EXPECT_GE(before, 1);
  {
    RegexBinding first;
    EXPECT_EQ(RegexBinding::UseCount(), before + 1);
    {
      RegexBinding second;
      EXPECT_EQ(RegexBinding::UseCount(), before + 2);
    }
    EXPECT_EQ(RegexBinding::UseCount(), before + 1);
  }
  EXPECT_EQ(RegexBinding::UseCount(), before);
}

#ifdef HAVE_REAL_JRE32
TEST(RegexBinding, RealLibraryIsFoundBesideTheProgram) {
  RegexBinding binding;
  ASSERT_TRUE(binding.Open()) << "libjre32.so beside the test program";
  SetCodePage(CodePageKind::Utf8);
  binding.SetFuzzy(0);
  EXPECT_EQ(binding.Compile("("), 0);
  ASSERT_NE(binding.Compile("b+c$"), 0);
  // Positions are bytes, not characters: 日 takes 3 bytes in UTF-8 and "a" one, so "bbc" starts at
  // 4. The $ also matches before the CR LF.
  EXPECT_EQ(binding.Match("日abbc\r\n", 0), 4);
  EXPECT_EQ(binding.Match("ＡＢＣ\n", 0), std::nullopt);
  binding.SetFuzzy(1);
  // Compile has to follow SetFuzzy, as the setting is written into the record at compile time.
  // With it the wide small letters find the narrow capitals behind the 3 bytes of 日.
  ASSERT_NE(binding.Compile("ａｂｃ"), 0);
  EXPECT_EQ(binding.Match("日ABC\n", 0), 3);
  // The program's code page reaches the library: ア (83 41) hides an 'A'.
  SetCodePage(CodePageKind::Cp932);
  binding.SetFuzzy(0);
  ASSERT_NE(binding.Compile("A"), 0);
  EXPECT_EQ(binding.Match("\x83\x41", 0), std::nullopt);
  // The literal is split because a hex escape takes in every hex digit that follows, and "\x41A"
  // would be one escape. The real "A" comes after the two-byte character, at 2.
  EXPECT_EQ(binding.Match("\x83\x41"
                          "A",
                          0),
            2);
  SetCodePage(CodePageKind::Utf8);
}

TEST(RegexBinding, RealLibraryTellsTheGroupsOfAMatch) {
  RegexBinding binding;
  ASSERT_TRUE(binding.Open()) << "libjre32.so beside the test program";
  SetCodePage(CodePageKind::Utf8);
  binding.SetFuzzy(0);
  ASSERT_NE(binding.Compile("(?<a>x)(y)?z"), 0);
  RegexRecord* record = binding.Record();
  ASSERT_TRUE(record->HasGroups());
  EXPECT_EQ(record->GroupCount(), 1) << "with a named group, plain groups do not capture";
  ASSERT_EQ(record->MatchPiece("日xz\n", 6, 0).outcome, RegexOutcome::Match);
  std::vector<GroupSpan> spans;
  ASSERT_TRUE(record->GroupSpans(spans));
  // Entry 0 is the whole match and entry 1 the named group. "xz" follows the 3 bytes of 日, so the
  // match runs from 3 to 5, with the end exclusive.
  ASSERT_EQ(spans.size(), 2u);
  EXPECT_EQ(spans[0].begin, 3);
  EXPECT_EQ(spans[0].end, 5);
  EXPECT_EQ(spans[1].begin, 3);
  EXPECT_EQ(record->GroupNumber("a"), 1);
  EXPECT_EQ(record->GroupNumber("b"), 0);
  EXPECT_EQ(record->MatchPiece("q\n", 2, 0).outcome, RegexOutcome::NoMatch);
  // After a failed match the spans are refused, so those of the match before it cannot be taken
  // for new ones.
  EXPECT_FALSE(record->GroupSpans(spans));
}

TEST(RegexBinding, RealLibraryAnswersForWholePiecesOrSaysWhyNot) {
  RegexBinding binding;
  ASSERT_TRUE(binding.Open());
  SetCodePage(CodePageKind::Utf8);
  binding.SetFuzzy(0);
  ASSERT_NE(binding.Compile("after n"), 0);
  const std::string piece("abc\0after needle\n", 17);
  RegexMatch hit = binding.MatchPiece(piece.c_str(), piece.size(), 0);
  EXPECT_EQ(hit.outcome, RegexOutcome::Match);
  EXPECT_EQ(hit.position, 4);
  EXPECT_EQ(hit.length, 7);
  EXPECT_EQ(binding.Match(piece.c_str(), 0), std::nullopt) << "the C-text call reads past a NUL";

  ASSERT_NE(binding.Compile("(a*)*b"), 0);
  // The nested repeats can split the 30 letters in a vast number of ways before each attempt fails
  // at the "!". The text does hold a match, the "b" behind it, so giving up must be told as
  // Undecided and not as NoMatch.
  const std::string blowUp = "x" + std::string(30, 'a') + "!b\n";
  EXPECT_EQ(binding.MatchPiece(blowUp.c_str(), blowUp.size(), 0).outcome, RegexOutcome::Undecided);
  std::atomic<std::int32_t> stop{1};
  binding.WatchStopFlag(&stop);
  EXPECT_EQ(binding.MatchPiece("aab\n", 4, 0).outcome, RegexOutcome::Stopped);
  stop = 0;
  // Clearing the flag is enough: the same record matches again without a new compile or a new
  // watch.
  EXPECT_EQ(binding.MatchPiece("aab\n", 4, 0).outcome, RegexOutcome::Match);
  binding.WatchStopFlag(nullptr);
  EXPECT_EQ(binding.MatchPiece("ccc\n", 4, 0).outcome, RegexOutcome::NoMatch);
}

TEST(RegexBinding, RecordsOnTwoThreadsMatchApartFromEachOther) {
  RegexBinding binding;
  ASSERT_TRUE(binding.Open());
  SetCodePage(CodePageKind::Utf8);
  binding.SetFuzzy(1);
  ASSERT_NE(binding.Compile("ｎｅ+ｄｌｅ"), 0);
  std::vector<std::string> lines;
  for (int i = 0; i < 2000; ++i) {
    lines.push_back(std::string(i % 7, 'x') + (i % 3 ? "NEEEDLE" : "needle? no") + "\n");
  }
  std::vector<RegexMatch> alone;
  for (const std::string& line : lines)
    alone.push_back(binding.MatchPiece(line.data(), line.size(), 0));
  // The first record's stop flag is set: only its own matches stop.
  std::atomic<std::int32_t> stop{1};
  binding.WatchStopFlag(&stop);
  // Both records are made while the first one is being watched, which shows that NewRecord does
  // not pass the stop flag on.
  std::unique_ptr<RegexRecord> records[] = {binding.NewRecord(), binding.NewRecord()};
  ASSERT_NE(records[0], nullptr);
  ASSERT_NE(records[1], nullptr);
  std::vector<RegexMatch> got[2];
  std::thread threads[2];
  for (int t = 0; t < 2; ++t) {
    // t is captured by value because the loop changes it while the threads run. Each thread uses
    // only its own record and its own vector, so no lock is needed.
    threads[t] = std::thread([&, t] {
      for (const std::string& line : lines) {
        got[t].push_back(records[t]->MatchPiece(line.data(), line.size(), 0));
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  for (int t = 0; t < 2; ++t) {
    ASSERT_EQ(got[t].size(), alone.size());
    for (std::size_t i = 0; i < alone.size(); ++i) {
      EXPECT_EQ(got[t][i].outcome, alone[i].outcome) << "thread " << t << ", line " << i;
      EXPECT_EQ(got[t][i].position, alone[i].position) << "thread " << t << ", line " << i;
      EXPECT_EQ(got[t][i].length, alone[i].length) << "thread " << t << ", line " << i;
    }
  }
  // This line matched before the flag was set, so Stopped can come only from the flag, which still
  // holds for the first record.
  EXPECT_EQ(binding.MatchPiece(lines[1].data(), lines[1].size(), 0).outcome, RegexOutcome::Stopped);
  // The flag is a local that is destroyed before the binding, so the watch must end first.
  binding.WatchStopFlag(nullptr);
}

// Left open on purpose: the process-wide binding closes its record at exit,
// after the library's own static destructors (checked under the sanitizers).
TEST(RegexBinding, ProcessWideBindingStaysOpenUntilExit) {
  RegexBinding& binding = TheRegexBinding();
  ASSERT_TRUE(binding.Open());
  binding.SetFuzzy(1);
  // With fuzzy on, the half-width kana and its separate voicing mark, two characters, match the
  // single hiragana が, which starts after the one byte of "x".
  ASSERT_NE(binding.Compile("ｶﾞ"), 0);
  EXPECT_EQ(binding.Match("xが\n", 0), 1);
}
#endif

}  // namespace
}  // namespace talve
