// The matchers of the walk: one call that finds the next match in a piece of
// bytes from an offset, behind it the plain, case-insensitive, binary and
// regular-expression forms.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "codepage.h"
#include "regex_binding.h"

namespace talve {

inline constexpr std::size_t kNoMatch = static_cast<std::size_t>(-1);

// Where a match lies: byte offsets into the data given to Find.
struct TextMatch {
  std::size_t start = kNoMatch;  // kNoMatch when there is no match
  std::size_t length = 0;        // may be 0 (an empty regular-expression match)

  bool Found() const { return start != kNoMatch; }
  friend bool operator==(const TextMatch&, const TextMatch&) = default;
};

// What one search over many whole pieces tells (see ScreenPieces).
struct PiecesVerdict {
  enum class Kind {
    NoPiece,       // no piece from `from` on matches
    Candidate,     // the piece holding byte `at` may match; the pieces before it do
                   // not
    AskEachPiece,  // match each piece on its own, from the one holding byte `at`
                   // on
  };
  Kind kind = Kind::AskEachPiece;
  std::size_t at = 0;  // a byte offset into the data given
};

enum class MatchKind {
  Plain,            // bytes compared exactly
  CaseInsensitive,  // text lowered multibyte-aware; the needle is already
                    // lowered
  Binary,           // ASCII letters compared without case, other bytes exactly
  Regex,            // the regular-expression binding, one piece at a time
};

class TextMatcher {
 public:
  virtual ~TextMatcher() = default;

  // The first match at or after `from` that lies wholly inside data[0, size),
  // in offsets into `data`; Found() is false if there is none. NUL bytes are
  // ordinary bytes, and nothing is read at or past data[size]. Plain,
  // case-insensitive and binary matches are raw: whether the start begins a
  // character of its piece is the caller's check, so these kinds can be given
  // a whole block. The regex kind takes data[0, size) as one line (anchors
  // bind to its ends) and starts the search at `from`.
  virtual TextMatch Find(const char* data, std::size_t size, std::size_t from) const = 0;

  // `data[0, size)` holds whole pieces that are whole lines (each up to and
  // including a line feed, the last perhaps without one). Says, from the
  // piece that starts at `from` on, which piece is the first that Find may
  // match when given that piece alone. The regex kind asks its library to
  // search all of them at once where it can; by default every piece is asked.
  virtual PiecesVerdict ScreenPieces(const char* data, std::size_t size, std::size_t from) const;

  // The length in bytes of every match of the fixed-text kinds; 0 for the
  // regex kind, whose matches vary.
  virtual std::size_t NeedleLength() const = 0;

  // Pieces so far for which Find had no answer and found nothing: the regex
  // library gave up on them. The other kinds decide every piece.
  virtual std::uint64_t UndecidedCount() const { return 0; }

  MatchKind Kind() const { return kind_; }
  // The code page of the bytes it is given: the needle is in it, and its
  // characters decide where a match may start.
  CodePageKind CodePage() const { return codePage_; }

 protected:
  TextMatcher(MatchKind kind, CodePageKind codePage) : kind_(kind), codePage_(codePage) {}

 private:
  MatchKind kind_;
  CodePageKind codePage_;
};

// Where the search for the match after `match` (found in data[0, size))
// starts: its end, or for an empty match the next character, so that a loop
// over the matches of a piece always moves on and never starts inside a
// character. Past the end (size + 1) when nothing is left to search.
std::size_t NextSearchStart(const char* data, std::size_t size, const TextMatch& match,
                            CodePageKind codePage = CurrentCodePage());

// A matcher for `needle` (lowered already unless `kind` is Plain or Regex),
// which holds whole characters of `codePage` as the request cuts it.
// `regex` must outlive the matcher and is used only by the Regex kind, which
// matches with its record.
std::unique_ptr<TextMatcher> MakeTextMatcher(MatchKind kind, const std::string& needle,
                                             RegexBinding* regex = nullptr,
                                             CodePageKind codePage = CurrentCodePage());
// A regex matcher on one match record (a searching thread's own, from
// RegexBinding::NewRecord, compiled for `codePage`); null matches nothing.
// `record` must outlive it.
std::unique_ptr<TextMatcher> MakeRegexMatcher(RegexRecord* record,
                                              CodePageKind codePage = CurrentCodePage());
// A matcher of `kind` that finds nothing: for text whose encoding cannot
// hold the search string. `needleLength` is what NeedleLength tells.
std::unique_ptr<TextMatcher> MakeNothingMatcher(MatchKind kind, std::size_t needleLength,
                                                CodePageKind codePage);

}  // namespace talve
