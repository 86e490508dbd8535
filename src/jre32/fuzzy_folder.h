// Fuzzy folding in the encoding of the expression: full-width and half-width
// forms, hiragana and katakana, and letter case become one canonical form, in
// the pattern's literals and in the line alike.
#pragma once

#include <oniguruma.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "literal_finder.h"

namespace talve::jre32 {

// Folded text and where each of its bytes came from. The buffers keep their
// size between uses; only the first `size` bytes (and `size` + 1 offsets)
// are valid.
struct FoldedText {
  std::vector<unsigned char> bytes;
  std::vector<std::uint32_t>
      offsets;  // folded byte -> byte of the text; offsets[size] = its length
  std::size_t size = 0;
};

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

  // Folds `length` bytes of `text` into `out`, each line on its own: no
  // character takes in a line feed, so a block of lines folds to the folds
  // of its lines, each followed by its line end as it stands. out.offsets[i]
  // is the byte offset in `text` of the character that gave folded byte i.
  // Returns false, leaving `out` untouched, when nothing folds: the text is
  // then its own fold.
  bool Fold(const char* text, std::size_t length, FoldedText& out) const;

  // The first bytes (at most two) of every character that folds into a
  // character of one of `literals`, or starts a pair that does. Where a text
  // holds none of them, the literals lie in its fold exactly where they lie
  // in the text. None when there are too many to look for.
  std::optional<std::vector<Literal>> FoldSourcePrefixes(
      const std::vector<Literal>& literals) const;
  // Whether `length` bytes at `text` are one character that folds only from
  // itself: it neither folds nor starts a pair, and nothing folds into it.
  // Such characters stand in a text exactly where they stand in its fold.
  bool FoldsOnlyFromItself(const unsigned char* text, std::size_t length) const;

 private:
  struct Folded {
    unsigned char bytes[4];
    std::uint8_t length;
  };

  // Never more than `available`, and never past a line feed.
  std::size_t CharLength(const unsigned char* text, std::size_t available) const;
  // The table entry of one character (see kStartsPair); 0 when it neither
  // folds nor starts a pair that folds.
  std::uint16_t EntryOf(const unsigned char* text, std::size_t length) const;
  std::uint16_t* EntrySlot(const unsigned char* text, std::size_t length);
  // Looks up the character at `text` (and the one after it, for a pair);
  // `consumed` receives the bytes the fold stands for.
  const Folded* Find(const unsigned char* text, std::size_t available, std::size_t& consumed) const;
  void AddSingle(const std::string& from, const std::string& to);
  void AddPair(const std::string& first, const std::string& second, const std::string& to);

  OnigEncoding encoding_ = nullptr;
  bool utf8_ = false;
  std::array<std::uint8_t, 256> charLengths_{};  // by first byte, as the encoding counts
  // Entries: 1 + an index into singleFolds_ (0: no fold of its own), with
  // kStartsPair or-ed in. Looked up by the bytes of a character of 1, 2 or 3
  // bytes; three-byte characters go through a block per first two bytes.
  std::array<std::uint16_t, 256> oneByte_{};
  std::vector<std::uint16_t> twoBytes_;
  std::vector<std::uint16_t> threeByteBlocks_;  // 1 + an index into threeBytes_
  std::vector<std::array<std::uint16_t, 256>> threeBytes_;
  std::vector<Folded> singleFolds_;
  std::unordered_map<std::uint64_t, Folded> pairs_;
  std::vector<std::uint32_t> pairSeconds_;  // keys of every second character of a pair
  // Every fold as (source character, or first character of a pair; result).
  std::vector<std::pair<std::string, std::string>> sources_;
};

}  // namespace talve::jre32
