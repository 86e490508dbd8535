// Text of a multibyte code page copied as UTF-8, with where each byte of the
// copy came from: for matching a file's text with a regular expression that
// its own code page cannot express, while offsets still name the file's bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "codepage_names.h"

namespace talve {

class Utf8Copier {
 public:
  // Copies text of code page `from` (CP932 or EUC-JP).
  explicit Utf8Copier(CodePageKind from) : from_(from) {}

  // Replaces `copy` with the UTF-8 form of `text`, character by character as
  // the code page cuts it; a byte or character that has no Unicode form
  // becomes U+FFFD. `origin` gets copy.size() + 1 entries: origin[i] is the
  // offset in `text` of the character that copy[i] belongs to, and the last
  // is text.size(). So a range of the copy that starts and ends on
  // characters maps back to whole characters of `text`. ASCII bytes, line
  // feeds and NUL included, stay as they are.
  void Copy(std::string_view text, std::string& copy, std::vector<std::uint32_t>& origin);

  // The offset in the copy of the character that starts at `offset` in the
  // text (or of the first character after it); `origin` from Copy.
  static std::size_t CopyOffset(const std::vector<std::uint32_t>& origin, std::size_t offset);

 private:
  // The UTF-8 form of one character of 1 or 2 bytes, cached by its bytes.
  struct Form {
    std::uint8_t length = 0;  // 0: not looked up yet
    char bytes[4] = {};
  };
  const Form& FormOf(std::string_view character);

  CodePageKind from_;
  std::vector<Form> forms_;  // by (first byte << 8 | second byte), filled on use
};

}  // namespace talve
