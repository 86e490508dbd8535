// The process's connection to the regular-expression library (libjre32.so).
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "codepage.h"
#include "shared_library.h"

namespace talve {

inline constexpr std::size_t kMatchRecordSize = 54;
// Offsets of the fields the program touches; every other byte is the library's.
inline constexpr std::size_t kRecordSizeOffset = 0;      // 32-bit, 54
inline constexpr std::size_t kStartPositionOffset = 8;   // 32-bit
inline constexpr std::size_t kMatchPositionOffset = 24;  // 32-bit, byte offset into the line
inline constexpr std::size_t kFuzzyOffset = 28;          // 16-bit, 1 or 0
// 32-bit, the match's length in bytes; written by a library that has the
// byte-line entry point.
inline constexpr std::size_t kMatchLengthOffset = 32;
// 32-bit, what the last match made of its line; written by a library that has
// the byte-line entry point (see RegexOutcome).
inline constexpr std::size_t kMatchStatusOffset = 36;

// What a match made of a line. Undecided: the library gave up (its step
// budget or memory ran out), so the line is neither a hit nor a miss.
// Stopped: the stop flag ended the match first.
enum class RegexOutcome { Match, NoMatch, Undecided, Stopped };

struct RegexMatch {
  RegexOutcome outcome = RegexOutcome::NoMatch;
  std::int32_t position = 0;  // byte offset into the line, on Match only
  std::int32_t length = 0;    // bytes matched, on Match only; 0 from a library that cannot say
};

// What one search of many lines found. Candidate: the line that holds
// `position` may match and must be matched on its own; the lines before it do
// not match. NoLine: no line matches. AskEachLine: match each line from the
// one that holds `position` on by itself (a library without the block entry
// point, an expression it keeps to single lines, a block over its step
// budget, or text where nearly every line matches). Stopped: the stop flag
// ended the search.
enum class LinesOutcome { Candidate, NoLine, AskEachLine, Stopped };

struct LinesMatch {
  LinesOutcome outcome = LinesOutcome::AskEachLine;
  std::size_t position = 0;  // byte offset into the block
};

// The library's entry points, looked up by the binding; the optional ones
// (our own additions) are null in an older library.
struct RegexEntryPoints {
  using OpenFn = std::int32_t (*)(void*);
  using CompileFn = std::int32_t (*)(void*, const char*);
  using MatchFn = std::int32_t (*)(void*, const char*);
  using CloseFn = std::int32_t (*)(void*);
  using SetCodePageFn = std::int32_t (*)(void*, const char*);
  using MatchBytesFn = std::int32_t (*)(void*, const char*, std::int32_t);
  using AbortCheckFn = std::int32_t (*)(void*);
  using SetAbortCheckFn = std::int32_t (*)(void*, AbortCheckFn, void*);
  using SearchLinesFn = std::int32_t (*)(void*, const char*, std::int32_t);
  using GroupCountFn = std::int32_t (*)(void*);
  using GroupSpansFn = std::int32_t (*)(void*, std::int32_t*, std::int32_t);
  using GroupNumberFn = std::int32_t (*)(void*, const char*, std::int32_t);

  OpenFn open = nullptr;
  CompileFn compile = nullptr;
  MatchFn getMatchInfo = nullptr;
  CloseFn close = nullptr;
  void* getVersion = nullptr;
  void* getMessage = nullptr;
  SetCodePageFn setCodePage = nullptr;       // optional: the code page of the next compile
  MatchBytesFn getMatchInfoBytes = nullptr;  // optional: a line by its length, with a status
  SetAbortCheckFn setAbortCheck = nullptr;   // optional: the check that abandons a match
  SearchLinesFn searchLines = nullptr;       // optional: many lines at once
  // Optional, all three or none: the groups of a match.
  GroupCountFn groupCount = nullptr;
  GroupSpansFn groupSpans = nullptr;
  GroupNumberFn groupNumber = nullptr;
};

// Where a group of a match lies: byte offsets into the line; begin -1 for a
// group that took no part in the match.
struct GroupSpan {
  std::int32_t begin = -1;
  std::int32_t end = -1;
  bool TookPart() const { return begin >= 0; }
};

// One match record of the library and what goes with it. The library keeps
// all matching state in the record, so each searching thread can have its
// own; one record is never used by two threads at once.
class RegexRecord {
 public:
  // Zeroes the record, sets its size and opens it with Jre2Open.
  explicit RegexRecord(const RegexEntryPoints& entries);
  // Closes the record if it was opened.
  ~RegexRecord();
  RegexRecord(const RegexRecord&) = delete;
  RegexRecord& operator=(const RegexRecord&) = delete;

