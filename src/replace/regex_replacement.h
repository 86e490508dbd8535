// The replace after a regular-expression search: the replacement text with
// its group references, and the hit lines rewritten match by match.
#pragma once

#include <array>
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "codepage_names.h"
#include "regex_binding.h"
#include "replace_texts.h"

namespace talve {

// One stretch of a parsed replacement text: literal bytes, then the group
// they are followed by, if any.
struct ReplacementPart {
  std::string literal;  // in the text's code page
  int group = -1;       // \0 to \9; -1 for none (or a name)
  std::string name;     // \k<name>, resolved at each match; empty for none
};

enum class ReplacementFault {
  kNone,
  kUnknownEscape,  // a backslash before anything but 0-9, k<name> or a backslash
  kNoSuchGroup,    // \N above the expression's number of groups
  kNoSuchName,     // \k<name> that no group of the expression is called
};

struct ParsedReplacement {
  ReplacementFault fault = ReplacementFault::kNone;
  std::string sequence;  // the sequence at fault, as written
  std::vector<ReplacementPart> parts;
};

// Parses `text` (in code page `kind`, as `record`'s expression is): \0 the
// whole match, \1 to \9 a group, \k<name> a named group, \\ a backslash,
// every other byte literal. A backslash byte inside a multibyte character is
// part of that character. Group numbers and names are checked against the
// expression `record` holds.
ParsedReplacement ParseReplacement(CodePageKind kind, std::string_view text, RegexRecord& record);

// The message that refuses a replacement whose parse found `parsed.fault`
// (in the code page); for an expression whose library tells no groups when
// `parsed` is null.
std::string ReplacementRefusal(const ParsedReplacement* parsed);

// How one hit line came out.
enum class LineRewrite {
  kRewritten,  // every match replaced (perhaps none was left)
  kUndecided,  // the library could not decide a match: the line is as read
};

// One code page's expression and replacement, rewriting hit lines.
class RegexRewriter {
 public:
  RegexRewriter(std::unique_ptr<RegexRecord> record, ParsedReplacement replacement,
                CodePageKind kind);
  // `piece` with every match, left to right and without overlaps, replaced by
  // the expanded replacement; an empty match moves on by one character. The
  // line end is never part of a match. Into `output`, which keeps its capacity.
  LineRewrite Rewrite(std::string_view piece, std::string& output);

 private:
  void Expand(std::string_view piece, std::string& output);

  std::unique_ptr<RegexRecord> record_;
  ParsedReplacement replacement_;
  CodePageKind kind_;
  std::vector<GroupSpan> spans_;  // of the current match, reused
};

// The rewriters of one request for every code page a file is matched in,
// each made when the first file in it comes, from the request's texts in
// that code page (the pattern as searchText, the replacement's text).
class RegexRewriters {
 public:
  // `regex` compiled the search's pattern; it must outlive this.
  explicit RegexRewriters(const RegexBinding& regex) : regex_(regex) {}
  // The rewriter for `texts` (texts.ok); null when the expression does not
  // compile in that code page or the replacement does not parse there.
  RegexRewriter* For(const EncodedTexts& texts);

 private:
  const RegexBinding& regex_;
  std::array<std::unique_ptr<RegexRewriter>, 4> rewriters_;
  std::array<bool, 4> tried_ = {};
};

// Whether `replacement` (system code page) can be used with `pattern`, as
// `regex` compiles it for `codePage`: "" when it can, else the message that
// refuses it.
std::string CheckRegexReplacement(const RegexBinding& regex, const std::string& pattern,
                                  const std::string& replacement, CodePageKind codePage);

}  // namespace talve
