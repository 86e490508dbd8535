// Fuzzy folding in the encoding of the expression: full-width and half-width
// forms, hiragana and katakana, and letter case become one canonical form, in
// the pattern's literals and in the line alike.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include <oniguruma.h>

namespace talve::jre32 {

class FuzzyFolder {
 public:
  // Builds the tables for `encoding`, whose iconv name is `iconvName` (null for
  // a single-byte encoding, which has no full-width forms: nothing folds).
  void Build(OnigEncoding encoding, const char* iconvName);
  OnigEncoding Encoding() const { return encoding_; }

  // Folds the pattern's characters outside ASCII. ASCII that folding produces
  // is written as \xHH, so a full-width "（" stays a literal and never opens
  // a group; a backslash before a folded character is dropped, since an
  // escaped non-ASCII character is a literal anyway.
  std::string FoldPattern(const char* pattern, std::size_t length) const;

  // Folds `length` bytes of `text` into `folded`; offsets[i] is the byte offset
  // in `text` of the character that gave folded[i], and offsets has one more
  // entry, `length`. Returns false, leaving both untouched, when nothing can
  // fold (all ASCII, or a single-byte code page). Reuses the buffers' capacity.
  bool FoldLine(const char* text, std::size_t length, std::string& folded,
                std::vector<std::uint32_t>& offsets) const;

 private:
  struct Folded {
    unsigned char bytes[4];
    std::uint8_t length;
  };

  std::size_t CharLength(const unsigned char* text, std::size_t available) const;
  // Looks up the character at `text` (and the one after it, for a pair);
  // `consumed` receives the bytes the fold stands for.
  const Folded* Find(const unsigned char* text, std::size_t available,
                     std::size_t& consumed) const;
  void AddSingle(const std::string& from, const std::string& to);
  void AddPair(const std::string& first, const std::string& second, const std::string& to);

  OnigEncoding encoding_ = nullptr;
  std::unordered_map<std::uint32_t, Folded> singles_;
  std::unordered_map<std::uint64_t, Folded> pairs_;
};

}  // namespace talve::jre32
