// One match record's state inside the library: the code page, the compiled
// expression and the buffers that fuzzy matching reuses from line to line.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <oniguruma.h>

#include "fuzzy_folder.h"

namespace talve::jre32 {

class RegexEngine {
 public:
  // Starts in the locale's character set (LC_CTYPE as the process set it).
  RegexEngine();
  ~RegexEngine();
  RegexEngine(const RegexEngine&) = delete;
  RegexEngine& operator=(const RegexEngine&) = delete;

  // Chooses the encoding of later compiles by iconv name; any name that is not
  // UTF-8, Shift_JIS/CP932 or EUC-JP is single-byte.
  void SetCodePage(const char* iconvName);
  // Compiles `pattern` (NUL-terminated); false with Message() set on an error,
  // and then no expression is left for Match.
  bool Compile(const char* pattern, bool fuzzy);
  // First match at or after byte `start` of the NUL-terminated `line`, its
  // trailing LF or CR LF left out. Offsets are bytes into `line`.
  bool Match(const char* line, std::int32_t start, std::int32_t& position,
             std::int32_t& length);
  const std::string& Message() const { return message_; }

 private:
  struct Encoding {
    OnigEncoding onig;
    const char* iconvName;  // null for single-byte
  };
  static Encoding EncodingNamed(const char* iconvName);
  bool Search(const unsigned char* text, std::size_t length, std::size_t start,
              std::int32_t& position, std::int32_t& matchLength);
  void SetOnigMessage(int code, OnigErrorInfo* info);

  Encoding encoding_;
  OnigRegex regex_ = nullptr;
  OnigRegion* region_ = nullptr;
  bool fuzzy_ = false;
  FuzzyFolder folder_;
  std::string folded_;                  // the line folded, reused in fuzzy mode
  std::vector<std::uint32_t> offsets_;  // folded byte -> byte in the line
  std::string message_;
};

}  // namespace talve::jre32
