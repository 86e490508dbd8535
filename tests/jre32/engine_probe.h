// The library's engine, its plan and its fold, reached without Oniguruma's
// header: it defines struct re_registers, as the C library's regex.h does,
// which GoogleTest includes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace talve::jre32::test {

// What one line gave: a match range, no match, or no answer.
struct LineResult {
  enum class Kind { Match, NoMatch, Undecided, Other };
  Kind kind = Kind::NoMatch;
  std::int32_t position = 0;
  std::int32_t length = 0;
  bool operator==(const LineResult&) const = default;
};

std::ostream& operator<<(std::ostream& out, const LineResult& result);

enum class LinesKind { Candidate, NoLine, Undecided, Refused, Abandoned };

// One match record's engine, in a code page by its iconv name.
class EngineProbe {
 public:
  explicit EngineProbe(const char* codePage);
  ~EngineProbe();
  bool Compile(const std::string& pattern, bool fuzzy);
  std::string Message() const;
  LineResult Match(const char* line, std::size_t length);
  LinesKind SearchLines(const std::string& block, std::size_t from, std::size_t& position);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// Oniguruma alone on one line, without its LF or CR LF, under the library's
// step budget and with the library's fold in fuzzy mode: the line search as it
// was before any plan. In UTF-8 a byte that starts no valid character is one
// that nothing matches and that hides nothing after it, as grep has it.
class ReferenceProbe {
 public:
  ReferenceProbe(const std::string& pattern, bool fuzzy, const char* codePage);
  ~ReferenceProbe();
  bool Compiled() const;
  LineResult Match(const std::string& line);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// The looser form that screens lines for the automaton (empty: none), of
// an expression in a code page.
std::string ScreenOf(const std::string& pattern, const char* codePage, bool ignoreCase);

struct PlanProbe {
  std::vector<std::string> literals;  // the set looked for, caseless letters in lowercase
  std::vector<std::vector<std::string>> alsoRequired;
  std::string blockPattern;
  bool blockPatternCompiles = false;
  std::vector<std::string> caseGuards;
};

// Every character of the code page whose case fold holds an ASCII letter, as
// Oniguruma's tables have them.
std::vector<std::string> CharactersFoldingToAsciiLetters(const char* codePage);

// The plan of a UTF-8 expression.
PlanProbe PlanOf(const std::string& pattern, bool ignoreCase);

struct FoldProbe {
  std::string bytes;  // the fold, or the text itself when nothing folds
  std::vector<std::uint32_t> offsets;
};

// The fuzzy fold of a code page.
class FolderProbe {
 public:
  explicit FolderProbe(const char* codePage);
  ~FolderProbe();
  FoldProbe Fold(const char* text, std::size_t length) const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace talve::jre32::test
