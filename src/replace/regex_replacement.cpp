/*
 * Parses a replacement text with group references and applies it to each match of a regular
 * expression in a line. ParseReplacement cuts the text into parts, checking each reference against
 * the compiled expression. RegexRewriter owns that expression and the parts: Rewrite finds the
 * matches, and Expand reads the group spans that Rewrite has just stored. RegexRewriters builds
 * one rewriter per code page on first use, while CheckRegexReplacement runs the same parse
 * beforehand to get a message for the user.
 */
#include "regex_replacement.h"

#include <utility>

#include "codepage.h"
#include "string_table.h"
#include "text_matcher.h"

namespace talve {
namespace {

// The enum value indexes the four-element arrays of RegexRewriters, so a kind must lie between 0
// and 3.
std::size_t Slot(CodePageKind kind) { return static_cast<std::size_t>(kind); }

// Reads what follows the backslash at text[at]: the reference into `part`,
// or a fault; `at` moves past what was read.
ReplacementFault ReadEscape(CodePageKind kind, std::string_view text, std::size_t& at,
                            ReplacementPart& part, std::string& sequence, int groupCount,
                            RegexRecord& record) {
  const std::size_t start = at++;
  if (at >= text.size()) {
    sequence = "\\";
    return ReplacementFault::kUnknownEscape;
  }
  const char next = text[at];
  if (next == '\\') {
    part.literal += '\\';
    ++at;
    return ReplacementFault::kNone;
  }
  // One digit is taken: \12 is group 1 followed by a literal 2. With two groups in the expression,
  // \3 is refused.
  if (next >= '0' && next <= '9') {
    ++at;
    part.group = next - '0';
    sequence = text.substr(start, 2);
    return part.group <= groupCount ? ReplacementFault::kNone : ReplacementFault::kNoSuchGroup;
  }
  if (next == 'k' && at + 1 < text.size() && text[at + 1] == '<') {
    std::size_t close = text.find('>', at + 2);
    // In \k<ab> the name is the two bytes between the brackets. An empty or unclosed name falls
    // through and is reported as the unknown sequence \k.
    if (close != std::string_view::npos && close > at + 2) {
      part.name = text.substr(at + 2, close - at - 2);
      at = close + 1;
      sequence = text.substr(start, at - start);
      return record.GroupNumber(part.name) > 0 ? ReplacementFault::kNone
                                               : ReplacementFault::kNoSuchName;
    }
  }
  // Any other sequence: the backslash and the whole character after it.
  sequence = text.substr(start, 1 + CharLengthIn(kind, text.data() + at, text.size() - at));
  return ReplacementFault::kUnknownEscape;
}

// `format` (UTF-8, one "%s") in the code page with `value` spliced in as bytes.
std::string WithSequence(const char* format, const std::string& value) {
  std::string text = CodePageText(format);
  // The format must contain %s, since replace throws when the position is npos.
  std::size_t slot = text.find("%s");
  return text.replace(slot, 2, value);
}

}  // namespace

ParsedReplacement ParseReplacement(CodePageKind kind, std::string_view text, RegexRecord& record) {
  ParsedReplacement parsed;
  const int groupCount = record.GroupCount();
  ReplacementPart part;
  std::size_t at = 0;
  while (at < text.size()) {
    if (text[at] != '\\') {
      // Whole characters, so that a backslash byte inside one stays in it.
      std::size_t length = CharLengthIn(kind, text.data() + at, text.size() - at);
      part.literal.append(text.substr(at, length));
      at += length;
      continue;
    }
    parsed.fault = ReadEscape(kind, text, at, part, parsed.sequence, groupCount, record);
    if (parsed.fault != ReplacementFault::kNone) return parsed;
    // A reference closes the current part, whereas an escaped backslash leaves it open: a\1b
    // becomes "a" with group 1, then "b" with no group.
    if (part.group >= 0 || !part.name.empty()) {
      parsed.parts.push_back(std::move(part));
      // Moving leaves the old group number in place, so without this reset the next literal would
      // end in that group again.
      part = ReplacementPart();
    }
  }
  parsed.sequence.clear();
  // An empty text still yields one empty part, which makes each match vanish.
  if (!part.literal.empty() || parsed.parts.empty()) parsed.parts.push_back(std::move(part));
  return parsed;
}

std::string ReplacementRefusal(const ParsedReplacement* parsed) {
  if (!parsed) {
    return CodePageText(
        "正規表現ライブラリがグループの位置を返さないため、正規表現で置換できません。");
  }
  switch (parsed->fault) {
    case ReplacementFault::kUnknownEscape:
      return WithSequence(
          "置換文字列の「%s」は使えません。\n"
          "使えるのは \\0（一致した文字列）、\\1 から \\9（グループ）、"
          "\\k<名前>（名前付きグループ）、\\\\（\\ そのもの）です。",
          parsed->sequence);
    case ReplacementFault::kNoSuchGroup:
    case ReplacementFault::kNoSuchName:
      return WithSequence("置換文字列の「%s」に当たるグループが正規表現にありません。",
                          parsed->sequence);
    case ReplacementFault::kNone:
      break;
  }
  return {};
}

RegexRewriter::RegexRewriter(std::unique_ptr<RegexRecord> record, ParsedReplacement replacement,
                             CodePageKind kind)
    : record_(std::move(record)), replacement_(std::move(replacement)), kind_(kind) {}

LineRewrite RegexRewriter::Rewrite(std::string_view piece, std::string& output) {
  output.clear();
  std::size_t copied = 0;  // piece[0, copied) is in the output
  std::size_t from = 0;
  // The end position is searched too, so that an empty match there, or in an empty piece, is
  // found.
  while (from <= piece.size()) {
    RegexMatch match =
        record_->MatchPiece(piece.data(), piece.size(), static_cast<std::int32_t>(from));
    if (match.outcome == RegexOutcome::NoMatch) break;
    // A line only partly rewritten would be neither what was read nor what
    // was meant: it stays as read.
    if (match.outcome != RegexOutcome::Match || !record_->GroupSpans(spans_)) {
      output.assign(piece);
      return LineRewrite::kUndecided;
    }
    const auto start = static_cast<std::size_t>(match.position);
    const auto length = static_cast<std::size_t>(match.length);
    // Replacing b by [\0] in "abc" appends "a" here, then "[b]"; the final append adds "c".
    output.append(piece.substr(copied, start - copied));
    Expand(piece, output);
    // After an empty match the search start runs ahead of this, and the character stepped over is
    // copied by a later append.
    copied = start + length;
    // Where the search steps past an empty match too.
    from = NextSearchStart(piece.data(), piece.size(), TextMatch{start, length}, kind_);
  }
  output.append(piece.substr(copied));
  return LineRewrite::kRewritten;
}

void RegexRewriter::Expand(std::string_view piece, std::string& output) {
  for (const ReplacementPart& part : replacement_.parts) {
    output.append(part.literal);
    int group = part.name.empty() ? part.group : record_->GroupNumber(part.name);
    // A part that is only literal has group -1 and ends here.
    if (group < 0 || static_cast<std::size_t>(group) >= spans_.size()) continue;
    const GroupSpan& span = spans_[static_cast<std::size_t>(group)];
    // A group that took no part in the match gives nothing.
    if (span.TookPart()) {
      output.append(piece.substr(static_cast<std::size_t>(span.begin),
                                 static_cast<std::size_t>(span.end - span.begin)));
    }
  }
}

RegexRewriter* RegexRewriters::For(const EncodedTexts& texts) {
  const std::size_t slot = Slot(texts.codePage);
  if (!tried_[slot]) {
    // Set before the attempt, so that a failure is remembered as null and not compiled again for
    // the next file. Later calls for this code page ignore their texts, which must therefore be
    // the same.
    tried_[slot] = true;
    std::unique_ptr<RegexRecord> record = regex_.NewRecord(texts.searchText, texts.codePage);
    if (record && record->HasGroups()) {
      ParsedReplacement parsed = ParseReplacement(texts.codePage, texts.replacement, *record);
      if (parsed.fault == ReplacementFault::kNone) {
        rewriters_[slot] =
            std::make_unique<RegexRewriter>(std::move(record), std::move(parsed), texts.codePage);
      }
    }
  }
  return rewriters_[slot].get();
}

std::string CheckRegexReplacement(const RegexBinding& regex, const std::string& pattern,
                                  const std::string& replacement, CodePageKind codePage) {
  std::unique_ptr<RegexRecord> record = regex.NewRecord(pattern, codePage);
  if (!record) return LoadString(MessageId::kRegexError);
  // Even a replacement without references is refused here, because Rewrite needs the group spans
  // for every match.
  if (!record->HasGroups()) return ReplacementRefusal(nullptr);
  ParsedReplacement parsed = ParseReplacement(codePage, replacement, *record);
  return ReplacementRefusal(&parsed);
}

}  // namespace talve