  bool IsOpen() const { return isOpen_ != 0; }
  // Non-zero when `pattern` (NUL-terminated, in `codePage`) compiled for
  // text in `codePage`; an empty pattern, or a record that is not open, gives
  // 0 without a call.
  int Compile(const char* pattern, CodePageKind codePage = CurrentCodePage());
  // Byte offset of the match in the NUL-terminated `line`, searching from byte
  // `start`; none for no match, an empty line or a record that is not open.
  std::optional<std::int32_t> Match(const char* line, std::int32_t start);
  // The `length` bytes at `line` (NUL bytes are part of the line), searched
  // from byte `start`; nothing at or past line[length] is read. A library
  // without the byte-line entry point is given a NUL-terminated copy and sees
  // the line up to its first NUL. An empty line, or a record that is not
  // open, is NoMatch without a call.
  RegexMatch MatchPiece(const char* line, std::size_t length, std::int32_t start);
  // Searches `block[0, length)`, whole lines each ending in a line feed but
  // perhaps the last, from the line that starts at byte `start` on, for the
  // first line that may match when matched alone by MatchPiece.
  LinesMatch MatchLines(const char* block, std::size_t length, std::size_t start);
  // Writes the fuzzy box's check state (1 or 0) into the record; read by the
  // next Compile.
  void SetFuzzy(std::int16_t fuzzy);
  std::int16_t Fuzzy() const;
  // Whether the library tells the groups of a match (the three calls below).
  bool HasGroups() const;
  // Capture groups of the compiled expression, group 0 not counted; -1 when
  // nothing is compiled or the library cannot tell.
  int GroupCount();
  // Groups 0 to GroupCount() of the last MatchPiece that matched, into
  // `spans` (resized; its capacity is kept). False when there are none: the
  // last match did not match, was fuzzy, or the library cannot tell.
  bool GroupSpans(std::vector<GroupSpan>& spans);
  // The number of the group called `name` (in the compiled code page): of
  // several of that name, the last that took part in the last match. 0 for none.
  int GroupNumber(std::string_view name);
  // While a flag is watched, matches end as Stopped once *flag is non-zero
  // (the library checks it before each line). The flag must outlive the
  // watch; null ends it.
  void WatchStopFlag(const std::atomic<std::int32_t>* flag);
  const unsigned char* Bytes() const { return bytes_; }

 private:
  const RegexEntryPoints& entries_;
  alignas(8) unsigned char bytes_[kMatchRecordSize] = {};
  std::string lineCopy_;                 // the NUL-terminated line for an older library; its
                                         // capacity is kept
  std::vector<std::int32_t> spanWords_;  // the groups as the library writes them
  std::int32_t isOpen_ = 0;
};

class RegexBinding {
 public:
  // Counts the binding in UseCount(); nothing is loaded yet.
  RegexBinding();
  // Closes the record if it was opened, then releases the library.
  ~RegexBinding();
  RegexBinding(const RegexBinding&) = delete;
  RegexBinding& operator=(const RegexBinding&) = delete;

  // Loads the library ("jre32.dll" by default), looks up its six entry points
  // and opens the match record. True when regular expressions are available.
  // Meant to be called once: a later call returns the first answer.
  bool Open(const std::string& libraryName = "jre32.dll");
  // The match record's operations (see RegexRecord); a binding that is not
  // open answers as a record that is not open.
  // `pattern` is in `codePage`, which the records NewRecord makes share.
  int Compile(const char* pattern, CodePageKind codePage = CurrentCodePage());
  std::optional<std::int32_t> Match(const char* line, std::int32_t start);
  RegexMatch MatchPiece(const char* line, std::size_t length, std::int32_t start);
  LinesMatch MatchLines(const char* block, std::size_t length, std::size_t start);
  void SetFuzzy(std::int16_t fuzzy);
  void WatchStopFlag(const std::atomic<std::int32_t>* flag);

  // The match record, null while the binding is not open.
  RegexRecord* Record() { return isOpen_ == 1 ? record_.get() : nullptr; }
  // Another record of the same library, compiled with the pattern and fuzzy
  // mode of the last successful Compile: for another searching thread. It
  // must be destroyed before the binding. Null when the binding is not open,
  // nothing is compiled, or the library refuses.
  std::unique_ptr<RegexRecord> NewRecord() const;
  // The same for text in another code page: `pattern` is the pattern of the
  // last successful Compile, converted to `codePage`. May be called from
  // several threads at once.
  std::unique_ptr<RegexRecord> NewRecord(const std::string& pattern, CodePageKind codePage) const;
  // The pattern of the last successful Compile, in the process's code page.
  const std::string& CompiledPattern() const { return compiled_; }

  bool IsOpen() const { return isOpen_ != 0; }
  const unsigned char* MatchRecord() const;
  // Number of bindings alive in the process.
  static std::int32_t UseCount();

 private:
  bool LookUpEntryPoints();

  static std::atomic<std::int32_t> useCount_;
  SharedLibrary library_;
  RegexEntryPoints entries_;
  std::unique_ptr<RegexRecord> record_;
  std::string compiled_;  // the pattern of the last successful Compile
  CodePageKind compiledCodePage_ = CodePageKind::Utf8;  // and its code page
  std::int32_t isOpen_ = 0;
  bool openTried_ = false;
};

// The process-wide binding, made on first use and destroyed at process end.
RegexBinding& TheRegexBinding();

}  // namespace talve
